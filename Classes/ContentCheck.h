#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LevelWinRules.h"

class CCSVTable;
struct SSceneSInfo;

// The start-up check of the shipped tables: every file exists, its header names every
// column the game reads, it has data rows, and every data row has the header's number
// of fields (the table itself would silently shift every later row). The rules across
// tables are named functions in one table of ContentCheck.cpp; tools and tests add their
// own rules per file with AddRule.
class CContentCheck {
public:
    // A rule looks at one opened table and appends a message for each fault it finds.
    // Messages should name the file, the row and the column.
    using Rule = std::function<void(const CCSVTable& table, const std::string& file, std::vector<std::string>& out)>;

    // The weapon every coin pack of the shop grants; the equip table must hold it.
    static constexpr int GIFT_WEAPON_ID = 14;

    // Every game table and "data/language.csv".
    static std::vector<std::string> AllFiles();
    // The columns the game reads from a file ("data/equip.csv"), in inventory order.
    static const std::vector<std::string>& Columns(const std::string& file);

    // Registers a rule for a file; it runs after the file's own checks pass.
    static void AddRule(const std::string& file, Rule rule);

    // Checks the files (resource names as the game opens them) and returns one clear
    // message per fault, empty when the content is sound.
    static std::vector<std::string> Check(const std::vector<std::string>& files);
    static std::vector<std::string> CheckAll() { return Check(AllFiles()); }
    // Every section of "data/scenes_small.csv" is built as a level would build it, without
    // a hero: its layout, its map, its timeline and every object group (monster ids, pickup
    // weapons, floors, locks) must hold. One message per section that fails, naming the row;
    // and one per walking monster whose patrol takes it into a death zone, naming the level,
    // the section, the monster and the zone.
    // Then the win rules across the sections of each level of "data/scenes_big.csv": a
    // target its earlier sections can meet or its sections cannot, a boss level whose last
    // section holds a portal, a kill level whose last portal stands behind no locked arena.
    static std::vector<std::string> CheckLevels();
    // One section as CheckLevels checks each row's: its map's ranges, then its build;
    // `label` names it in the messages. Nothing of a level in play is touched.
    static std::vector<std::string> CheckSection(const SSceneSInfo& section, const std::string& label);
    // Every image the preload list "ress/kvbn.json" names exists; one message per fault.
    static std::vector<std::string> CheckPreload();
    // The same checks for one table given as plain text (unscrambled); for tools and tests.
    static std::vector<std::string> CheckText(const std::string& file, const std::string& text);

private:
    static void CheckWinRules(const std::map<std::string, std::vector<CLevelWinRules::SSection>>& built,
                              const std::set<std::string>& broken, std::vector<std::string>& out);
    static void CheckTable(const CCSVTable& table, const std::string& file, const std::vector<int>& lines, int badLine,
                           std::vector<std::string>& out);
    // The rules of a file whose own checks passed: the shipped tables' rules, then those added.
    static void RunRules(const CCSVTable& table, const std::string& file, std::vector<std::string>& out);
};
