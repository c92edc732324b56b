// The ranges of the tables' numbers: what the physics, the actors and the store can take.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ContentAssets.h"
#include "ContentCheck.h"
#include "ContentRanges.h"
#include "DataTestEnv.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/ui/LayoutReader.h"

using namespace datatest;

namespace {

// Gives "" for an empty list, which the tests below use as the sign that nothing was refused.
std::string Joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    return all;
}

// The shipped tables, plain, with one text replaced in one of them, checked from a
// resource folder of their own.
class ContentRanges : public ::testing::Test {
protected:
    // On a skip the root has not been saved, and src_ stays empty to tell TearDown so.
    void SetUp() override
    {
        src_ = Env("QUOREL_SOURCE");
        if (src_.empty()) GTEST_SKIP() << "QUOREL_SOURCE not set";
        oldRoot_ = qe::FileUtils::instance().resourceRoot();
    }
    void TearDown() override
    {
        if (!src_.empty()) qe::FileUtils::instance().setResourceRoot(oldRoot_);
    }
    // Reads from the source folder on each call, so the edits that CheckWith makes to its own
    // copies never show up here.
    std::string Shipped(const std::string& file) { return ReadFile(fs::path(src_) / "content" / file); }
    // Writes a complete set of tables for each call, which undoes the edit of the call before.
    // Empty arguments leave the tables unedited.
    std::string CheckWith(const std::string& file, const std::string& from, const std::string& to)
    {
        for (const auto& name : CContentCheck::AllFiles()) {
            std::string text = Shipped(name);
            if (name == file) {
                // The first match is the one replaced, so the text has to be unique up to the
                // intended row. If it is not found, the failure is recorded and the table is
                // written unchanged.
                const size_t at = text.find(from);
                EXPECT_NE(at, std::string::npos) << from << " not in " << file;
                if (at != std::string::npos) text.replace(at, from.size(), to);
            }
            WriteScrambled(dir_.path() / name, text);
        }
        // CheckAll runs the rules between tables as well as the ranges, so the layouts and rigs
        // those rules look up must be in the folder too, or their absence would be reported
        // alongside the range under test.
        for (const auto& entry : fs::directory_iterator(fs::path(src_) / "content/ress/ui"))
            if (entry.path().extension() == ".ccbi")
                WriteFile(dir_.path() / "ress/ui" / entry.path().filename(), ReadFile(entry.path()));
        // The rigs the monsters' animations are checked against.
        if (const char* built = std::getenv("QUOREL_RESOURCES"))
            for (const auto& entry : fs::directory_iterator(fs::path(built) / "ress/actor"))
                if (entry.path().extension() == ".json")
                    WriteFile(dir_.path() / "ress/actor" / entry.path().filename(), ReadFile(entry.path()));
        qe::FileUtils::instance().setResourceRoot(dir_.path().string());
        return Joined(CContentCheck::CheckAll());
    }
    TempDir dir_;
    std::string src_, oldRoot_;
};

// The registry and the shipped tables agree: each range names a column its table has, and
// each column the tables' type line calls a number (or a list of them) has a range.
TEST_F(ContentRanges, EveryNumericColumnOfTheTablesHasItsRange)
{
    // Holds file and column joined by a space. The second half of the test builds its keys the
    // same way, so both places must change together.
    std::set<std::string> ranged;
    for (const CContentRanges::SRange& r : CContentRanges::Ranges()) {
        ranged.insert(std::string(r.mpFile) + " " + r.mpColumn);
        const auto& columns = CContentCheck::Columns(r.mpFile);
        const std::string header = Shipped(r.mpFile).substr(0, Shipped(r.mpFile).find('\r'));
        // Commas are put around both the header and the name so that whole names are compared.
        // Without them a range for "scale" would be satisfied by a column called "ui_scale".
        EXPECT_NE(("," + header + ",").find(std::string(",") + r.mpColumn + ","), std::string::npos)
            << r.mpFile << " has no column " << r.mpColumn;
        EXPECT_FALSE(columns.empty()) << r.mpFile;
        // Written as a comparison that must hold, so a bound that is NaN fails too.
        EXPECT_TRUE(r.mdMin <= r.mdMax) << r.mpFile << " " << r.mpColumn;
    }
    // The opposite direction: starts from the columns in the tables and asks for a range, which
    // catches a numeric column added without one.
    for (const std::string& file : CContentCheck::AllFiles()) {
        if (file == "data/shop.csv") continue; // the shop's reader holds its ranges
        const std::string text = Shipped(file);
        std::vector<std::string> lines;
        // Collects the first three lines. Stepping by two skips the CR LF, and the loop ends early
        // if a line end is not found.
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos && lines.size() < 3; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        // Must be fatal, since the third line is indexed below.
        ASSERT_EQ(lines.size(), 3u) << file;
        std::vector<std::string> names, types;
        // Uses the table reader's own splitter, so quoted fields are divided here as they are when
        // the table is loaded.
        CCSVTable::SplitFields(lines[0].data(), lines[0].size(), names);
        CCSVTable::SplitFields(lines[2].data(), lines[2].size(), types);
        // Guards the loop below, which uses one index for both lists.
        ASSERT_EQ(names.size(), types.size()) << file;
        for (size_t c = 0; c < names.size(); ++c) {
            const bool number = types[c] == "int" || types[c] == "float";
            // Lists of ids and counts; "attachment" is a list of words.
            const bool numbers = types[c] == "list" && names[c] != "attachment";
            if (!number && !numbers) continue;
            EXPECT_TRUE(ranged.count(file + " " + names[c]))
                << file << " column " << names[c] << " (" << types[c] << ") has no range";
        }
    }
}

TEST_F(ContentRanges, ANumberOutsideItsColumnsRangeIsRefusedNamingFileRowColumnAndValue)
{
    struct Case {
        const char* name;
        const char* file;
        std::string from, to;
        std::vector<std::string> mentions;
    };
    // These texts start at the line break and ID, so the edit lands in that very row. Each case
    // repeats the row with one value changed, which leaves the neighbouring columns valid.
    const std::string soldier = "\r\n1,Scrap soldier,2,1.0,0,70,200,118,450,0.5,12,0,2_4_5,";
    const std::string walker = "\r\n2,guai_xiaobing,2,60,110";
    const std::string hero = "\r\n1,Quorel,hero_quorel,1.0,60,130,0.6,500,";
    // The words nan and inf and the form 0x10 are accepted by the C library's strtod, so the tests
    // demand that they are refused all the same. The value 3e38 fits a float and is stopped by the
    // range alone. In a list the parts count from 1: in 2_100000_5 part 2 is wrong, and when two
    // parts are wrong both are named. A fly distance may be -999 though it is negative, but not
    // -5.
    const Case cases[] = {
        {"a body of width 0",
         "data/monster_property.csv",
         walker,
         "\r\n2,guai_xiaobing,2,0,110",
         {"data/monster_property.csv", "data row 2 (ID 2)", "column wide", "\"0\"", "from 1 to 1024"}},
        {"a body of width -1", "data/monster_property.csv", walker, "\r\n2,guai_xiaobing,2,-1,110", {"wide", "\"-1\""}},
        {"a body of width NaN",
         "data/monster_property.csv",
         walker,
         "\r\n2,guai_xiaobing,2,nan,110",
         {"wide", "\"nan\""}},
        {"a body height past the world",
         "data/monster_property.csv",
         walker,
         "\r\n2,guai_xiaobing,2,60,3e38",
         {"column high", "\"3e38\""}},
        {"hit points of 0",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,0,200,118,450,0.5,12,0,2_4_5,",
         {"data/monster.csv", "data row 1 (ID 1)", "column hp_max", "\"0\""}},
        {"hit points of -50",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,-50,200,118,450,0.5,12,0,2_4_5,",
         {"hp_max", "\"-50\""}},
        {"hit points of text",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,abc,200,118,450,0.5,12,0,2_4_5,",
         {"hp_max", "\"abc\""}},
        {"a monster run speed of NaN",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,70,200,118,450,nan,12,0,2_4_5,",
         {"column runspeed", "\"nan\""}},
        {"a monster run speed of inf",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,70,200,118,450,inf,12,0,2_4_5,",
         {"column runspeed", "\"inf\""}},
        {"a monster scale of 0",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,0,0,70,200,118,450,0.5,12,0,2_4_5,",
         {"column scale", "above 0"}},
        {"a shower of 100000 coins",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,70,200,118,450,0.5,12,0,2_100000_5,",
         {"column rand_coin", "\"2_100000_5\"", "part 2", "from 0 to 100"}},
        {"a shower of 2147483647 coins",
         "data/monster.csv",
         soldier,
         "\r\n1,Scrap soldier,2,1.0,0,70,200,118,450,0.5,12,0,2147483647_2147483647_5,",
         {"column rand_coin", "part 1", "part 2"}},
        {"an attack chance past 100",
         "data/monster.csv",
         ",902_905_906,40_25_25",
         ",902_905_906,40_250_25",
         {"data row 6 (ID 6)", "column skill_probability", "part 2"}},
        {"a hero speed of NaN",
         "data/player_property.csv",
         hero,
         "\r\n1,Quorel,hero_quorel,1.0,60,130,nan,500,",
         {"data/player_property.csv", "data row 1 (ID 1)", "column runspeed", "\"nan\""}},
        {"a hero speed of 0",
         "data/player_property.csv",
         hero,
         "\r\n1,Quorel,hero_quorel,1.0,60,130,0,500,",
         {"column runspeed", "above 0"}},
        {"a hero scale of inf",
         "data/player_property.csv",
         hero,
         "\r\n1,Quorel,hero_quorel,inf,60,130,0.6,500,",
         {"column scale", "\"inf\""}},
        {"hero hit points of 0",
         "data/player_property.csv",
         hero,
         "\r\n1,Quorel,hero_quorel,1.0,60,130,0.6,0,",
         {"column hp_max", "\"0\""}},
        {"no time between shots",
         "data/equip.csv",
         "\r\n201,Pulse rifle,202,201,60,3,10,shoot,qiang,0.15,",
         "\r\n201,Pulse rifle,202,201,60,3,10,shoot,qiang,0,",
         {"data/equip.csv", "ID 201", "firing_rate"}},
        {"a bullet without a body",
         "data/equip_property.csv",
         "\r\n201,CSkillShot,zidan_01,zidan_01_tuowei,24,",
         "\r\n201,CSkillShot,zidan_01,zidan_01_tuowei,1,",
         {"data/equip_property.csv", "ID 201", "hit_range_x"}},
        {"a fly distance that is neither unlimited nor a distance",
         "data/equip_property.csv",
         "\r\n201,CSkillShot,zidan_01,zidan_01_tuowei,24,24,1200,1000,",
         "\r\n201,CSkillShot,zidan_01,zidan_01_tuowei,24,24,1200,-5,",
         {"ID 201", "fly_distance", "or -999"}},
        {"a damage of NaN",
         "data/equip_lvup.csv",
         "\r\n101,1,30,300",
         "\r\n101,1,nan,300",
         {"data/equip_lvup.csv", "data row 1,", "column hit_value", "\"nan\""}},
        {"a negative time limit",
         "data/scenes_big.csv",
         "\r\n101,Outpost,0,180,",
         "\r\n101,Outpost,0,-180,",
         {"data/scenes_big.csv", "ID 101", "column time"}},
        {"a hexadecimal number",
         "data/scenes_big.csv",
         "\r\n101,Outpost,0,180,",
         "\r\n101,Outpost,0,0x10,",
         {"column time", "\"0x10\""}},
        {"a hole of scale 0", "data/guide.csv", ",1.1,", ",0,", {"data/guide.csv", "column ui_scale"}},
    };
    // Shows that the shipped values lie within their ranges, so the messages in the loop stem from
    // the edits.
    EXPECT_EQ(CheckWith("", "", ""), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string all = CheckWith(c.file, c.from, c.to);
        // Stops the test at the first case that goes unnoticed, since there is no message left to
        // search.
        ASSERT_FALSE(all.empty());
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
}

// At the bounds the numbers are taken; one step past, refused.
TEST(ContentRangesText, TheBoundsThemselvesAreTaken)
{
    // Fourteen columns in the order the rows below use. The two lines after the header are mere
    // placeholders with one field: CheckTable is called directly, without the check of field
    // counts.
    const std::string head = "ID,property_id,scale,is_boss,hp_max,area_patrol,area_atk,area_view,runspeed,atk_val,"
                             "buffid,rand_coin,default_skill,skill_probability\r\nd\r\nt\r\n";
    auto check = [&](const std::string& row) {
        CCSVTable* table = new CCSVTable();
        const std::string text = head + row + "\r\n";
        table->OpenText(text.data(), text.size());
        std::vector<std::string> out;
        const bool ok = CContentRanges::CheckTable(*table, "data/monster.csv", out);
        table->Close();
        // The return value and the list must tell the same story: true exactly when no message was
        // added.
        EXPECT_EQ(ok, out.empty());
        return Joined(out);
    };
    // Upper bounds: scale 8, hit points 10000000, patrol area 65536, run speed 10, and a coin list
    // of 100_100_100000, whose third part has a far higher limit than the first two.
    EXPECT_EQ(check("1,1,8,1,10000000,65536,0,0,10,0,1_2,100_100_100000,901_902,100_0"), "");
    // Lower bounds for scale and hit points, with upper bounds for the other two areas and the
    // attack value. The empty buffid, default_skill and skill_probability show that these lists
    // may be left out.
    EXPECT_EQ(check("1,1,0.001,0,1,0,65536,65536,0,1000000,,0_0_0,,"), "");
    // From here on a row has one value just outside what is allowed, here a scale of 8.001 against
    // the limit of 8.
    EXPECT_NE(check("1,1,8.001,1,1,0,0,0,0,0,0,0_0_0,,"), "");
    EXPECT_NE(check("1,1,1,2,1,0,0,0,0,0,0,0_0_0,,"), "");
    EXPECT_NE(check("1,1,1,0,10000001,0,0,0,0,0,0,0_0_0,,"), "");
    // Half a unit past 65536 is refused, so the value is not cut down to a whole number before it
    // is compared.
    EXPECT_NE(check("1,1,1,0,1,65536.5,0,0,0,0,0,0_0_0,,"), "");
    EXPECT_NE(check("1,1,1,0,1,0,0,0,10.01,0,0,0_0_0,,"), "");
    // The parts of buffid end at 2, since 1_2 was taken above and 3 is refused.
    EXPECT_NE(check("1,1,1,0,1,0,0,0,0,0,3,0_0_0,,"), "");
    EXPECT_NE(check("1,1,1,0,1,0,0,0,0,0,0,0_101_0,,"), "");
    // Every part is within its range, but there are four of them where rand_coin takes three.
    EXPECT_NE(check("1,1,1,0,1,0,0,0,0,0,0,0_0_0_0,,"), "");
    EXPECT_NE(check("1,1,1,0,1,0,0,0,0,0,0,0_0_0,0,"), "") << "a weapon id starts at 1";
    EXPECT_NE(check("1,1,1,0, 1,0,0,0,0,0,0,0_0_0,,"), "") << "no blanks around a number";
    EXPECT_NE(check("1,1,1,0,1.5,0,0,0,0,0,0,0_0_0,,"), "") << "hit points are whole";
}

} // namespace

namespace {

// The files a running level reads by name: sound as shipped; a dialog that lost what the
// game binds, or an effect past the particle bound, is named.
TEST(ContentAssets, TheShippedFilesPassAndABrokenDialogOrEffectIsNamed)
{
    const std::string res = Env("QUOREL_RESOURCES");
    if (res.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    std::string error;
    // The platform is installed before the checks because they load layouts and effects through
    // the engine; if that fails, the test stops with the reason.
    ASSERT_TRUE(qe::Backend::installPlatform(error)) << error;
    qe::FileUtils& fu = qe::FileUtils::instance();
    const std::string oldRoot = fu.resourceRoot();
    fu.setResourceRoot(res);
    // Layout documents are cached, so any that an earlier test loaded are dropped before the
    // shipped ones are checked.
    qe::LayoutReader::purgeDocumentCache();
    EXPECT_EQ(Joined(CContentAssets::Check()), "");

    TempDir dir;
    std::string victory = ReadFile(fs::path(res) / "ress/ui/victory.ccbi");
    const size_t at = victory.find("\"doNextTask\"");
    ASSERT_NE(at, std::string::npos);
    // The 12 is the length of the name with both quotes. The new name is a valid string, so the
    // layout still parses and lacks just the selector that is looked for.
    victory.replace(at, 12, "\"doNextStep\"");
    WriteFile(dir.path() / "ress/ui/victory.ccbi", victory);
    std::string trail = ReadFile(fs::path(res) / "ress/effect/zidan_01_tuowei.plist");
    // Relies on the first integer 11 in the file being maxParticles; the message expected below,
    // with 2001 in it, confirms that. One above the limit of 2000 is the smallest value to be
    // refused.
    const size_t count = trail.find("<integer>11</integer>");
    ASSERT_NE(count, std::string::npos);
    trail.replace(count, 21, "<integer>2001</integer>");
    WriteFile(dir.path() / "ress/effect/zidan_01_tuowei.plist", trail);
    // The root stays on the shipped resources while this folder is searched as well, so it needs
    // to hold nothing but the two changed files.
    fu.setSearchPaths({dir.path().string() + "/"});
    // The first check has already loaded victory.ccbi under the same name. Without this purge the
    // second could be given that cached document and miss the change.
    qe::LayoutReader::purgeDocumentCache();
    const std::string all = Joined(CContentAssets::Check());
    EXPECT_NE(all.find("ress/ui/victory.ccbi: no button with the selector \"doNextTask\""), std::string::npos) << all;
    // The effect is reported through the table cell that names it, so the message leads from ID
    // 201 and its trail_res column to the file at fault.
    EXPECT_NE(all.find("data/equip_property.csv: data row 4 (ID 201), column trail_res: "
                       "ress/effect/zidan_01_tuowei.plist: maxParticles 2001 is more than the 2000"),
              std::string::npos)
        << all;
    // Search paths, root and cache are all shared by the process. The cache is cleared last, so
    // the edited dialog is not handed to a later test.
    fu.setSearchPaths({});
    fu.setResourceRoot(oldRoot);
    qe::LayoutReader::purgeDocumentCache();
}

} // namespace
