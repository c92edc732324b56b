#pragma once

#include <map>
#include <string>

#include "Field.h"

// Identifiers of the game tables; the value indexes the table cache of CGameInfo.
enum E_CSV_TABLE {
    CSV_EQUIP = 0,
    CSV_EQUIP_LVUP = 1,
    CSV_EQUIP_PROPERTY = 2,
    CSV_GUIDE = 3,
    CSV_HELP = 4,
    CSV_ITEM = 5,
    CSV_ITEM_LVUP = 6,
    CSV_MONSTER = 7,
    CSV_MONSTER_PROPERTY = 8,
    CSV_PLAYER_PROPERTY = 9,
    CSV_SCENES_BIG = 10,
    CSV_SCENES_SMALL = 11,
    CSV_TABLE_COUNT = 12
};

// File of each game table, relative to the resource folder.
const char* GetTableFile(E_CSV_TABLE table);

// A cursor over numbered rows (1 ... row count; row count + 1 is past the end) with
// fields looked up by column name. Close() releases the contents and deletes the table.
class CTable {
public:
    int mnColCount = 0;
    int mnRowCount = 0;
    int mnCurRow = 0;
    CField mField;
    std::map<std::string, int> mmColumns;

    virtual bool Open(const char* source) = 0;
    virtual void Close() = 0;
    virtual CField* FieldByName(const char* column) = 0;
    virtual void Location(const char* column, int value) = 0;
    virtual void Location(const char* column, const char* value) = 0;
    virtual void Location(const char* columnA, const char* columnB, int a, int b) = 0;

    // Advances while the cursor is not past the end.
    void Next()
    {
        if (mnCurRow <= mnRowCount) ++mnCurRow;
    }
    bool IsEnd() const { return mnCurRow > mnRowCount; }

protected:
    CTable() = default;
    // Tables are ended through Close().
    ~CTable() = default;
};
