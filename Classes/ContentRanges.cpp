/*
 * Holds the cells of the data tables and the objects of a section's map to fixed limits, and words
 * a message for what falls outside them. The table half is driven by data: Ranges() lists the
 * limits, CheckTable() walks that list against an opened table, Fits() judges one text and
 * Describe() words the limit for the message. The map half, CheckMap(), parses a map file and
 * tests its objects group by group in code, sharing the same strict number readers. Both halves
 * append to the caller's vector and return whether they added nothing, so messages already in it
 * do not change the result.
 */
#include "ContentRanges.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CSVTable.h"
#include "engine/tilemap/TMXMapInfo.h"

namespace {

using SRange = CContentRanges::SRange;

// A double holds this limit exactly, so whole numbers and decimals can share the same min and max
// fields.
constexpr double kInt = INT_MAX;

// One whole number per cell, both ends included. The 0 for the part count marks a single value,
// which CheckTable tests as a whole text without splitting it; -1 there would mean a list of any
// length.
SRange Whole(const char* file, const char* column, double min, double max, const char* meaning)
{
    return {file, column, true, min, max, false, 0, -1, nullptr, meaning};
}

// The same for a decimal, again with both ends included: a minimum of 0 accepts 0 here, whereas
// Positive refuses it.
SRange Number(const char* file, const char* column, double min, double max, const char* meaning)
{
    return {file, column, false, min, max, false, 0, -1, nullptr, meaning};
}

// A decimal above 0: sizes, scales and speeds that divide or multiply the physics.
SRange Positive(const char* file, const char* column, double max, const char* meaning)
{
    return {file, column, false, 0.0, max, true, 0, -1, nullptr, meaning};
}

// A list joined by "_"; `parts` -1 takes any count, every part in the range.
SRange WholeList(const char* file, const char* column, int parts, int part, double min, double max, const char* meaning)
{
    // For a fixed count each position has its own entry, with `part` counted from 0; a `part` of
    // -1 applies the range to all positions.
    return {file, column, true, min, max, false, parts, part, nullptr, meaning};
}

// These texts are compared with the file name handed to CheckTable, so they must match it exactly,
// folder included; a file with no match gets no range checks.
const char* const kEquip = "data/equip.csv";
const char* const kEquipLvup = "data/equip_lvup.csv";
const char* const kEquipProperty = "data/equip_property.csv";
const char* const kGuide = "data/guide.csv";
const char* const kHelp = "data/help.csv";
const char* const kItem = "data/item.csv";
const char* const kItemLvup = "data/item_lvup.csv";
const char* const kMonster = "data/monster.csv";
const char* const kMonsterProperty = "data/monster_property.csv";
const char* const kPlayer = "data/player_property.csv";
const char* const kScenesBig = "data/scenes_big.csv";
const char* const kScenesSmall = "data/scenes_small.csv";

// Fifteen significant digits keep the limits readable in messages: 2147483647 prints in full,
// where the default six digits would give 2.14748e+09, and 0.5 stays 0.5.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Digits with an optional "-", as the store and the game's whole-number readers take them.
bool ReadWhole(const std::string& text, double& value)
{
    if (text.empty()) return false;
    // Only a leading "-" is left out of the count, so a lone "-" has no digits and is refused, and
    // the search below starts just after the sign. A "+" counts as a character and fails there.
    const size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
    // Ten digits are enough for INT_MAX and cannot overflow the long long below. 2147483648 is
    // therefore read correctly and then refused by the range, not wrapped into a valid number.
    if (digits == 0 || digits > 10) return false;
    if (text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos) return false;
    value = static_cast<double>(std::strtoll(text.c_str(), nullptr, 10));
    return true;
}

// A plain decimal ("12", "-0.5", "1e3"): no NaN, no infinity, no hexadecimal, no blanks.
bool ReadDecimal(const std::string& text, double& value)
{
    // The text is scanned by hand before strtod sees it, because strtod alone would also accept
    // leading blanks, "nan", "inf" and hexadecimal, and would stop quietly at trailing characters.
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    // Digits are counted on both sides of the point together, so "5." and ".5" pass while "." and
    // "-" do not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
        // An exponent mark needs digits after it: "1e" and "1e-" are refused.
        if (exponent == 0) return false;
    }
    // Anything left over, such as the "px" of "12px", makes the whole text invalid.
    if (i != text.size()) return false;
    value = std::strtod(text.c_str(), nullptr);
    // Well-formed text can still be too large: "1e999" comes back from strtod as infinity and is
    // refused here.
    return std::isfinite(value);
}

// Whether `text` is a number the range takes.
bool Fits(const SRange& range, const std::string& text)
{
    // The extra value is compared as text before any range test, so it may lie outside the range
    // or be no number at all. "-999" passes for fly_distance although its minimum is 0, but
    // "-999.0" does not; an extra value of "" lets a cell stay empty.
    if (range.mpAlso && text == range.mpAlso) return true;
    double v = 0.0;
    if (!(range.mbWhole ? ReadWhole(text, v) : ReadDecimal(text, v))) return false;
    // mbAboveMin makes the minimum itself invalid: with a minimum of 0, "0" fails and "0.01"
    // passes. The maximum is included in either case.
    if (range.mbAboveMin ? !(v > range.mdMin) : !(v >= range.mdMin)) return false;
    return v <= range.mdMax;
}

std::vector<std::string> Parts(const std::string& text, char separator)
{
    // Empty text gives no parts, and otherwise n separators give n + 1 parts. Empty parts are
    // kept, so "1__2" becomes "1", "" and "2", and the empty one then fails as a number instead of
    // vanishing and shifting the positions after it.
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// A null cell is turned into empty text, so callers can treat it as an empty cell and need no null
// test of their own.
std::string Cell(const CCSVTable& t, int row, const char* column)
{
    const char* v = t.CellText(row, t.ColumnIndex(column));
    return v ? v : "";
}

// Builds the start of a message, such as "data/equip.csv: data row 3 (ID 14), column cost_type".
// The ID is added where the table has such a column, since a row is easier to find by it.
std::string Where(const std::string& file, const CCSVTable& t, int row, const char* column)
{
    std::string where = file + ": data row " + std::to_string(row);
    if (t.ColumnIndex("ID") >= 0) where += " (ID " + Cell(t, row, "ID") + ")";
    return where + ", column " + column;
}

} // namespace

// The order of entries matters: those of one file and column must stand next to each other,
// because CheckTable takes such a run as one column. The three for rand_coin are an example; with
// another entry between them, the column would be checked and reported more than once.
const std::vector<CContentRanges::SRange>& CContentRanges::Ranges()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid. The entries hold plain pointers to text, so new ones should use string literals or
    // other text that lives as long.
    static const std::vector<SRange> ranges = {
        Whole(kEquip, "ID", 1, kInt, "weapon id"),
        Whole(kEquip, "group", 100, 203, "100 monster attack, 201 blade, 202 gun, 203 heavy"),
        Whole(kEquip, "property_id", 1, kInt, "row ID in data/equip_property.csv"),
        Whole(kEquip, "cartridge_bullets", 0, 10000, "rounds a magazine, 0 unlimited"),
        Whole(kEquip, "default_cart_num", 0, 1000, "magazines a weapon comes with"),
        Whole(kEquip, "max_cartridge", 0, 1000, "most magazines held"),
        Positive(kEquip, "firing_rate", 60, "seconds between shots"),
        Whole(kEquip, "max_lv", 1, 100, "highest upgrade level"),
        Whole(kEquip, "cost_type", 0, 1, "0 coins, 1 gems"),
        Whole(kEquip, "cartridge_cost", 0, kInt, "price of a magazine pack"),
        Whole(kEquip, "unlock_scene", 0, kInt, "level id"),
        Whole(kEquip, "base_cost", 0, kInt, "price"),
        Whole(kEquip, "more_cost", 0, kInt, "price"),

        Whole(kEquipLvup, "equip_id", 1, kInt, "weapon id"),
        Whole(kEquipLvup, "lv", 1, 100, "level"),
        Number(kEquipLvup, "hit_value", 0, 1000000, "damage of one hit"),
        Whole(kEquipLvup, "upgrade_cost", 0, kInt, "price"),

        Whole(kEquipProperty, "ID", 1, kInt, "property id"),
        // A bullet's body is a circle of half this: at least a pixel.
        Whole(kEquipProperty, "hit_range_x", 2, 4096, "strike width or bullet diameter in pixels"),
        Whole(kEquipProperty, "hit_range_y", 1, 4096, "strike height in pixels"),
        Number(kEquipProperty, "fly_speed", 0, 100000, "pixels a second"),
        {kEquipProperty, "fly_distance", false, 0, 100000, false, 0, -1, "-999", "pixels; -999 unlimited"},
        Whole(kEquipProperty, "crit_rating", 0, 100, "critical chance in percent"),
        // A volley's own columns: empty for every other skill.
        {kEquipProperty, "shot_count", true, 0, 64, false, 0, -1, "", "shots of a volley; empty for others"},
        {kEquipProperty, "spread_angle", false, 0, 360, false, 0, -1, "",
         "degrees of a volley's fan; empty for others"},
        Positive(kEquipProperty, "crit_multiple", 100, "critical damage factor"),

        Whole(kGuide, "min_taskid", 0, kInt, "progress level"),
        Whole(kGuide, "ccbi_tag", 0, kInt, "label tag"),
        Whole(kGuide, "offsetx", -4096, 4096, "pixels"),
        Whole(kGuide, "offsety", -4096, 4096, "pixels"),
        Positive(kGuide, "ui_scale", 100, "hole size against the widget's"),
        Whole(kGuide, "ui_offsetx", -4096, 4096, "pixels"),
        Whole(kGuide, "ui_offsety", -4096, 4096, "pixels"),
        Whole(kGuide, "shape", 0, kInt, "1 rectangle, other circle"),

        Whole(kHelp, "ID", 0, kInt, "tip id"),

        Whole(kItem, "ID", 1, kInt, "item id"),
        Whole(kItem, "max_lv", 1, 100, "highest upgrade level"),
        Whole(kItem, "usein_game", 0, 1, "1 has a HUD button"),
        Whole(kItem, "max_cartridge", 0, 1000000, "most held"),
        Whole(kItem, "cartridge_cost", 0, kInt, "price"),
        Whole(kItem, "cost_type", 0, 1, "0 coins, 1 gems"),
        Whole(kItem, "default_num", 0, 1000000, "count a new player holds"),
        Whole(kItem, "cartridge_bullets", 1, 10000, "items a purchase"),

        Whole(kItemLvup, "item_id", 1, kInt, "item id"),
        Whole(kItemLvup, "lv", 1, 100, "level"),
        Whole(kItemLvup, "value", 0, 1000000, "heal, damage or extra hit points"),
        Whole(kItemLvup, "upgrade_cost", 0, kInt, "price"),

        Whole(kMonster, "ID", 1, kInt, "monster id"),
        Whole(kMonster, "property_id", 1, kInt, "row ID in data/monster_property.csv"),
        Positive(kMonster, "scale", 8, "skeleton and body scale"),
        Whole(kMonster, "is_boss", 0, 1, "1 boss"),
        Whole(kMonster, "hp_max", 1, 10000000, "hit points"),
        Number(kMonster, "area_patrol", 0, kMaxMapSide, "patrol range in pixels"),
        Number(kMonster, "area_atk", 0, kMaxMapSide, "attack range in pixels"),
        Number(kMonster, "area_view", 0, kMaxMapSide, "sight in pixels"),
        Number(kMonster, "runspeed", 0, 10, "factor of 6 m/s"),
        Number(kMonster, "atk_val", 0, 1000000, "damage of its attacks"),
        WholeList(kMonster, "buffid", -1, -1, 0, 2, "0 none, 1 armour, 2 never flinches"),
        // Each coin is a body: a shower stays a handful.
        WholeList(kMonster, "rand_coin", 3, 0, 0, 100, "fewest coins of the shower"),
        WholeList(kMonster, "rand_coin", 3, 1, 0, 100, "most coins of the shower"),
        WholeList(kMonster, "rand_coin", 3, 2, 0, 100000, "value of a coin"),
        WholeList(kMonster, "default_skill", -1, -1, 1, kInt, "weapon ids"),
        WholeList(kMonster, "skill_probability", -1, -1, 0, 100, "attack chance in percent"),
        // Its groups of chances ("phase_probability") are checked with the phases themselves.
        {kMonster, "phase_hp", true, 1, 99, false, -1, -1, "",
         "hit points in percent where a phase begins; empty none"},

        Whole(kMonsterProperty, "ID", 1, kInt, "model id"),
        Whole(kMonsterProperty, "bodytype", 0, 2, "0 standing, 1 flying, 2 walking"),
        Whole(kMonsterProperty, "wide", 1, 1024, "body width in pixels"),
        Whole(kMonsterProperty, "high", 1, 1024, "body height in pixels"),

        Whole(kPlayer, "ID", 1, kInt, "hero id"),
        Positive(kPlayer, "scale", 8, "skeleton scale"),
        Whole(kPlayer, "wide", 1, 1024, "body width in pixels"),
        Whole(kPlayer, "high", 1, 1024, "body height in pixels"),
        Positive(kPlayer, "runspeed", 10, "factor of 12.2 m/s"),
        Whole(kPlayer, "hp_max", 1, 10000000, "hit points"),
        Whole(kPlayer, "default_money", 0, kInt, "a player's coins"),
        WholeList(kPlayer, "default_equip", -1, -1, 1, kInt, "weapon ids"),
        WholeList(kPlayer, "default_item", -1, -1, 1, kInt, "item ids"),

        Whole(kScenesBig, "ID", 1, kInt, "level id"),
        Whole(kScenesBig, "type", 0, 1, "0 every kill counts, 1 boss level"),
        Number(kScenesBig, "time", 0, 86400, "time limit in seconds, 0 none"),
        Whole(kScenesBig, "number", 1, 10000, "kills to win"),
        WholeList(kScenesBig, "prize_gem", -1, -1, 0, kInt, "gems a star"),

        Whole(kScenesSmall, "ID", 1, kInt, "level id"),
    };
    return ranges;
}

// Gives the words after "must be": a firing_rate limit reads "a number above 0 and at most 60
// (seconds between shots)", and fly_distance reads "a number from 0 to 100000, or -999 (pixels;
// -999 unlimited)".
std::string CContentRanges::Describe(const SRange& range)
{
    std::string text = range.mbWhole ? "a whole number" : "a number";
    if (range.mbAboveMin)
        text += " above " + Num(range.mdMin) + " and at most " + Num(range.mdMax);
    else
        text += " from " + Num(range.mdMin) + " to " + Num(range.mdMax);
    if (range.mpAlso) text += std::string(", or ") + range.mpAlso;
    return text + " (" + range.mpMeaning + ")";
}

// Goes through the limits column by column and, for each column, through all rows, so messages
// come out in the order of the range list. A table without data rows passes here.
bool CContentRanges::CheckTable(const CCSVTable& table, const std::string& file, std::vector<std::string>& out)
{
    const size_t before = out.size();
    const std::vector<SRange>& ranges = Ranges();
    for (size_t first = 0; first < ranges.size(); ++first) {
        const SRange& head = ranges[first];
        if (file != head.mpFile) continue;
        // The entries of one column follow each other: a list's parts have one each.
        if (first > 0 && !std::strcmp(ranges[first - 1].mpColumn, head.mpColumn) &&
            !std::strcmp(ranges[first - 1].mpFile, head.mpFile))
            continue;
        // Finds the end of the run for this column: first to last covers all its entries, three
        // for rand_coin and one for a plain column. The part count is taken from the first entry
        // alone, so the entries of a run must agree on it.
        size_t last = first;
        while (last + 1 < ranges.size() && !std::strcmp(ranges[last + 1].mpFile, head.mpFile) &&
               !std::strcmp(ranges[last + 1].mpColumn, head.mpColumn))
            ++last;
        if (table.ColumnIndex(head.mpColumn) < 0) continue; // the inventory check names it
        // Data rows are counted from 1 up to and including mnRowCount, the same number that
        // Where() prints.
        for (int row = 1; row <= table.mnRowCount; ++row) {
            const std::string text = Cell(table, row, head.mpColumn);
            if (head.mnParts == 0) {
                if (!Fits(head, text))
                    out.push_back(Where(file, table, row, head.mpColumn) + ": \"" + text + "\" must be " +
                                  Describe(head));
                continue;
            }
            // An empty cell gives no parts. With a part count of -1 the loops below then have
            // nothing to test and the cell passes, as for a monster without phases; with a fixed
            // count it fails, since 0 is not 3.
            const std::vector<std::string> parts = Parts(text, '_');
            if (head.mnParts > 0 && static_cast<int>(parts.size()) != head.mnParts) {
                std::string what;
                // Joins the meanings of all positions, so a wrong count is answered with the full
                // layout: "fewest coins of the shower; most coins of the shower; value of a coin".
                for (size_t k = first; k <= last; ++k)
                    what += (k == first ? "" : "; ") + std::string(ranges[k].mpMeaning);
                out.push_back(Where(file, table, row, head.mpColumn) + ": \"" + text + "\" must be " +
                              std::to_string(head.mnParts) + " whole numbers joined by _ (" + what + ")");
                // With the wrong number of parts the positions no longer say which range belongs
                // to which part, so the parts are not judged one by one.
                continue;
            }
            for (size_t p = 0; p < parts.size(); ++p) {
                for (size_t k = first; k <= last; ++k) {
                    const SRange& range = ranges[k];
                    // An entry bound to a position skips the other parts. For "2_5_100001" the
                    // third entry alone meets the third part and reports it as part 3, above
                    // 100000; positions count from 0 here and from 1 in the message.
                    if (range.mnPart >= 0 && static_cast<size_t>(range.mnPart) != p) continue;
                    if (Fits(range, parts[p])) continue;
                    out.push_back(Where(file, table, row, head.mpColumn) + ": \"" + text + "\": part " +
                                  std::to_string(p + 1) + " (\"" + parts[p] + "\") must be " + Describe(range));
                }
            }
        }
    }
    return out.size() == before;
}

// --- The numbers of a section's map --------------------------------------------------------

namespace {

// Groups with other names are passed over entirely, so a new branch in CheckMap takes effect only
// once its group is listed here. The names must match exactly, including upper and lower case.
const char* const kReadGroups[] = {
    "layerspeed", "Born",         "Box",        "TimeLine",    "DeathZone", "PortalBox", "QRMonsterandLock",
    "Guide",      "MoveDirFloor", "Additional", "PickupPoint", "Monster",   "Boss"};

// Looks a key up without adding it to the map. The fallback is static because a reference is
// returned: it has to outlive the call.
const qe::Value& Get(const qe::ValueMap& object, const char* key)
{
    static const qe::Value none;
    auto it = object.find(key);
    return it == object.end() ? none : it->second;
}

// Names an object by group and name, and adds the id if there is one, because many objects of a
// group may share a name such as "ground".
std::string DescribeObject(const std::string& file, const std::string& group, const qe::ValueMap& object)
{
    std::string d = file + ": " + group + " object '" + Get(object, "name").asString() + "'";
    auto id = object.find("id");
    if (id != object.end()) d += " (id " + id->second.asString() + ")";
    return d;
}

bool Finite(const qe::Value& v) { return v.isNumber() && std::isfinite(v.asDouble()); }

// A part of an object's "/"-joined type that must be a number in [min, max].
bool TypePart(const std::string& text, bool whole, double min, double max, double& value)
{
    // `value` may already be written when the range test fails, so callers must go by the result
    // and not by the number.
    if (!(whole ? ReadWhole(text, value) : ReadDecimal(text, value))) return false;
    return value >= min && value <= max;
}

} // namespace

// Works in stages: an unreadable file or a map of impossible size ends the check at once, since
// the object tests need the map's bounds. After that, faults are collected object by object, so
// one run shows many of them. Each message starts with `where`.
bool CContentRanges::CheckMap(const std::string& mapFile, const std::string& where, std::vector<std::string>& out)
{
    const size_t before = out.size();
    auto fault = [&](const std::string& what) { out.push_back(where + ": " + what); };
    qe::TMXMapInfo map;
    std::string error;
    if (!map.parseFile(mapFile, error)) {
        fault(error.empty() ? mapFile + ": cannot be read" : error);
        return false;
    }
    // One factor is made a double before multiplying, so a huge tile count cannot overflow an int
    // and slip past the size test as a small number.
    const double width = double(map.getMapSize().width) * map.getTileSize().width;
    const double height = double(map.getMapSize().height) * map.getTileSize().height;
    // Stated as "not inside the limits", so a NaN side would be refused as well.
    if (!(width >= 1.0 && width <= kMaxMapSide && height >= 1.0 && height <= kMaxMapSide)) {
        fault(mapFile + ": the map is " + Num(width) + " x " + Num(height) + " pixels; each side must be 1 to " +
              Num(kMaxMapSide));
        return false;
    }
    const std::string bounds = " (0 to " + Num(width) + " x 0 to " + Num(height) + ")";
    // The edges belong to the map, so an object may touch them. A NaN coordinate fails all
    // comparisons and counts as outside.
    auto inside = [&](double x, double y) { return x >= 0.0 && x <= width && y >= 0.0 && y <= height; };

    // Both counts run over all groups of the map, because their limits hold for the section as a
    // whole.
    int locks = 0, monsters = 0;
    for (const qe::TMXObjectGroupInfo& group : map.getObjectGroups()) {
        bool read = false;
        for (const char* name : kReadGroups) read = read || group.name == name;
        if (!read) continue;
        // The count rises only for groups of this name. Testing for exactly one above the limit
        // gives a single message, however many more groups follow.
        if (group.name == "QRMonsterandLock" && ++locks == kMaxLocks + 1)
            fault(mapFile + ": more than " + std::to_string(kMaxLocks) + " QRMonsterandLock groups");
        // Tested before the objects are walked, so an overfull group yields one message and not
        // thousands. Its objects are then neither checked nor added to the monster count.
        if (static_cast<int>(group.objects.size()) > kMaxGroupObjects) {
            fault(mapFile + ": group " + group.name + " holds " + std::to_string(group.objects.size()) +
                  " objects, more than " + std::to_string(kMaxGroupObjects));
            continue;
        }
        for (const qe::Value& v : group.objects) {
            const qe::ValueMap& object = v.asValueMap();
            const std::string what = DescribeObject(mapFile, group.name, object);
            const qe::Value &x = Get(object, "x"), &y = Get(object, "y");
            const qe::Value &w = Get(object, "width"), &h = Get(object, "height");
            // Comes before the conversions below, so the geometry tests work on real numbers only.
            if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h)) {
                fault(what + ": x, y, width and height must be finite numbers (" + x.asString() + ", " + y.asString() +
                      ", " + w.asString() + ", " + h.asString() + ")");
                continue;
            }
            const double ox = x.asDouble(), oy = y.asDouble(), ow = w.asDouble(), oh = h.asDouble();
            // With sizes of 0 or more, testing two opposite corners covers the whole rectangle. On
            // a map 110 pixels wide, an object at x 100 with width 20 ends at 120 and is reported;
            // one of size 0 is a point and may lie on the edge.
            if (ow < 0.0 || oh < 0.0 || !inside(ox, oy) || !inside(ox + ow, oy + oh)) {
                fault(what + ": its rectangle at " + Num(ox) + ", " + Num(oy) + " of " + Num(ow) + " x " + Num(oh) +
                      " lies outside the map" + bounds);
                continue;
            }
            const std::string name = Get(object, "name").asString();
            const std::string type = Get(object, "type").asString();
            const std::vector<std::string> parts = Parts(type, '/');
            double n = 0.0;
            if (group.name == "Box" && name == "ground") {
                auto it = object.find("polylinePoints");
                // Stands in for a missing point list and must be declared before the reference
                // that may bind to it. A ground without points then passes the two point tests.
                const qe::ValueVector none;
                const qe::ValueVector& points = it != object.end() ? it->second.asValueVector() : none;
                if (static_cast<int>(points.size()) > kMaxGroundPoints) {
                    fault(what + ": a ground of " + std::to_string(points.size()) + " points, more than " +
                          std::to_string(kMaxGroundPoints));
                    continue;
                }
                // Stops at the first bad point, so one misplaced ground gives one message and not
                // one per point.
                for (size_t k = 0; k < points.size(); ++k) {
                    const qe::Value& p = points[k];
                    // Points are relative to the object and their y runs the other way: for an
                    // object at y 200, a point with y 50 lies at 150 and one with y -50 at 250.
                    const qe::Value &px = p["x"], &py = p["y"];
                    // Offsets with y down, as the editor stores them.
                    if (!Finite(px) || !Finite(py) || !inside(ox + px.asDouble(), oy - py.asDouble())) {
                        fault(what + ": polyline point " + std::to_string(k) + " (" + px.asString() + ", " +
                              py.asString() + ") lies outside the map" + bounds);
                        break;
                    }
                }
                // An empty type has no parts and passes; otherwise all parts must be whole numbers
                // in range, and the first that is not ends the loop.
                for (const std::string& part : parts)
                    if (!TypePart(part, true, 0, kMaxFrictionFactor, n)) {
                        fault(what + ": friction factor '" + part + "' of type '" + type +
                              "' must be a whole number from 0 to " + std::to_string(kMaxFrictionFactor));
                        break;
                    }
            } else if (group.name == "Box") {
                if (!type.empty() && !TypePart(type, true, 0, 1, n))
                    fault(what + ": type '" + type + "' must be 0 (solid) or 1 (one-way)");
            } else if (group.name == "MoveDirFloor") {
                // Fewer parts, or parts that are no numbers: the section build names them.
                double axis = 0, low = 0, high = 0, speed = 0;
                // Five parts are required but four are read: axis, lower offset, upper offset and
                // speed. The order of the tests matters, as the size test guards the indexing
                // after it.
                if (parts.size() < 5 || !ReadWhole(parts[0], axis) || !ReadDecimal(parts[1], low) ||
                    !ReadDecimal(parts[2], high) || !ReadDecimal(parts[3], speed))
                    continue;
                const std::string head = what + ": type '" + type + "' (axis/lower offset/upper offset/speed/effect): ";
                if (axis != 0 && axis != 1) {
                    fault(head + "the axis must be 0 (across) or 1 (up)");
                    continue;
                }
                if (!(speed > 0.0 && speed <= kMaxLiftSpeed)) {
                    fault(head + "the speed must be above 0 and at most " + Num(kMaxLiftSpeed) + " pixels a second");
                    continue;
                }
                // Offsets count from the object's centre along its axis. At x 100 with width 40
                // the centre is 120, so offsets -50 and 100 mean travel from 70 to 220, which is
                // reported on a map 200 pixels wide.
                const double centre = axis != 0 ? oy + oh * 0.5 : ox + ow * 0.5;
                const double side = axis != 0 ? height : width;
                if (low > high || centre + low < 0.0 || centre + high > side)
                    fault(head + "it travels from " + Num(centre + low) + " to " + Num(centre + high) +
                          (axis != 0 ? " up" : " across") + "; the lower offset must not pass the upper, and both " +
                          "must keep it in the map" + bounds);
            } else if (group.name == "QRMonsterandLock") {
                // These names, and types without a "/", are not waves of monsters, so they stay
                // out of the count and the delay test.
                if (name == "radius" || name == "lockL" || name == "lockR" || type.find('/') == std::string::npos)
                    continue;
                // Counted before the type is parsed, so an entry with a malformed type still uses
                // up part of the monster limit.
                ++monsters;
                double delay = 0, ally = 0;
                if (parts.size() != 2 || !ReadDecimal(parts[0], delay) || !ReadWhole(parts[1], ally)) continue;
                if (delay < 0.0 || delay > kMaxWaveDelay || (ally != 0 && ally != 1))
                    fault(what + ": type '" + type + "' must be a delay of 0 to " + Num(kMaxWaveDelay) +
                          " seconds/ally 0 or 1");
            } else if (group.name == "Monster") {
                // The opposite of the lock groups: here a type without a "/" is what counts as a
                // monster.
                if (type.find('/') == std::string::npos) ++monsters;
            } else if (group.name == "Boss") {
                ++monsters;
            } else if (group.name == "layerspeed") {
                double rx = 0, ry = 0, marker = 0;
                // Further parts after the third are allowed and ignored; the size test again comes
                // first to guard the indexing.
                if (parts.size() < 3 || !ReadDecimal(parts[0], rx) || !ReadDecimal(parts[1], ry) ||
                    !ReadWhole(parts[2], marker))
                    continue;
                // The ratios may be negative, so their size without the sign is compared with the
                // limit.
                if (std::fabs(rx) > kMaxParallaxRatio || std::fabs(ry) > kMaxParallaxRatio ||
                    (marker != 0 && marker != 1))
                    fault(what + ": type '" + type + "' must be ratio x/ratio y (each -" + Num(kMaxParallaxRatio) +
                          " to " + Num(kMaxParallaxRatio) + ")/actor layer 0 or 1");
            }
        }
    }
    // Waits until all groups are counted, so placed monsters, bosses and waves share one limit and
    // exceeding it gives one message with the final number.
    if (monsters > kMaxSectionMonsters)
        fault(mapFile + ": " + std::to_string(monsters) + " monsters placed and sent in waves, more than " +
              std::to_string(kMaxSectionMonsters));
    return out.size() == before;
}
