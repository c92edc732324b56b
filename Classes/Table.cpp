/*
 * Maps a table identifier to its resource path, with an empty string for values out of range.
 */
#include "Table.h"

const char* GetTableFile(E_CSV_TABLE table)
{
    // Order must follow E_CSV_TABLE: CSV_ITEM is 5 and picks the sixth entry.
    static const char* const kFiles[CSV_TABLE_COUNT] = {
        "data/equip.csv",           "data/equip_lvup.csv", "data/equip_property.csv",
        "data/guide.csv",           "data/help.csv",       "data/item.csv",
        "data/item_lvup.csv",       "data/monster.csv",    "data/monster_property.csv",
        "data/player_property.csv", "data/scenes_big.csv", "data/scenes_small.csv",
    };
    if (table < 0 || table >= CSV_TABLE_COUNT) return "";
    return kFiles[table];
}
