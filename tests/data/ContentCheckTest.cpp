/*
 * Tests that sound content tables pass and that a fault is reported with the place or value it
 * concerns. The simpler tests hand table text straight to CContentCheck::CheckText; others put
 * files in a folder, point the resource root of qe::FileUtils at it and then call Check or
 * CheckAll. The CrossTableRules fixture builds such a folder from the source tables with one text
 * replaced, so rules spanning several tables run on otherwise complete data. Messages are joined
 * into one string and searched for expected fragments. The resource root is process-wide, so tests
 * that redirect it to a temporary folder put the old value back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <json/value.h>

#include "ContentCheck.h"
#include "DataTestEnv.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"

using namespace datatest;

namespace {

// Ends every message with a newline, so a fragment without one cannot match across two messages.
// An empty list gives an empty string, which lets a test compare the result with "" to demand that
// nothing was reported.
std::string Joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    return all;
}

// Needs the built resource folder and is skipped without it. The root must be set before CheckAll,
// which reads its files from there.
TEST(ContentCheck, ShippedContentPasses)
{
    std::string res = Env("QUOREL_RESOURCES");
    if (res.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    qe::FileUtils::instance().setResourceRoot(res);
    auto messages = CContentCheck::CheckAll();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
    // Pins the number of tables, so adding one means changing this 14 and also the 13 in
    // MissingFilesAndSubsets, which is the same count less one.
    EXPECT_EQ(CContentCheck::AllFiles().size(), 14u);
}

// One broken table text and the fragments its report must contain. The fragments are looked up
// separately, so their order and the wording between them may change freely.
struct FaultCase {
    const char* name;
    std::string text;
    std::vector<std::string> mentions;
};

TEST(ContentCheck, FaultsAreNamedByFileRowAndColumn)
{
    const std::string head = "ID,des\r\nid,tip\r\nint,text\r\n";
    const FaultCase cases[] = {
        {"missing column", "ID,text\r\nd,d\r\nt,t\r\n1,a\r\n", {"data/help.csv", "column \"des\"", "missing"}},
        {"short row", head + "1,a\r\n2\r\n3,c\r\n", {"data/help.csv", "row 2", "line 5", "column \"des\"", "1 fields"}},
        {"long row", head + "1,a,b\r\n", {"data/help.csv", "row 1", "line 4", "3 fields", "\"des\""}},
        {"blank row", head + "1,a\r\n\r\n2,b\r\n", {"data/help.csv", "row 2", "0 fields", "column \"ID\""}},
        {"rows after a blank LF line", head + "1,a\r\n\n2,b\r\n3\r\n", {"row 3", "line 7"}},
        {"no data rows", head, {"data/help.csv", "no data rows"}},
        {"no table", "ID,des\r\n", {"data/help.csv", "no table"}},
        {"LF line ends", "ID,des\nid,tip\nint,text\n1,a\n", {"data/help.csv", "line 1", "CR LF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string all = Joined(CContentCheck::CheckText("data/help.csv", c.text));
        // A fatal failure here leaves the test at once, so later cases do not run; the trace above
        // tells which case stopped it. The fragment checks below are not fatal and report every
        // missing one.
        ASSERT_FALSE(all.empty());
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
    // The quoted comma belongs to the field, so this row has two fields. Split at that comma it
    // would have three and be refused like the long row above.
    EXPECT_TRUE(CContentCheck::CheckText("data/help.csv", head + "1,\"a, b\"\r\n").empty());
}

TEST(ContentCheck, InventoryColumnsOfEveryTable)
{
    // Every table the game reads has its inventory; spot-check columns readers rely on.
    for (const auto& file : CContentCheck::AllFiles()) EXPECT_FALSE(CContentCheck::Columns(file).empty()) << file;
    const auto& equip = CContentCheck::Columns("data/equip.csv");
    for (const char* col : {"ID", "default_cart_num", "attachment_desc", "firing_rate"})
        EXPECT_NE(std::find(equip.begin(), equip.end(), col), equip.end()) << col;
    // Has the ID and property_id columns but not the rest of the inventory. The report must name
    // the absent icon and must not name property_id, which shows that present columns are left out
    // of it.
    std::string text = "ID,property_id\r\nd,d\r\nt,t\r\n1,2\r\n";
    std::string all = Joined(CContentCheck::CheckText("data/equip.csv", text));
    EXPECT_NE(all.find("column \"icon\""), std::string::npos) << all;
    EXPECT_EQ(all.find("column \"property_id\""), std::string::npos) << all;
}

TEST(ContentCheck, MissingFilesAndSubsets)
{
    // The folder starts without any table, so whatever is written below is the whole content that
    // the checks can find.
    TempDir dir;
    WriteScrambled(dir.path() / "data" / "help.csv", "ID,des\r\nd,d\r\nt,t\r\n1,tip\r\n");
    auto& fu = qe::FileUtils::instance();
    // Kept for the last line of the test; otherwise later tests in the same process would go on
    // reading from this folder.
    std::string oldRoot = fu.resourceRoot();
    fu.setResourceRoot(dir.path().string());

    // Passes although the other tables are absent from the folder, so Check must look at the named
    // files and not at the full list.
    EXPECT_TRUE(CContentCheck::Check({"data/help.csv"}).empty());
    auto all = CContentCheck::CheckAll();
    // Of the 14 tables help.csv alone exists, which leaves 13 messages. The exact count also shows
    // that rules comparing tables add no further messages when the tables they need are absent.
    EXPECT_EQ(all.size(), 13u) << Joined(all);
    EXPECT_NE(Joined(all).find("data/equip.csv: file is missing"), std::string::npos) << Joined(all);
    EXPECT_EQ(Joined(all).find("data/help.csv"), std::string::npos);

    // The check unscrambles: a plain (unscrambled) file is not a table.
    WriteFile(dir.path() / "data" / "help.csv", "ID,des\r\nd,d\r\nt,t\r\n1,tip\r\n");
    // The text is the same as the one accepted above; the difference is that WriteFile stores it
    // as it is while WriteScrambled does not.
    EXPECT_FALSE(CContentCheck::Check({"data/help.csv"}).empty());
    fu.setResourceRoot(oldRoot);
}

// Works on text alone, so it needs no resource folder. Besides the shape of the table it covers
// rules for the offers: numbers 0 to 6 must each occur once, gem has a small set of values and
// amount must be above zero.
TEST(ContentCheck, TheShopsOffersAreCheckedAsTheShopReadsThem)
{
    const std::string head = "ID,gem,amount\r\nn,g,a\r\nint,int,int\r\n";
    // A full set of seven offers, 0 to 6. Cases that append to it start from a sound table, so the
    // appended line is the cause of the report and is data row 8.
    const std::string sound = "0,1,50\r\n1,1,120\r\n2,0,2000\r\n3,0,8000\r\n4,0,5000\r\n5,0,12000\r\n6,0,30000\r\n";
    EXPECT_TRUE(CContentCheck::CheckText("data/shop.csv", head + sound).empty());
    // Both ways of breaking the set are tried: leaving out the last row loses offer 6, and a
    // second row with ID 3 repeats an offer. A gem value of 2 and an amount of 0 are the nearest
    // wrong values to the 0 and 1 and the positive amounts of the sound table.
    const FaultCase cases[] = {
        {"an offer left out",
         head + "0,1,50\r\n1,1,120\r\n2,0,2000\r\n3,0,8000\r\n4,0,5000\r\n5,0,12000\r\n",
         {"data/shop.csv", "offer 6", "missing"}},
        {"an offer twice", head + sound + "3,0,10\r\n", {"data/shop.csv", "offer 3", "twice"}},
        {"an offer number past 6", head + sound + "7,0,10\r\n", {"data/shop.csv", "row 8", "0 to 6"}},
        {"neither gems nor coins", head + "0,2,50\r\n", {"data/shop.csv", "row 1", "gem must be 0"}},
        {"nothing to sell", head + "0,1,0\r\n", {"data/shop.csv", "row 1", "amount must be a positive number"}},
        {"no amount column", "ID,gem\r\nn,g\r\nint,int\r\n0,1\r\n", {"data/shop.csv", "column \"amount\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string all = Joined(CContentCheck::CheckText("data/shop.csv", c.text));
        ASSERT_FALSE(all.empty());
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
}

TEST(ContentCheck, ExtraRulesRunOnSoundTables)
{
    // Counts calls of the rule, so the test can tell a rule that ran and found nothing from a rule
    // that did not run.
    int runs = 0;
    CContentCheck::AddRule("data/rule_probe.csv",
                           [&runs](const CCSVTable& t, const std::string& file, std::vector<std::string>& out) {
                               ++runs;
                               // Rows are numbered from 1, so the loop includes mnRowCount itself
                               // and r can go into the message unchanged.
                               for (int r = 1; r <= t.mnRowCount; ++r)
                                   if (std::string(t.CellText(r, t.ColumnIndex("v"))).empty())
                                       out.push_back(file + ": row " + std::to_string(r) + ": column \"v\" is empty");
                           });
    const std::string head = "ID,v\r\nd,d\r\nt,t\r\n";
    EXPECT_TRUE(CContentCheck::CheckText("data/rule_probe.csv", head + "1,x\r\n").empty());
    // The row "2," still has two fields, the second one empty. It therefore passes the check of
    // field counts and reaches the rule, which is the second run and yields exactly one message.
    auto found = CContentCheck::CheckText("data/rule_probe.csv", head + "1,x\r\n2,\r\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "data/rule_probe.csv: row 2: column \"v\" is empty");
    // A table that is already broken does not reach the rules.
    CContentCheck::CheckText("data/rule_probe.csv", head + "1\r\n");
    // The row "1" has one field for two columns, so the table is refused first and the count stays
    // at 2.
    EXPECT_EQ(runs, 2);
    CContentCheck::CheckText("data/other.csv", head + "1,\r\n");
    // The rule belongs to the file name it was added under. The same kind of empty cell under
    // another name does not call it, so the count is still 2.
    EXPECT_EQ(runs, 2);
}

} // namespace

namespace {

// The shipped tables, plain, with one text replaced in one of them, written scrambled into
// a resource folder of their own.
class CrossTableRules : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, but GoogleTest still calls TearDown. An
    // empty src_ therefore also serves as the sign that oldRoot_ was not filled in.
    void SetUp() override
    {
        src_ = Env("QUOREL_SOURCE");
        if (src_.empty()) GTEST_SKIP() << "QUOREL_SOURCE not set";
        oldRoot_ = qe::FileUtils::instance().resourceRoot();
    }
    void TearDown() override
    {
        // Without this guard a skipped test would set the root to the empty oldRoot_.
        if (!src_.empty()) qe::FileUtils::instance().setResourceRoot(oldRoot_);
    }
    // Checks every table with `from` replaced by `to` in `file` (which must hold `from`).
    std::string CheckWith(const std::string& file, const std::string& from, const std::string& to)
    {
        // Every table is read afresh from the source folder and overwrites the copy of the
        // previous call, so edits do not pile up from case to case.
        for (const auto& name : CContentCheck::AllFiles()) {
            std::string text = ReadFile(fs::path(src_) / "content" / name);
            // An empty file name matches no table, so CheckWith("", "", "") checks the tables as
            // they stand, as does a case that edits nothing but a rig.
            if (name == file) {
                // Finds the first occurrence and no other. A replaced text therefore has to carry
                // enough of its row to be met first in the right place, which is why many start
                // with the line break and the ID.
                size_t at = text.find(from);
                EXPECT_NE(at, std::string::npos) << from << " not in " << file;
                // The expectation above does not stop the function, and replacing at npos would
                // throw std::out_of_range. An ASSERT cannot be used here because it needs a
                // function that returns void.
                if (at != std::string::npos) text.replace(at, from.size(), to);
            }
            WriteScrambled(dir_.path() / name, text);
        }
        // The guide table's rule reads the bubble layouts it names.
        for (const auto& entry : fs::directory_iterator(fs::path(src_) / "content/ress/ui"))
            if (entry.path().extension() == ".ccbi")
                WriteFile(dir_.path() / "ress/ui" / entry.path().filename(), ReadFile(entry.path()));
        // The monsters' rule reads the rigs the art build wrote, each changed by rigEdit_.
        const fs::path actors = fs::path(Env("QUOREL_RESOURCES")) / "ress/actor";
        // Records the missing path first, since the directory iterator below throws when the
        // folder does not exist.
        EXPECT_TRUE(fs::is_directory(actors)) << actors;
        for (const auto& entry : fs::directory_iterator(actors)) {
            if (entry.path().extension() != ".json") continue;
            std::string text = ReadFile(entry.path());
            // Empty unless a test sets it, in which case the rigs are copied byte for byte. With
            // an edit, a rig is parsed, and it is written anew only if the edit reports a change.
            if (rigEdit_) {
                Json::Value rig;
                std::string error;
                EXPECT_TRUE(qe::parseJson(text, rig, error)) << entry.path() << ": " << error;
                if (rigEdit_(entry.path().stem().string(), rig)) text = qe::writeJsonCompact(rig);
            }
            WriteFile(dir_.path() / "ress/actor" / entry.path().filename(), text);
        }
        // Done last, when tables, layouts and rigs are in place, because CheckAll reads them
        // through this root.
        qe::FileUtils::instance().setResourceRoot(dir_.path().string());
        return Joined(CContentCheck::CheckAll());
    }
    // One folder serves all calls of CheckWith within a test; GoogleTest makes a new fixture
    // object, and so a new folder, for the next test.
    TempDir dir_;
    std::string src_, oldRoot_;
    // Changes the rig of a model before it is written; true when it changed it.
    std::function<bool(const std::string& model, Json::Value& rig)> rigEdit_;
};

// A monster plays the animations of the states its body kind enters and of its skills' attacks;
// a rig without one is refused, naming the monster, the state or skill, and the animation.
TEST_F(CrossTableRules, AMonsterWhoseRigLacksAnAnimationIsNamed)
{
    struct Case {
        const char* name;
        const char* model;     // whose rig loses `animation`, or null
        const char* animation; // "*" makes the rig no JSON at all
        const char* file;      // a table with `from` replaced by `to`, or ""
        std::string from, to;
        std::vector<std::string> mentions; // empty: nothing is refused
    };
    // The fault may lie in another file than the one reported. Misspelling the animation of skill
    // 905 in equip.csv is reported for monster 6 in monster.csv, because that monster uses the
    // skill. The animation name is joined with the pose: attack and qiang make attack_qiang. The
    // last case removes the turret's move animation and expects silence, since a turret does not
    // enter the move state.
    const Case cases[] = {
        {"a misspelt skill animation",
         nullptr,
         nullptr,
         "data/equip.csv",
         "Boss missiles,100,905,0,0,0,attack_2,",
         "Boss missiles,100,905,0,0,0,atack_2,",
         {"data/monster.csv", "ID 6", "default_skill", "monster 6 (Iron warden)", "skill 905 (Boss missiles)",
          "\"atack_2\"", "ress/actor/boss_jixie.json"}},
        {"a pose suffix the rig lacks",
         nullptr,
         nullptr,
         "data/equip.csv",
         "Drone blaster,100,904,0,0,0,attack,,",
         "Drone blaster,100,904,0,0,0,attack,qiang,",
         {"monster 5 (Hover drone)", "skill 904", "\"attack_qiang\"", "ress/actor/guai_feiji.json"}},
        {"a flyer without its move", "guai_feiji", "move", "", "", "", {"monster 5", "move state", "\"move\""}},
        {"a walker without its flinch",
         "guai_xiaobing",
         "yingzhi",
         "",
         "",
         "",
         {"monster 1 (Scrap soldier)", "monster 2", "monster 3", "hit state", "\"yingzhi\""}},
        {"a boss without its second death", "boss_jixie", "death2", "", "", "", {"monster 6", "death state", "death2"}},
        {"a skill's attack gone from the rig", "guai_paotai", "attack", "", "", "", {"monster 4", "skill 903"}},
        {"a rig that is no JSON", "guai_paotai", "*", "", "", "", {"monster 4", "guai_paotai.json", "cannot be read"}},
        {"a turret never moves", "guai_paotai", "move", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, so a rig edit does not carry over into the next one.
        rigEdit_ = [&c](const std::string& model, Json::Value& rig) {
            // The null test must come first, because comparing a std::string with a null pointer
            // is undefined.
            if (!c.model || model != c.model) return false;
            // For "*" the whole rig becomes a lone string value with no animations in it.
            // Otherwise the animation must have been there to remove; without that failure the
            // turret case could pass merely because the rig never had the animation.
            if (std::string(c.animation) == "*")
                rig = Json::Value("not a rig");
            else if (Json::Value gone; !rig["animations"].removeMember(std::string(c.animation), &gone))
                ADD_FAILURE() << model << " has no " << c.animation;
            return true;
        };
        const std::string all = CheckWith(c.file, c.from, c.to);
        // A case without fragments demands complete silence; the loop below would have nothing to
        // test for it.
        if (c.mentions.empty()) {
            EXPECT_EQ(all, "");
        }
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
}

TEST_F(CrossTableRules, ABrokenReferenceIsNamed)
{
    struct Case {
        const char* name;
        const char* file;
        // An empty replacement deletes a row, as for the missing upgrade levels. The text then
        // starts with its line break, so removing it leaves no blank line, which would be a fault
        // of its own.
        std::string from, to;
        std::vector<std::string> mentions;
    };
    // Some examples of the rules: putting a row of weapon 102 before "101,5" splits the rows of
    // weapon 101, which must be adjacent. The phases 60_30 may not become 30_60, since the numbers
    // must fall, nor may the first be 100. For the phases 65_30 the chances 25_20_15/20_20_20 are
    // two groups parted by a slash, with one chance for each of the three skills 902, 905 and 906
    // in each group.
    const Case cases[] = {
        {"no gift weapon", "data/equip.csv", "\r\n14,", "\r\n15,", {"data/equip.csv", "gift weapon 14"}},
        {"gift weapon is a blade",
         "data/equip.csv",
         "\r\n14,Sunburst carbine,202,",
         "\r\n14,Sunburst carbine,201,",
         {"data/equip.csv", "gift weapon 14", "group"}},
        {"unknown property row",
         "data/equip.csv",
         "\r\n203,Twin repeater,202,203,",
         "\r\n203,Twin repeater,202,777,",
         {"data/equip.csv", "ID 203", "property_id", "777"}},
        {"upgrade level missing", "data/equip_lvup.csv", "\r\n201,3,27,1200", "", {"data/equip.csv", "ID 201", "lv 3"}},
        {"upgrade rows apart",
         "data/equip_lvup.csv",
         "\r\n101,5,60,0",
         "\r\n102,1,45,300\r\n101,5,60,0",
         {"data/equip.csv", "ID 101", "follow each other"}},
        {"unlock level unknown",
         "data/equip.csv",
         "wuqi_204,1,180,201,",
         "wuqi_204,1,180,299,",
         {"data/equip.csv", "ID 204", "unlock_scene", "299"}},
        {"a tint that is no colour",
         "data/monster.csv",
         ",e8a070\r\n",
         ",e8a07\r\n",
         {"data/monster.csv", "ID 1", "column tint", "\"e8a07\"", "RRGGBB"}},
        {"first hero row",
         "data/player_property.csv",
         "\r\n1,Quorel,",
         "\r\n2,Quorel,",
         {"data/player_property.csv", "ID 1"}},
        {"unknown default weapon",
         "data/player_property.csv",
         ",101_201,",
         ",101_208,",
         {"data/player_property.csv", "default_equip", "208"}},
        {"first default weapon not a blade",
         "data/player_property.csv",
         ",101_201,",
         ",201_101,",
         {"data/player_property.csv", "default_equip", "201", "group 201"}},
        {"unknown default item",
         "data/player_property.csv",
         ",1_2_3",
         ",1_2_4",
         {"data/player_property.csv", "default_item", "4"}},
        {"item upgrade level missing", "data/item_lvup.csv", "\r\n2,5,440,0", "", {"data/item.csv", "ID 2", "lv 5"}},
        {"unknown item class", "data/item.csv", ",CBigBomb,", ",CBigBoom,", {"data/item.csv", "ID 2", "CBigBoom"}},
        {"a third item for the HUD",
         "data/item.csv",
         ",CIncLife,5,daoju_3,0,",
         ",CIncLife,5,daoju_3,1,",
         {"data/item.csv", "usein_game", "data rows 1 (ID 1), 2 (ID 2), 3 (ID 3)"}},
        {"unknown skill class",
         "data/equip_property.csv",
         "\r\n203,CSkillND1,",
         "\r\n203,CSkillNd1,",
         {"data/equip_property.csv", "ID 203", "CSkillNd1"}},
        {"shot without bullet",
         "data/equip_property.csv",
         "\r\n201,CSkillShot,zidan_01,",
         "\r\n201,CSkillShot,,",
         {"data/equip_property.csv", "ID 201", "bullet_res"}},
        {"unknown monster model",
         "data/monster.csv",
         "\r\n5,Hover drone,3,",
         "\r\n5,Hover drone,99,",
         {"data/monster.csv", "ID 5", "property_id", "99"}},
        {"unknown monster skill",
         "data/monster.csv",
         ",902_905_906,40_25_25",
         ",902_999_906,40_25_25",
         {"data/monster.csv", "ID 6", "default_skill", "999"}},
        {"chance without skill",
         "data/monster.csv",
         ",902_905_906,40_25_25",
         ",902_905,40_25_25",
         {"data/monster.csv", "ID 6", "skill_probability"}},
        {"coin range reversed", "data/monster.csv", ",2_4_5,", ",4_2_5,", {"data/monster.csv", "ID 1", "rand_coin"}},
        {"coin count not a number", "data/monster.csv", ",2_4_5,", ",a_4_5,", {"data/monster.csv", "ID 1", "a_4_5"}},
        {"coin value missing", "data/monster.csv", ",2_4_5,", ",2_4,", {"data/monster.csv", "ID 1", "rand_coin"}},
        {"attack phases that do not fall",
         "data/monster.csv",
         ",60_30,30_30_30_0/",
         ",30_60,30_30_30_0/",
         {"data/monster.csv", "ID 14", "phase_hp", "each below the one before"}},
        {"a phase at 100 %",
         "data/monster.csv",
         ",65_30,25_20_15/",
         ",100_30,25_20_15/",
         {"data/monster.csv", "ID 15", "phase_hp"}},
        {"a phase without its chances",
         "data/monster.csv",
         ",65_30,25_20_15/20_20_20",
         ",65_30,25_20_15",
         {"data/monster.csv", "ID 15", "phase_probability", "1 groups of chances for the 2 phases"}},
        {"a phase with more chances than skills",
         "data/monster.csv",
         ",25_20_15/20_20_20",
         ",25_20_15/20_20_20_10",
         {"data/monster.csv", "ID 15", "phase 2 has 4 chances for 3 skills"}},
        {"a phase's chances that are no numbers",
         "data/monster.csv",
         ",25_20_15/20_20_20",
         ",25_20_15/20_x_20",
         {"data/monster.csv", "ID 15", "phase 2 \"20_x_20\""}},
        {"a charge on a standing monster",
         "data/monster.csv",
         ",908,55,",
         ",907,55,",
         {"data/monster.csv", "ID 9", "weapon 907", "CSkillDash"}},
        {"a volley of no shots",
         "data/equip_property.csv",
         ",tell_volley,5,50",
         ",tell_volley,0,50",
         {"data/equip_property.csv", "ID 908", "shot_count"}},
        {"a charge that goes nowhere",
         "data/equip_property.csv",
         ",100,70,720,380,",
         ",100,70,0,380,",
         {"data/equip_property.csv", "ID 907", "fly_speed"}},
        {"a wave that runs nowhere",
         "data/equip_property.csv",
         ",60,34,640,420,",
         ",60,34,640,0,",
         {"data/equip_property.csv", "ID 911", "fly_distance"}},
        {"unknown body type",
         "data/monster_property.csv",
         "\r\n3,guai_feiji,1,",
         "\r\n3,guai_feiji,7,",
         {"data/monster_property.csv", "ID 3", "bodytype", "7"}},
        {"level without sections",
         "data/scenes_small.csv",
         "\r\n104,scene_104_1,scene_104_1,run,beijing_1\r\n104,scene_104_2,scene_104_2,run,beijing_1",
         "",
         {"data/scenes_big.csv", "ID 104", "data/scenes_small.csv"}},
        {"sections apart",
         "data/scenes_small.csv",
         "\r\n102,scene_102_2,scene_102_2,run,beijing_1",
         "\r\n103,x,x,run,beijing_1\r\n102,scene_102_2,scene_102_2,run,beijing_1",
         {"data/scenes_big.csv", "ID 102", "follow each other"}},
    };
    // The unedited tables must be silent first. Otherwise a message already present could satisfy
    // a case below, whatever its edit did.
    EXPECT_EQ(CheckWith("", "", ""), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string all = CheckWith(c.file, c.from, c.to);
        ASSERT_FALSE(all.empty());
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
}

// Values the server writes into the store must pass its constraints, or every request that
// writes them fails (a negative "default_money" refuses every new Login).
TEST_F(CrossTableRules, ValuesTheStoreWouldRefuseAreNamed)
{
    struct Case {
        const char* name;
        const char* file;
        std::string from, to;
        std::vector<std::string> mentions;
    };
    // The neighbouring values in a text pick the column: in ",500,1000,101_201," the 1000 is
    // default_money. Six default weapons exceed the 5 slots, and 25 magazines exceed the limit of
    // 10 that follows them. The value 2000000000 still fits a signed 32-bit integer, but three
    // magazines of it make 6000000000, which does not.
    const Case cases[] = {
        {"negative coins of a new player",
         "data/player_property.csv",
         ",500,1000,101_201,",
         ",500,-1000,101_201,",
         {"data/player_property.csv", "ID 1", "default_money", "-1000"}},
        {"coins that are no number",
         "data/player_property.csv",
         ",500,1000,101_201,",
         ",500,lots,101_201,",
         {"data/player_property.csv", "default_money", "lots"}},
        {"more default weapons than slots",
         "data/player_property.csv",
         ",101_201,",
         ",101_201_202_203_204_301,",
         {"data/player_property.csv", "default_equip", "5 slots"}},
        {"negative item count", "data/item.csv", ",200,0,3,1", ",200,0,-3,1", {"data/item.csv", "ID 1", "default_num"}},
        {"negative item limit",
         "data/item.csv",
         ",daoju_1,1,10,",
         ",daoju_1,1,-10,",
         {"data/item.csv", "ID 1", "max_cartridge"}},
        {"negative magazine size",
         "data/equip.csv",
         "\r\n201,Pulse rifle,202,201,60,3,10,",
         "\r\n201,Pulse rifle,202,201,-60,3,10,",
         {"data/equip.csv", "ID 201", "cartridge_bullets"}},
        {"more magazines than the limit",
         "data/equip.csv",
         "\r\n201,Pulse rifle,202,201,60,3,10,",
         "\r\n201,Pulse rifle,202,201,60,25,10,",
         {"data/equip.csv", "ID 201", "max_cartridge"}},
        {"bullets past the store's integer",
         "data/equip.csv",
         "\r\n201,Pulse rifle,202,201,60,3,10,",
         "\r\n201,Pulse rifle,202,201,2000000000,3,10,",
         {"data/equip.csv", "ID 201", "bullets"}},
        // The prize rule, once registered from the server's source file.
        {"two prizes for three stars",
         "data/scenes_big.csv",
         "\r\n101,Outpost,0,180,10,1_2_3",
         "\r\n101,Outpost,0,180,10,1_2",
         {"data/scenes_big.csv", "ID 101", "prize_gem", "three gem prizes"}},
        {"a prize that is no number",
         "data/scenes_big.csv",
         "\r\n101,Outpost,0,180,10,1_2_3",
         "\r\n101,Outpost,0,180,10,1_-2_3",
         {"data/scenes_big.csv", "ID 101", "prize_gem"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes through CheckAll like the other cross-table cases, so these limits are tested on
        // whole tables and not on loose values.
        std::string all = CheckWith(c.file, c.from, c.to);
        ASSERT_FALSE(all.empty());
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
}

} // namespace
