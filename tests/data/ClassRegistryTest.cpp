/*
 * Holds the class registries against what they build and what is written about them. One test
 * creates a monster from each body kind's key and checks its real type by dynamic_cast. The other
 * compares the registries' own listings with rows in docs/formats.md and with the bodytype
 * description in the monster table; it finds both files through QUOREL_SOURCE and is skipped when
 * that is not set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DataTestEnv.h"
#include "ItemBase.h"
#include "Monster.h"
#include "MonsterDynamic.h"
#include "MonsterFly.h"
#include "MonsterStatic.h"
#include "SkillBase.h"

using namespace datatest;

namespace {

TEST(ClassRegistry, EachBodyKindBuildsTheMonsterOfItsBrain)
{
    const CClassRegistry<CMonster>& kinds = CMonster::BodyKinds();
    ASSERT_EQ(kinds.Count(), 3);
    struct Case {
        const char* kind;
        bool (*built)(CMonster*);
        bool walks;
    };
    const Case cases[] = {
        {"0", [](CMonster* m) { return dynamic_cast<CMonsterStatic*>(m) != nullptr; }, false},
        {"1", [](CMonster* m) { return dynamic_cast<CMonsterFly*>(m) != nullptr; }, false},
        {"2", [](CMonster* m) { return dynamic_cast<CMonsterDynamic*>(m) != nullptr; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CMonster* m = kinds.Create(c.kind);
        ASSERT_TRUE(m);
        EXPECT_TRUE(c.built(m));
        EXPECT_EQ(CMonster::Walks(c.kind), c.walks);
        m->release();
    }
    // Keys match as whole strings, not as numbers: "02" and "2 " build nothing, although both
    // would parse as 2.
    for (const char* bad : {"", "3", "-1", "02", "2 ", "walking"}) {
        EXPECT_EQ(kinds.Create(bad), nullptr) << bad;
        EXPECT_FALSE(CMonster::Walks(bad)) << bad;
    }
    EXPECT_EQ(kinds.Listed(), "0 standing, 1 flying, 2 walking");
}

// The docs and the table's line for people list what the factories build, so a class added
// to a registry without its documentation fails here.
TEST(ClassRegistry, TheDocsAndTheMonsterTableListEveryRegisteredClass)
{
    const std::string source = Env("QUOREL_SOURCE");
    if (source.empty()) GTEST_SKIP() << "QUOREL_SOURCE not set";
    const std::string docs = ReadFile(fs::path(source) / "docs/formats.md");
    ASSERT_FALSE(docs.empty()) << source << "/docs/formats.md";
    const std::pair<const char*, std::string> rows[] = {
        {"`data/equip_property.csv` `class_name`", CSkillBase::Registry().Listed()},
        {"`data/item.csv` `class_name`", CItemBase::Registry().Listed()},
        {"`data/monster_property.csv` `bodytype`", CMonster::BodyKinds().Listed()},
    };
    for (const auto& [column, listed] : rows) {
        // The closing bar and line end are part of the search, so a row that lists only the first
        // few classes does not match.
        const std::string row = std::string("| ") + column + " | " + listed + " |\n";
        EXPECT_NE(docs.find(row), std::string::npos) << "docs/formats.md lacks the row\n" << row;
    }

    // Line 2 of the table, the description of each column, names every kind.
    std::istringstream table(ReadFile(fs::path(source) / "content/data/monster_property.csv"));
    // Each call takes the next line of the table. A carriage return is cut off first, or it would
    // stick to the last cell. Every comma splits, quoted or not.
    auto cells = [&table] {
        std::string line;
        std::getline(table, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> out;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) out.push_back(f);
        return out;
    };
    const std::vector<std::string> header = cells(), people = cells();
    const auto at = std::find(header.begin(), header.end(), "bodytype");
    ASSERT_NE(at, header.end());
    // The description line may have fewer cells than the header, so the index is checked before it
    // is used.
    ASSERT_LT(size_t(at - header.begin()), people.size());
    std::string expected;
    const CClassRegistry<CMonster>& kinds = CMonster::BodyKinds();
    // Kinds are joined with a slash, as in "0 standing / 1 flying", because a comma would split
    // the cell.
    for (int i = 0; i < kinds.Count(); ++i)
        expected += std::string(i ? " / " : "") + kinds.At(i).mstrName + " " + kinds.At(i).mstrNote;
    const std::string described = people[size_t(at - header.begin())];
    EXPECT_EQ(described, expected);
}

} // namespace
