#include "ContentCheck.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include <memory>

#include <json/reader.h>

#include <box2d/box2d.h>

#include "BodyManager.h"
#include "CEDirFloor.h"
#include "CollObject.h"
#include "ContentRanges.h"
#include "DeathZone.h"
#include "TriggerObject.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "ItemBase.h"
#include "LevelWinRules.h"
#include "Monster.h"
#include "MoveDirFloor.h"
#include "SkillBase.h"
#include "SpawnInfo.h"
#include "CSVTable.h"
#include "Field.h"
#include "ShopOffers.h"
#include "Units.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"
#include "engine/ui/LayoutReader.h"

namespace {

constexpr const char* kLanguageFile = "data/language.csv";
constexpr const char* kShopFile = "data/shop.csv";

// The columns each table must provide, as the game's readers look them up.
const std::map<std::string, std::vector<std::string>>& Inventory()
{
    static const std::map<std::string, std::vector<std::string>> inventory = {
        {"data/equip.csv",
         {"ID", "property_id", "cartridge_bullets", "anim_name", "anim_suffix", "firing_rate", "max_lv", "icon",
          "group", "cost_type", "cartridge_cost", "unlock_scene", "base_cost", "more_cost", "describe",
          "attachment_desc", "default_cart_num"}},
        {"data/equip_lvup.csv", {"equip_id", "lv", "hit_value", "upgrade_cost"}},
        {"data/equip_property.csv",
         {"ID", "class_name", "bullet_res", "trail_res", "hit_range_x", "hit_range_y", "fly_speed", "fly_distance",
          "hit_res", "fire_sound", "hit_sound", "attachment", "crit_rating", "crit_multiple", "warn_res", "shot_count",
          "spread_angle"}},
        {"data/guide.csv",
         {"ID", "next_id", "min_taskid", "com_flag", "ccbi", "ccbi_tag", "offsetx", "offsety", "ui_scale", "ui_offsetx",
          "ui_offsety", "caption", "shape"}},
        {"data/help.csv", {"des"}},
        {"data/item.csv",
         {"ID", "class_name", "max_lv", "icon", "usein_game", "max_cartridge", "property_name", "des", "cartridge_cost",
          "cost_type", "default_num", "cartridge_bullets"}},
        {"data/item_lvup.csv", {"item_id", "lv", "value", "upgrade_cost"}},
        {"data/monster.csv",
         {"ID", "name", "property_id", "scale", "is_boss", "hp_max", "area_patrol", "area_atk", "area_view", "runspeed",
          "atk_val", "buffid", "rand_coin", "default_skill", "skill_probability", "phase_hp", "phase_probability"}},
        {"data/monster_property.csv", {"ID", "model", "bodytype", "wide", "high"}},
        {"data/player_property.csv",
         {"ID", "model", "scale", "wide", "high", "runspeed", "hp_max", "default_money", "default_equip",
          "default_item"}},
        {"data/scenes_big.csv", {"ID", "type", "time", "number", "name", "prize_gem"}},
        {"data/scenes_small.csv", {"ID", "scenes_ccbi", "scenes_tmx", "map_timeline", "back_sound"}},
        {kShopFile, {"ID", "gem", "amount"}},
        {kLanguageFile, {"ID", "string"}},
    };
    return inventory;
}

// The rules added with AddRule, by file.
std::multimap<std::string, CContentCheck::Rule>& AddedRules()
{
    static std::multimap<std::string, CContentCheck::Rule> rules;
    return rules;
}

// Opens without the table cache, so the check leaves no state behind. The caller closes.
CCSVTable* OpenPlain(const std::string& text)
{
    CCSVTable* table = new CCSVTable();
    table->OpenText(text.data(), text.size());
    return table;
}

// The line (1-based, counting every LF) where each piece of the line splitter starts,
// and the first line whose LF has no CR in front (0 when there is none).
void LineNumbers(const std::string& text, std::vector<int>& pieces, int* badLine)
{
    // Only the text in front of the first NUL is counted, as in a C string.
    size_t size = text.find('\0');
    if (size == std::string::npos) size = text.size();
    *badLine = 0;
    int line = 1;
    bool inPiece = false;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') {
            if (*badLine == 0 && (i == 0 || text[i - 1] != '\r')) *badLine = line;
            ++line;
            inPiece = false;
            continue;
        }
        // A CR is a character like any other here, so a line of just CR LF starts a piece, while a
        // line of just LF starts none and only raises the line number.
        if (!inPiece) {
            pieces.push_back(line);
            inPiece = true;
        }
    }
}

} // namespace

std::vector<std::string> CContentCheck::AllFiles()
{
    std::vector<std::string> files;
    for (int t = 0; t < CSV_TABLE_COUNT; ++t) files.push_back(GetTableFile(static_cast<E_CSV_TABLE>(t)));
    files.push_back(kShopFile);
    files.push_back(kLanguageFile);
    return files;
}

const std::vector<std::string>& CContentCheck::Columns(const std::string& file)
{
    // The function returns a reference, so the answer for an unknown file has to be an object that
    // outlives the call.
    static const std::vector<std::string> none;
    auto it = Inventory().find(file);
    return it == Inventory().end() ? none : it->second;
}

void CContentCheck::AddRule(const std::string& file, Rule rule) { AddedRules().emplace(file, std::move(rule)); }

void CContentCheck::CheckTable(const CCSVTable& table, const std::string& file, const std::vector<int>& lines,
                               int badLine, std::vector<std::string>& out)
{
    size_t before = out.size();
    if (table.mnColCount == 0) {
        out.push_back(file + ": no table: a header, two lines for people and data rows are needed");
        return;
    }
    for (const std::string& column : Columns(file))
        if (table.ColumnIndex(column.c_str()) < 0)
            out.push_back(file + ": column \"" + column + "\" is missing from the header");
    if (table.mnRowCount < 1) out.push_back(file + ": no data rows");

    const std::vector<int>& counts = table.LineFieldCounts();
    for (int row = 1; row <= table.mnRowCount && row < static_cast<int>(counts.size()); ++row) {
        int n = counts[row];
        if (n == table.mnColCount) continue;
        std::string msg = file + ": row " + std::to_string(row);
        // Pieces are the header, then the data rows (the two lines for people are pieces 1 and 2).
        size_t piece = static_cast<size_t>(row) + 2;
        if (piece < lines.size()) msg += " (line " + std::to_string(lines[piece]) + ")";
        msg += " has " + std::to_string(n) + " fields, the header has " + std::to_string(table.mnColCount);
        if (n < table.mnColCount)
            msg += ": column \"" + table.mvCells[n] + "\" and those after it are missing";
        else
            msg += ": extra fields after the last column \"" + table.mvCells[table.mnColCount - 1] + "\"";
        out.push_back(msg);
    }
    if (badLine > 0)
        out.push_back(file + ": line " + std::to_string(badLine) +
                      " does not end with CR LF (the character before each LF is dropped)");
    if (out.size() != before) return;
    if (!CContentRanges::CheckTable(table, file, out)) return;

    RunRules(table, file, out);
}

// Expects text that is already unscrambled. The file name is used for messages and to look up
// columns and rules, and nothing is opened under it, though the rules still read their other
// tables from disk.
std::vector<std::string> CContentCheck::CheckText(const std::string& file, const std::string& text)
{
    std::vector<std::string> out;
    std::vector<int> lines;
    int badLine = 0;
    LineNumbers(text, lines, &badLine);
    CCSVTable* table = OpenPlain(text);
    CheckTable(*table, file, lines, badLine, out);
    // The table must stay open until here, because CheckTable and the rules read its cells through
    // a reference.
    table->Close();
    return out;
}

// Messages come out in the order of the files. A file that is missing or unreadable adds one
// message and the loop goes on with the next.
std::vector<std::string> CContentCheck::Check(const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    qe::FileUtils& fu = qe::FileUtils::instance();
    for (const std::string& file : files) {
        std::string path = fu.fullPathForFilename(file);
        if (path.empty()) {
            out.push_back(file + ": file is missing (looked in " +
                          (fu.resourceRoot().empty() ? std::string("the working folder") : fu.resourceRoot()) + ")");
            continue;
        }
        bool ok = false;
        std::vector<unsigned char> bytes = fu.getDataFromFile(path, &ok);
        if (!ok) {
            out.push_back(file + ": cannot be read (" + path + ")");
            continue;
        }
        // Works in place on the bytes just read, and has to come before CheckText, which counts
        // lines and splits fields in plain text. SOtherTable does without this step because it
        // hands its raw bytes to OpenScrambled.
        Unscramble(bytes.data(), bytes.size());
        std::vector<std::string> found = CheckText(file, std::string(bytes.begin(), bytes.end()));
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// --- Rules across tables --------------------------------------------------------------
// A row naming a row of another table that is not there would make the game read past the
// end of that table later (a hero without weapons, a monster without skills, a level
// without sections). These rules find such rows at start-up.

namespace {

// Another shipped table, read as the check reads its own files; null when it is missing or
// empty (its own check names that fault).
struct SOtherTable {
    // Each early return leaves mpTable null, and the rules take that as a sign to skip the
    // comparison. Otherwise one absent table would make each row that refers to it look wrong.
    explicit SOtherTable(const char* file)
    {
        qe::FileUtils& fu = qe::FileUtils::instance();
        const std::string path = fu.fullPathForFilename(file);
        if (path.empty()) return;
        bool ok = false;
        std::vector<unsigned char> bytes = fu.getDataFromFile(path, &ok);
        if (!ok) return;
        mpTable = new CCSVTable();
        mpTable->OpenScrambled(bytes.data(), bytes.size());
        // Closing an empty table at once means that a non-null mpTable has at least one column.
        if (mpTable->mnColCount == 0) {
            mpTable->Close();
            mpTable = nullptr;
        }
    }
    ~SOtherTable()
    {
        if (mpTable) mpTable->Close();
    }
    // The destructor closes the table, so a copy would close the same one a second time.
    SOtherTable(const SOtherTable&) = delete;
    SOtherTable& operator=(const SOtherTable&) = delete;

    // The cell text, "" when the column or the cell is absent.
    std::string Text(int row, const char* column) const
    {
        const char* v = mpTable ? mpTable->CellText(row, mpTable->ColumnIndex(column)) : nullptr;
        return v ? v : "";
    }
    int Rows() const { return mpTable ? mpTable->mnRowCount : 0; }
    // Data rows whose column holds the text, in file order.
    std::vector<int> RowsWith(const char* column, const std::string& value) const
    {
        // Compares text and not numbers: "01" does not match "1". Rows count from 1 and come out
        // in rising order, which the tests for rows that follow each other depend on. A null table
        // gives an empty list, the same answer as no match.
        std::vector<int> rows;
        for (int r = 1; r <= Rows(); ++r)
            if (Text(r, column) == value) rows.push_back(r);
        return rows;
    }

    CCSVTable* mpTable = nullptr;
};

// The same fallback as SOtherTable::Text for the table being checked: a null cell becomes an empty
// text, since a std::string cannot be built from null.
std::string Cell(const CCSVTable& t, int row, const char* column)
{
    const char* v = t.CellText(row, t.ColumnIndex(column));
    return v ? v : "";
}

// Goes through CField so that numbers are read by the field type's own conversion. The field only
// points at the characters of text, which belong to the caller and outlast it. Where a cell must
// hold nothing but digits, the rules test the text itself as well.
int AsInt(const std::string& text)
{
    CField f;
    f.mpData = text.c_str();
    return f.AsInt();
}

// The pieces of a "_"-joined list; an empty text has none.
std::vector<std::string> Pieces(const std::string& text)
{
    // "3_4_5" gives three pieces. A stray separator gives an empty piece instead of being dropped:
    // "3_" yields "3" and "", so a lookup of the second as an ID can report it.
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (size_t at; (at = text.find('_', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// Starts a message such as "data/item.csv: data row 2 (ID 7), column max_lv". The number counts
// data rows from 1 and is not the line of the file.
std::string Where(const std::string& file, const CCSVTable& t, int row, const char* column)
{
    return file + ": data row " + std::to_string(row) + " (ID " + Cell(t, row, "ID") + "), column " + column;
}

// The upgrade rows of one weapon or item: levels 1 … max_lv, one after the other in rising
// level, as the upgrade dialog and the server add them up.
void CheckLevels(const CCSVTable& t, const std::string& file, int row, const SOtherTable& lvup, const char* lvupFile,
                 const char* key, std::vector<std::string>& out)
{
    // Without the upgrade table there is nothing to compare, and a message here would be repeated
    // for each weapon or item.
    if (!lvup.mpTable) return;
    const std::string id = Cell(t, row, "ID");
    const int maxLv = AsInt(Cell(t, row, "max_lv"));
    const std::vector<int> rows = lvup.RowsWith(key, id);
    // The levels in the order found, joined by commas. They are used only in the message about
    // wrong order or repeats.
    std::string levels;
    for (int r : rows) {
        if (!levels.empty()) levels += ',';
        levels += lvup.Text(r, "lv");
    }
    // The number of rows must match first, then row i must hold level i + 1. With max_lv 3, the
    // levels 1,2,3 pass, while 1,3 fails on the count and 1,3,2 on the order.
    bool ok = maxLv >= 1 && static_cast<int>(rows.size()) == maxLv;
    for (size_t i = 0; ok && i < rows.size(); ++i) ok = AsInt(lvup.Text(rows[i], "lv")) == static_cast<int>(i) + 1;
    if (!ok) {
        // Looks for the lowest level without a row, as that is the most useful thing to name: 1,3
        // under max_lv 3 reports lv 2. If none is absent, the fault is a repeat, an extra row or
        // the order. A max_lv below 1 skips this loop and gets the general message too.
        for (int lv = 1; lv <= maxLv; ++lv)
            if (std::none_of(rows.begin(), rows.end(), [&](int r) { return AsInt(lvup.Text(r, "lv")) == lv; })) {
                out.push_back(Where(file, t, row, "max_lv") + ": " + lvupFile + " has no row for lv " +
                              std::to_string(lv));
                return;
            }
        out.push_back(Where(file, t, row, "max_lv") + ": the rows of " + lvupFile + " must be lv 1 to " +
                      std::to_string(maxLv) + " once each in rising order (found " + levels + ")");
        return;
    }
    // The row numbers rise, so the span from first to last equals their count only when there is
    // no gap. Rows 4,5,6 give 6 - 4 + 1 = 3 and pass, while rows 4,5,7 give 4 for three rows and
    // are reported.
    if (!rows.empty() && rows.back() - rows.front() + 1 != static_cast<int>(rows.size()))
        out.push_back(Where(file, t, row, "max_lv") + ": its rows in " + lvupFile +
                      " must follow each other (other rows stand between them)");
}

// Also false when the other table could not be opened, so callers test mpTable first to tell an
// unknown ID from an absent table.
bool HasId(const SOtherTable& other, const std::string& id) { return !other.RowsWith("ID", id).empty(); }

bool IsWhole(const std::string& text)
{
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A monster's attack phases: "phase_hp" falling shares of its hit points between 100 and
// 0, and one group of chances in "phase_probability" for each, groups joined by "/", each
// with no more chances than the monster has skills.
void CheckPhases(const CCSVTable& t, const std::string& file, int row, size_t skills, std::vector<std::string>& out)
{
    const std::string hpText = Cell(t, row, "phase_hp"), chanceText = Cell(t, row, "phase_probability");
    const std::vector<std::string> shares = Pieces(hpText);
    int last = 100;
    for (const std::string& share : shares) {
        if (!IsWhole(share) || AsInt(share) >= last || AsInt(share) <= 0) {
            out.push_back(Where(file, t, row, "phase_hp") + ": \"" + hpText +
                          "\" must be whole percentages below 100 and above 0, each below the one before");
            return;
        }
        last = AsInt(share);
    }
    std::vector<std::string> groups;
    if (!chanceText.empty()) CGameInfo::SplitString(chanceText, "/", groups);
    if (groups.size() != shares.size()) {
        out.push_back(Where(file, t, row, "phase_probability") + ": " + std::to_string(groups.size()) +
                      " groups of chances for the " + std::to_string(shares.size()) + " phases of phase_hp");
        return;
    }
    for (size_t k = 0; k < groups.size(); ++k) {
        const std::vector<std::string> chances = Pieces(groups[k]);
        bool whole = !chances.empty();
        for (const std::string& c : chances) whole = whole && IsWhole(c);
        if (!whole)
            out.push_back(Where(file, t, row, "phase_probability") + ": phase " + std::to_string(k + 1) + " \"" +
                          groups[k] + "\" is not chances joined by _");
        else if (chances.size() > skills)
            out.push_back(Where(file, t, row, "phase_probability") + ": phase " + std::to_string(k + 1) + " has " +
                          std::to_string(chances.size()) + " chances for " + std::to_string(skills) +
                          " skills (each chance needs its skill)");
    }
}

// A monster's "tint": empty, or the colour its model is drawn in as six hex digits RRGGBB.
void CheckTint(const CCSVTable& t, const std::string& file, int row, std::vector<std::string>& out)
{
    if (t.ColumnIndex("tint") < 0) return;
    const std::string tint = Cell(t, row, "tint");
    if (tint.empty() || CMonster::ParseTint(tint, nullptr)) return;
    out.push_back(Where(file, t, row, "tint") + ": \"" + tint + "\" is no colour; six hex digits RRGGBB, or empty");
}

// A standing monster's body never moves: a charge would leave it where it stands.
void CheckStandingSkills(const CCSVTable& t, const std::string& file, int row, const SOtherTable& property,
                         const SOtherTable& equip, const std::vector<std::string>& skills,
                         std::vector<std::string>& out)
{
    const std::vector<int> body = property.RowsWith("ID", Cell(t, row, "property_id"));
    if (body.empty() || property.Text(body.front(), "bodytype") != "0") return;
    const SOtherTable skillClasses("data/equip_property.csv");
    for (const std::string& id : skills) {
        const std::vector<int> at = equip.RowsWith("ID", id);
        if (at.empty()) continue;
        const std::vector<int> prop = skillClasses.RowsWith("ID", equip.Text(at.front(), "property_id"));
        if (!prop.empty() && skillClasses.Text(prop.front(), "class_name") == "CSkillDash")
            out.push_back(Where(file, t, row, "default_skill") + ": weapon " + id +
                          " is a charge (CSkillDash), which a standing monster cannot make");
    }
}

// A whole number from 0 to INT_MAX, written as digits only.
bool IsCount(const std::string& text)
{
    // At most 10 characters reach std::stoll, so the conversion itself cannot overflow. 2147483647
    // passes, 2147483648 has 10 digits too but fails the comparison below, and "-1", "+5" and ""
    // are refused here.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::stoll(text) <= INT_MAX;
}

void EquipRowsNameTheirRows(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable property("data/equip_property.csv"), lvup("data/equip_lvup.csv"), scenes("data/scenes_big.csv");
    int gift = 0;
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string propertyId = Cell(t, row, "property_id");
        if (property.mpTable && !HasId(property, propertyId))
            out.push_back(Where(file, t, row, "property_id") + ": \"" + propertyId +
                          "\" is no ID of data/equip_property.csv");
        const int group = AsInt(Cell(t, row, "group"));
        if (Cell(t, row, "ID") == std::to_string(CContentCheck::GIFT_WEAPON_ID)) {
            gift = row;
            // A gift takes a slot of 1 … 4, where a blade (group 201) may not stand.
            if (group != 202 && group != 203)
                out.push_back(Where(file, t, row, "group") + ": the gift weapon " +
                              std::to_string(CContentCheck::GIFT_WEAPON_ID) + " must be a gun (group 202 or 203)");
        }
        if (group < 201) continue; // monster attacks: no levels, never on sale
        CheckLevels(t, file, row, lvup, "data/equip_lvup.csv", "equip_id", out);
        const std::string unlock = Cell(t, row, "unlock_scene");
        if (scenes.mpTable && !HasId(scenes, unlock))
            out.push_back(Where(file, t, row, "unlock_scene") + ": \"" + unlock + "\" is no ID of data/scenes_big.csv");
    }
    if (gift == 0)
        out.push_back(file + ": the gift weapon " + std::to_string(CContentCheck::GIFT_WEAPON_ID) +
                      " of the shop's coin packs has no row");
}

void SkillClassesAreKnown(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    // The factory's own registry: a class the factory cannot build is refused here.
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string name = Cell(t, row, "class_name");
        const int at = CSkillBase::Registry().Index(name);
        if (at < 0) {
            out.push_back(Where(file, t, row, "class_name") + ": \"" + name + "\" is no skill class");
            continue;
        }
        // Shots always play their projectile and its hit; a flame always plays its flame.
        const bool shot = at >= CSkillBase::Registry().Index("CSkillShot");
        if ((shot || name == "CSillFlameThrow") && Cell(t, row, "bullet_res").empty())
            out.push_back(Where(file, t, row, "bullet_res") + ": a " + name + " needs its effect");
        if ((shot || name == "CSillNormal") && Cell(t, row, "hit_res").empty())
            out.push_back(Where(file, t, row, "hit_res") + ": a " + name + " needs its hit effect");
        if (name == "CSkillSpread" && AsInt(Cell(t, row, "shot_count")) < 1)
            out.push_back(Where(file, t, row, "shot_count") + ": a CSkillSpread fires at least one shot");
        // A charge or a wave that does not go anywhere never strikes.
        if (name == "CSkillDash" || name == "CSkillQuake")
            for (const char* column : {"fly_speed", "fly_distance"})
                if (!(std::atof(Cell(t, row, column).c_str()) > 0.0))
                    out.push_back(Where(file, t, row, column) + ": a " + name + " needs it above 0");
    }
}

void ItemClassesAreKnown(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable lvup("data/item_lvup.csv");
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string name = Cell(t, row, "class_name");
        if (CItemBase::Registry().Index(name) < 0)
            out.push_back(Where(file, t, row, "class_name") + ": \"" + name + "\" is no item class");
        CheckLevels(t, file, row, lvup, "data/item_lvup.csv", "item_id", out);
    }
}

// The HUD has a place and a tutorial key for two item buttons only.
void TwoItemsForTheHud(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    std::vector<int> usable;
    for (int row = 1; row <= t.mnRowCount; ++row)
        if (AsInt(Cell(t, row, "usein_game")) != 0) usable.push_back(row);
    if (usable.size() <= 2) return;
    std::string rows;
    for (int row : usable)
        rows += (rows.empty() ? "" : ", ") + std::to_string(row) + " (ID " + Cell(t, row, "ID") + ")";
    out.push_back(file + ": column usein_game marks " + std::to_string(usable.size()) +
                  " items for the HUD, which has buttons for two: data rows " + rows);
}

void NewPlayerIsWhole(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    // A new player is made from the first row, and only hero 1 can be built.
    if (Cell(t, 1, "ID") != "1")
        out.push_back(file + ": data row 1 must be the hero with ID 1 (a new player is made from it), not \"" +
                      Cell(t, 1, "ID") + "\"");
    const SOtherTable equip("data/equip.csv"), item("data/item.csv");
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::vector<std::string> weapons = Pieces(Cell(t, row, "default_equip"));
        for (size_t k = 0; equip.mpTable && k < weapons.size(); ++k) {
            const std::vector<int> at = equip.RowsWith("ID", weapons[k]);
            if (at.empty()) {
                out.push_back(Where(file, t, row, "default_equip") + ": weapon \"" + weapons[k] +
                              "\" is no ID of data/equip.csv");
            } else if (k == 0 && AsInt(equip.Text(at.front(), "group")) != 201) {
                out.push_back(Where(file, t, row, "default_equip") + ": the first weapon (" + weapons[k] +
                              ") goes to slot 0 and must be of group 201");
            }
        }
        if (weapons.empty())
            out.push_back(Where(file, t, row, "default_equip") + ": a new player needs a weapon of group 201 first");
        for (const std::string& id : Pieces(Cell(t, row, "default_item")))
            if (item.mpTable && !HasId(item, id))
                out.push_back(Where(file, t, row, "default_item") + ": item \"" + id + "\" is no ID of data/item.csv");
    }
}

void MonsterRowsNameTheirRows(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable property("data/monster_property.csv"), equip("data/equip.csv");
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string model = Cell(t, row, "property_id");
        if (property.mpTable && !HasId(property, model))
            out.push_back(Where(file, t, row, "property_id") + ": \"" + model +
                          "\" is no ID of data/monster_property.csv");
        const std::vector<std::string> skills = Pieces(Cell(t, row, "default_skill"));
        for (const std::string& id : skills)
            if (equip.mpTable && !HasId(equip, id))
                out.push_back(Where(file, t, row, "default_skill") + ": weapon \"" + id +
                              "\" is no ID of data/equip.csv");
        const std::vector<std::string> chances = Pieces(Cell(t, row, "skill_probability"));
        if (chances.size() > skills.size())
            out.push_back(Where(file, t, row, "skill_probability") + ": " + std::to_string(chances.size()) +
                          " chances for " + std::to_string(skills.size()) + " skills (each chance needs its skill)");
        CheckPhases(t, file, row, skills.size(), out);
        CheckTint(t, file, row, out);
        CheckStandingSkills(t, file, row, property, equip, skills, out);
        const std::vector<std::string> coins = Pieces(Cell(t, row, "rand_coin"));
        bool whole = coins.size() == 3;
        for (const std::string& c : coins)
            whole = whole && !c.empty() && c.find_first_not_of("0123456789") == std::string::npos;
        if (!whole || AsInt(coins[1]) < AsInt(coins[0]))
            out.push_back(Where(file, t, row, "rand_coin") + ": \"" + Cell(t, row, "rand_coin") +
                          "\" must be min_max_value with 0 <= min <= max");
    }
}

// "monster 3 (Armoured trooper)": an ID with the name for people when the table has one.
std::string Named(const char* what, const std::string& id, const std::string& name)
{
    return std::string(what) + " " + id + (name.empty() ? "" : " (" + name + ")");
}

// The animation names of a rig under ress/actor/; false when it cannot be read as JSON.
bool RigAnimations(const std::string& model, std::vector<std::string>& names, std::string& file)
{
    file = "ress/actor/" + model + ".json";
    bool ok = false;
    const std::string text = qe::FileUtils::instance().getStringFromFile(file, &ok);
    std::string error;
    const std::shared_ptr<const Json::Value> root = ok ? qe::parseJsonKept(text, error) : nullptr;
    if (!root || !root->isObject()) return false;
    const Json::Value& animations = (*root)["animations"];
    if (animations.isObject()) names = animations.getMemberNames();
    return true;
}

// Every animation a monster plays is in its rig: the states its body kind enters and the
// attacks of its skills. Without one the state would end at once, every time.
void MonsterAnimationsExist(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable property("data/monster_property.csv"), equip("data/equip.csv");
    if (!property.mpTable) return;
    struct SRig {
        bool mbOk = false;
        std::vector<std::string> mvNames;
        std::string mstrFile;
    };
    std::map<std::string, SRig> rigs;
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::vector<int> at = property.RowsWith("ID", Cell(t, row, "property_id"));
        if (at.empty()) continue; // named by the rule of the rows
        const std::string model = property.Text(at.front(), "model");
        std::unique_ptr<CMonster, void (*)(CMonster*)> kind(
            CMonster::BodyKinds().Create(property.Text(at.front(), "bodytype")), [](CMonster* m) { m->release(); });
        if (!kind) continue; // named by the rule of the body kinds
        const std::string monster = Named("monster", Cell(t, row, "ID"), Cell(t, row, "name"));
        // Monsters share rigs: each is read once.
        auto [read, fresh] = rigs.try_emplace(model);
        if (fresh) read->second.mbOk = RigAnimations(model, read->second.mvNames, read->second.mstrFile);
        const std::vector<std::string>& names = read->second.mvNames;
        const std::string& rig = read->second.mstrFile;
        if (!read->second.mbOk) {
            out.push_back(Where(file, t, row, "property_id") + ": " + monster + ": its rig " + rig +
                          " cannot be read, so its animations cannot be checked");
            continue;
        }
        auto lacks = [&names](const std::string& anim) {
            return std::find(names.begin(), names.end(), anim) == names.end();
        };
        for (const CMonster::SStateAnim& state : kind->StateAnims())
            if (lacks(state.mstrAnim))
                out.push_back(Where(file, t, row, "property_id") + ": " + monster + ": its " + state.mstrState +
                              " state plays \"" + state.mstrAnim + "\", which its rig " + rig + " lacks");
        for (const std::string& id : Pieces(Cell(t, row, "default_skill"))) {
            const std::vector<int> weapon = equip.RowsWith("ID", id);
            if (weapon.empty()) continue; // named by the rule of the rows
            const std::string anim = equip.Text(weapon.front(), "anim_name") +
                                     CSkillBase::PoseSuffix(equip.Text(weapon.front(), "anim_suffix"));
            if (lacks(anim))
                out.push_back(Where(file, t, row, "default_skill") + ": " + monster + ": " +
                              Named("skill", id, equip.Text(weapon.front(), "name")) + " plays \"" + anim +
                              "\", which its rig " + rig + " lacks");
        }
    }
}

void BodyKindsAreKnown(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string body = Cell(t, row, "bodytype");
        if (CMonster::BodyKinds().Index(body) < 0)
            out.push_back(Where(file, t, row, "bodytype") + ": \"" + body + "\" is none of " +
                          CMonster::BodyKinds().Listed());
    }
}

void LevelsHaveSections(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable sections("data/scenes_small.csv");
    if (!sections.mpTable) return;
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::vector<int> rows = sections.RowsWith("ID", Cell(t, row, "ID"));
        if (rows.empty())
            out.push_back(Where(file, t, row, "ID") + ": the level has no section in data/scenes_small.csv");
        else if (rows.back() - rows.front() + 1 != static_cast<int>(rows.size()))
            out.push_back(Where(file, t, row, "ID") + ": its sections in data/scenes_small.csv must follow each other");
    }
}

// The shop's own reader: what it would refuse when it opens (and then sell nothing).
void ShopOffersRead(const CCSVTable& t, const std::string& /*file*/, std::vector<std::string>& out)
{
    std::vector<SShopOffer> offers;
    std::string error;
    if (!CShopOffers::Read(t, offers, error)) out.push_back(error);
}

// Every level lists a prize for each of its three stars; the server adds them up.
void ThreeStarPrizes(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string text = Cell(t, row, "prize_gem");
        const std::vector<std::string> prizes = Pieces(text);
        bool numbers = true;
        for (const std::string& p : prizes) numbers = numbers && IsCount(p);
        if (prizes.size() != 3 || !numbers)
            out.push_back(Where(file, t, row, "prize_gem") + ": \"" + text +
                          "\" must list three gem prizes joined by _");
    }
}

// --- Rules the store would enforce ----------------------------------------------------
// Values the server writes into the player's store must pass its CHECK constraints, or
// the request that writes them fails for every player (a negative "default_money" would
// refuse every new Login).

// The store's column limits: 0 <= value (and, for a slot, at most 4).
void NeedCount(const CCSVTable& t, const std::string& file, int row, const char* column, const char* store,
               std::vector<std::string>& out)
{
    // Tests the text instead of the converted number, so an empty cell or one with letters cannot
    // slip through as whatever number the conversion makes of it. The store argument is only
    // wording for the message.
    const std::string text = Cell(t, row, column);
    if (!IsCount(text))
        out.push_back(Where(file, t, row, column) + ": \"" + text + "\" must be a whole number from 0 to 2147483647 (" +
                      store + ")");
}

void NewPlayerFitsTheStore(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable equip("data/equip.csv"), item("data/item.csv");
    for (int row = 1; row <= t.mnRowCount; ++row) {
        NeedCount(t, file, row, "default_money", "a player's coins", out);
        const std::vector<std::string> weapons = Pieces(Cell(t, row, "default_equip"));
        // Default weapons take slots 0, 1, ... and the store has slots 0 to 4.
        if (weapons.size() > 5)
            out.push_back(Where(file, t, row, "default_equip") + ": " + std::to_string(weapons.size()) +
                          " weapons, but a player has 5 slots");
        for (const std::string& id : weapons) {
            const std::vector<int> at = equip.mpTable ? equip.RowsWith("ID", id) : std::vector<int>();
            if (at.empty()) continue;
            const long long bullets = static_cast<long long>(AsInt(equip.Text(at.front(), "default_cart_num"))) *
                                      AsInt(equip.Text(at.front(), "cartridge_bullets"));
            if (bullets < 0 || bullets > INT_MAX)
                out.push_back(Where(file, t, row, "default_equip") + ": weapon " + id + " would start with " +
                              std::to_string(bullets) +
                              " bullets (default_cart_num x cartridge_bullets in "
                              "data/equip.csv must be 0 to 2147483647)");
        }
        for (const std::string& id : Pieces(Cell(t, row, "default_item"))) {
            const std::vector<int> at = item.mpTable ? item.RowsWith("ID", id) : std::vector<int>();
            if (!at.empty() && !IsCount(item.Text(at.front(), "default_num")))
                out.push_back(Where(file, t, row, "default_item") + ": item " + id + " would start with \"" +
                              item.Text(at.front(), "default_num") +
                              "\" (default_num in data/item.csv must be 0 "
                              "to 2147483647)");
        }
    }
}

void WeaponsFitTheStore(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    for (int row = 1; row <= t.mnRowCount; ++row) {
        // What the shop sells or gives: the store holds its level and ammunition.
        if (AsInt(Cell(t, row, "group")) < 201) continue;
        NeedCount(t, file, row, "default_cart_num", "a new weapon's magazines", out);
        NeedCount(t, file, row, "cartridge_bullets", "bullets a magazine", out);
        NeedCount(t, file, row, "max_cartridge", "the most magazines a weapon holds", out);
        const long long bullets =
            static_cast<long long>(AsInt(Cell(t, row, "default_cart_num"))) * AsInt(Cell(t, row, "cartridge_bullets"));
        if (bullets > INT_MAX)
            out.push_back(Where(file, t, row, "default_cart_num") + ": a new weapon would hold " +
                          std::to_string(bullets) + " bullets, more than the store holds");
        if (AsInt(Cell(t, row, "default_cart_num")) > AsInt(Cell(t, row, "max_cartridge")))
            out.push_back(Where(file, t, row, "default_cart_num") + ": more magazines than max_cartridge allows");
    }
}

// A tutorial step writes its caption into the label its bubble holds under "ccbi_tag"
// (found the way the guide finds it: child by tag, its child by tag, ...). Without one
// the step could not say what it is for.
void GuideStepsHaveCaptions(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string layout = "ress/ui/" + Cell(t, row, "ccbi");
        std::string error;
        std::shared_ptr<const qe::LayoutDocument> doc = qe::LayoutReader::loadDocument(layout, error);
        if (!doc) {
            out.push_back(Where(file, t, row, "ccbi") + ": the bubble layout cannot be read: " + error);
            continue;
        }
        const int tag = AsInt(Cell(t, row, "ccbi_tag"));
        const qe::LayoutNodeDesc* found = nullptr;
        for (const qe::LayoutNodeDesc* node = &doc->root; node;) {
            const qe::LayoutNodeDesc* next = nullptr;
            for (const qe::LayoutNodeDesc& child : node->children) {
                if (child.tag == tag) {
                    next = &child;
                    break;
                }
            }
            if (next) found = next;
            node = next;
        }
        if (!found || (found->kind != qe::LayoutKind::Label && found->kind != qe::LayoutKind::BMFontLabel))
            out.push_back(Where(file, t, row, "ccbi_tag") + ": the bubble layout " + layout +
                          " holds no caption label under tag " + Cell(t, row, "ccbi_tag"));
    }
}

// A tutorial step's words for a game played with keys stand under its ID and "_keys"; a
// row that names no step would never be shown.
void KeyWordsNameTheirStep(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    const SOtherTable guide("data/guide.csv");
    if (!guide.mpTable) return;
    const std::string suffix = "_keys";
    for (int row = 1; row <= t.mnRowCount; ++row) {
        const std::string id = Cell(t, row, "ID");
        if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string step = id.substr(0, id.size() - suffix.size());
        if (guide.RowsWith("ID", step).empty())
            out.push_back(Where(file, t, row, "ID") + ": the words for keys of tutorial step \"" + step +
                          "\", which data/guide.csv lacks");
    }
}

void ItemsFitTheStore(const CCSVTable& t, const std::string& file, std::vector<std::string>& out)
{
    for (int row = 1; row <= t.mnRowCount; ++row) {
        NeedCount(t, file, row, "default_num", "a player's count of the item", out);
        NeedCount(t, file, row, "max_cartridge", "the most of the item a player holds", out);
    }
}

// The rules of the shipped tables, a file's rules in the order they run. A constant table,
// so no rule depends on the order static objects are made in.
struct STableRule {
    const char* mpFile;
    void (*mpCheck)(const CCSVTable& table, const std::string& file, std::vector<std::string>& out);
};
constexpr STableRule kTableRules[] = {
    // Across tables.
    {"data/equip.csv", &EquipRowsNameTheirRows},
    {"data/equip_property.csv", &SkillClassesAreKnown},
    {"data/item.csv", &ItemClassesAreKnown},
    {"data/item.csv", &TwoItemsForTheHud},
    {"data/player_property.csv", &NewPlayerIsWhole},
    {"data/monster.csv", &MonsterRowsNameTheirRows},
    {"data/monster.csv", &MonsterAnimationsExist},
    {"data/monster_property.csv", &BodyKindsAreKnown},
    {"data/scenes_big.csv", &LevelsHaveSections},
    {kShopFile, &ShopOffersRead},
    {"data/scenes_big.csv", &ThreeStarPrizes},
    // What the store would refuse.
    {"data/player_property.csv", &NewPlayerFitsTheStore},
    {"data/equip.csv", &WeaponsFitTheStore},
    {"data/guide.csv", &GuideStepsHaveCaptions},
    {"data/item.csv", &ItemsFitTheStore},
    // Words.
    {kLanguageFile, &KeyWordsNameTheirStep},
};

} // namespace

void CContentCheck::RunRules(const CCSVTable& table, const std::string& file, std::vector<std::string>& out)
{
    for (const STableRule& rule : kTableRules)
        if (file == rule.mpFile) rule.mpCheck(table, file, out);
    auto added = AddedRules().equal_range(file);
    for (auto it = added.first; it != added.second; ++it) it->second(table, file, out);
}

// --- The preload list --------------------------------------------------------------------
// The loading screen preloads what "ress/kvbn.json" names; a name that is not there would
// leave a level without the texture it was meant to have ready.
std::vector<std::string> CContentCheck::CheckPreload()
{
    const std::string file = "ress/kvbn.json";
    std::vector<std::string> out;
    qe::FileUtils& fu = qe::FileUtils::instance();
    bool ok = false;
    const std::string text = fu.getStringFromFile(file, &ok);
    if (!ok) {
        out.push_back(file + ": cannot be read");
        return out;
    }
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception&) {
        errors = "nested too deeply";
    }
    if (!parsed) {
        out.push_back(file + ": not JSON: " + errors);
        return out;
    }
    static constexpr char kPath[] = "path";
    const Json::Value* list = root.isObject() ? root.find(kPath, kPath + sizeof kPath - 1) : nullptr;
    if (!list || !list->isArray()) {
        out.push_back(file + ": \"path\" must be an array of objects");
        return out;
    }
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& entry = (*list)[i];
        if (!entry.isObject()) {
            out.push_back(file + ": \"path\"[" + std::to_string(i) + "] is not an object");
            continue;
        }
        for (const std::string& folder : entry.getMemberNames()) {
            const Json::Value& images = entry[folder];
            for (Json::ArrayIndex k = 0; images.isArray() && k < images.size(); ++k) {
                if (!images[k].isString())
                    out.push_back(file + ": \"" + folder + "\"[" + std::to_string(k) + "] is not an image path");
                else if (fu.fullPathForFilename(images[k].asString()).empty())
                    out.push_back(file + ": \"" + images[k].asString() + "\" (under \"" + folder +
                                  "\") does not exist");
            }
            if (!images.isArray()) out.push_back(file + ": \"" + folder + "\" must hold an array of image paths");
        }
    }
    return out;
}

// --- The sections of the levels -----------------------------------------------------------
// A section that the level layer cannot build stops the game when a player reaches it. Each
// one is built here by the level layer's own reader, in a world of its own, and dropped.
namespace {

std::string Whole(float v) { return std::to_string(static_cast<long>(std::lround(v))); }

// The first body a ray meets that an actor cannot pass: along a downward ray that is what
// a monster over it would fall onto. Triggers are looked through, as bodies walk through
// them; with `sideways`, so are one-way floors, which hold only from above.
class CFirstSolid : public b2RayCastCallback {
public:
    explicit CFirstSolid(bool sideways) : mbSideways(sideways) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        const CCollObject* object = CCollObject::FromBody(fixture->GetBody());
        if (dynamic_cast<const CTriggerObject*>(object)) return -1.f;
        if (mbSideways && (dynamic_cast<const CCEDirFloor*>(object) || dynamic_cast<const CMoveDirFloor*>(object)))
            return -1.f;
        mbHit = true;
        mpHit = object;
        mPoint = point;
        return fraction;
    }
    bool mbSideways;
    bool mbHit = false;
    const CCollObject* mpHit = nullptr; // the hit body's object; ground and walls have none
    b2Vec2 mPoint{0.f, 0.f};
};

// A walking monster left to itself patrols up to its patrol range either side of where it
// was placed, as far as the walls let it (it turns about at one). A death zone it walks
// into, or lies under it where its whole body is off the floor, kills it before the player
// meets it.
void CheckPatrols(const CGameLayer& layer, const std::string& label, std::vector<std::string>& out)
{
    CTable* monster = g_pGameinfo->GetTable(CSV_MONSTER);
    CTable* property = g_pGameinfo->GetTable(CSV_MONSTER_PROPERTY);
    b2World* world = layer.GetWorld();
    if (!monster || !property || !world || layer.mvCheckZones.empty()) return;
    auto number = [](CTable* t, const char* column) {
        CField* f = t->FieldByName(column);
        return f ? f->AsFloat() : 0.f;
    };
    constexpr float kStride = 4.f; // pixels between the columns looked down
    for (const CGameLayer::SPlacedObject& placed : layer.mvCheckMonsters) {
        const SpawnInfo* spawn = placed.mpSpawn;
        if (!spawn || spawn->mnMonsterRow < 1 || spawn->mnMonsterRow > monster->mnRowCount ||
            spawn->mnPropertyRow < 1 || spawn->mnPropertyRow > property->mnRowCount)
            continue;
        monster->mnCurRow = spawn->mnMonsterRow;
        property->mnCurRow = spawn->mnPropertyRow;
        if (!CMonster::Walks(std::to_string(static_cast<int>(number(property, "bodytype"))))) continue;
        const float range = std::max(0.f, number(monster, "area_patrol"));
        const float half = std::max(0.f, number(property, "wide") * spawn->mfScale * 0.5f - 1.f);
        const qe::Vec2 at = spawn->mPos;
        const float top = at.y + number(property, "high") * spawn->mfScale * 0.5f;
        std::vector<const CCollObject*> reached;
        auto reach = [&reached](const CCollObject* zone) {
            if (dynamic_cast<const CDeathZone*>(zone) &&
                std::find(reached.begin(), reached.end(), zone) == reached.end())
                reached.push_back(zone);
        };
        // Each way, the body's edge goes on to the patrol's end or to the first wall.
        float from = at.x - range, to = at.x + range;
        for (float side : {-1.f, 1.f}) {
            CFirstSolid wall(true);
            world->RayCast(&wall, ToMetres(at), ToMetres(qe::Vec2(at.x + side * (range + half), at.y)));
            if (!wall.mbHit) continue;
            reach(wall.mpHit);
            const float stop = ToPixels(wall.mPoint.x) - side * half;
            if (side < 0.f)
                from = std::min(at.x, std::max(from, stop));
            else
                to = std::max(at.x, std::min(to, stop));
        }
        // What lies first below each column under the body on its way: a floor, or a zone
        // (or nothing at all).
        const float left = from - half;
        const int columns = static_cast<int>(std::ceil((to + half - left) / kStride)) + 1;
        std::vector<const CCollObject*> below(static_cast<size_t>(columns));
        std::vector<bool> floor(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const float x = std::min(to + half, left + kStride * static_cast<float>(i));
            CFirstSolid ray(false);
            world->RayCast(&ray, ToMetres(qe::Vec2(x, top)), b2Vec2(ToMetres(x), -1.f));
            floor[size_t(i)] = ray.mbHit && !dynamic_cast<const CDeathZone*>(ray.mpHit);
            below[size_t(i)] = floor[size_t(i)] ? nullptr : ray.mpHit;
        }
        // The body covers the columns from p - half to p + half for each point p it reaches.
        const int width = static_cast<int>(std::floor(2.f * half / kStride));
        for (int first = 0; first + width < columns; ++first) {
            bool held = false;
            for (int i = first; i <= first + width && !held; ++i) held = floor[size_t(i)];
            if (held) continue;
            for (int i = first; i <= first + width; ++i) reach(below[size_t(i)]);
        }
        for (const CGameLayer::SPlacedObject& zone : layer.mvCheckZones) {
            if (std::find(reached.begin(), reached.end(), zone.mpObject) == reached.end()) continue;
            out.push_back(label + ": " + placed.mstrWhat + ", a walking monster patrolling x " + Whole(from) + " to " +
                          Whole(to) + ", falls into " + zone.mstrWhat.substr(zone.mstrWhat.find(": ") + 2) + " at x " +
                          Whole(zone.mRect.minX()) + " to " + Whole(zone.mRect.maxX()));
        }
    }
}

// Builds the section; false with the build's message, or true with a message in `faults`
// for each rule across objects that the section breaks.
bool BuildForCheck(const SSceneSInfo& section, const std::string& label, std::string& error,
                   std::vector<std::string>& faults, CLevelWinRules::SSection& summary)
{
    if (!g_pGameinfo) {
        error = "no game state";
        return false;
    }
    // The layer reads the selected section; the player's selection and the body pool's
    // world are put back afterwards.
    std::vector<SSceneSInfo> selection{section};
    selection.swap(g_pGameinfo->mvSceneInfo);
    b2World* world = CBodyManager::mpWorld;
    // No frame drains the pool before a refused start ends the process: what the build
    // autoreleased goes with the layer.
    qe::AutoreleasePool& pool = qe::AutoreleasePool::instance();
    const size_t mark = pool.size();
    CGameLayer* layer = new CGameLayer();
    layer->mbCheckOnly = true;
    const bool ok =
        layer->init() && layer->InitActorLayer(error) && layer->InitTileMap(error) && layer->ParseCollisionInfo(error);
    if (ok) {
        CheckPatrols(*layer, label, faults);
        summary = CLevelWinRules::Summarise(*layer, label);
    }
    layer->release();
    pool.drainSince(mark);
    CBodyManager::mpWorld = world;
    selection.swap(g_pGameinfo->mvSceneInfo);
    return ok;
}

} // namespace

std::vector<std::string> CContentCheck::CheckLevels()
{
    const char* const file = "data/scenes_small.csv";
    std::vector<std::string> out;
    const SOtherTable small(file);
    if (!small.mpTable) {
        out.push_back(std::string(file) + ": cannot be read, so no level can be checked");
        return out;
    }
    qe::FileUtils& fu = qe::FileUtils::instance();
    // Each level's sections as built, in play order; a level with a section that did not
    // build is left out of the rules across its sections (its fault is named already).
    std::map<std::string, std::vector<CLevelWinRules::SSection>> built;
    std::set<std::string> broken;
    for (int row = 1; row <= small.mpTable->mnRowCount; ++row) {
        const std::string where = Where(file, *small.mpTable, row, "scenes_tmx");
        broken.insert(small.Text(row, "ID")); // until its build succeeds
        SSceneSInfo section;
        section.mstrCcbi = "ress/scene/" + small.Text(row, "scenes_ccbi") + ".ccbi";
        section.mstrTmx = "ress/scene/" + small.Text(row, "scenes_tmx") + ".tmx";
        section.mstrTimeline = small.Text(row, "map_timeline");
        section.mstrMusic = "ress/sound/" + small.Text(row, "back_sound") + ".mp3";
        if (fu.fullPathForFilename(section.mstrCcbi).empty()) {
            out.push_back(Where(file, *small.mpTable, row, "scenes_ccbi") + ": " + section.mstrCcbi +
                          " does not exist");
            continue;
        }
        if (fu.fullPathForFilename(section.mstrTmx).empty()) {
            out.push_back(where + ": " + section.mstrTmx + " does not exist");
            continue;
        }
        if (fu.fullPathForFilename(section.mstrMusic).empty())
            out.push_back(Where(file, *small.mpTable, row, "back_sound") + ": " + section.mstrMusic +
                          " does not exist");
        // The level and its section as a player counts them.
        const std::string level = small.Text(row, "ID");
        int number = 0;
        for (int r = 1; r <= row; ++r) number += small.Text(r, "ID") == level;
        const std::string label = "level " + level + ", section " + std::to_string(number) + " (" + file +
                                  " data row " + std::to_string(row) + ")";
        if (!CContentRanges::CheckMap(section.mstrTmx, where, out)) continue;
        std::string error;
        CLevelWinRules::SSection summary;
        if (!BuildForCheck(section, label, error, out, summary)) {
            out.push_back(where + ": " + error);
            continue;
        }
        built[level].push_back(summary);
        if (static_cast<int>(built[level].size()) == number) broken.erase(level);
    }
    CheckWinRules(built, broken, out);
    return out;
}

std::vector<std::string> CContentCheck::CheckSection(const SSceneSInfo& section, const std::string& label)
{
    std::vector<std::string> out;
    if (!CContentRanges::CheckMap(section.mstrTmx, label, out)) return out;
    std::string error;
    CLevelWinRules::SSection summary;
    if (!BuildForCheck(section, label, error, out, summary)) out.push_back(label + ": " + error);
    return out;
}

// The win rules across a level's sections, for every level of data/scenes_big.csv whose
// sections all built.
void CContentCheck::CheckWinRules(const std::map<std::string, std::vector<CLevelWinRules::SSection>>& built,
                                  const std::set<std::string>& broken, std::vector<std::string>& out)
{
    const SOtherTable big("data/scenes_big.csv");
    for (int row = 1; row <= big.Rows(); ++row) {
        const std::string level = big.Text(row, "ID");
        auto it = built.find(level);
        if (it == built.end() || broken.count(level)) continue;
        CLevelWinRules::CheckLevel(level, AsInt(big.Text(row, "type")), AsInt(big.Text(row, "number")), it->second,
                                   out);
    }
}
