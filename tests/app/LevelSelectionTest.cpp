// Taking over the Login reply and selecting a level, on small fixture tables.
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <string>

#include "../data/DataTestEnv.h"
#include "GameInfo.h"
#include "engine/base/FileUtils.h"

namespace {

using datatest::TempDir;
using datatest::WriteScrambled;

// A header, two lines for people, then rows; CR LF line ends as shipped tables have.
std::string Table(const std::string& header, const std::vector<std::string>& rows)
{
    // The two lines under the header hold one field each, however many columns the header has.
    // Each line, the last row included, ends in CR LF.
    std::string text = header + "\r\ndesc\r\ntype\r\n";
    for (const auto& r : rows) text += r + "\r\n";
    return text;
}

// Writes a small set of scrambled tables into a temporary folder and makes it the resource root
// before each test. mInfo is constructed before SetUp runs, so the tables can only be read by the
// calls a test makes.
class LevelSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto root = mDir.path();
        // The level rows differ on purpose: 102 has two sections in the next table, 101 and 103
        // have one, and 104 has none, which makes it a known level that cannot be played.
        WriteScrambled(root / "data/scenes_big.csv",
                       Table("ID,name,type,time,number,prize_gem", {"101,a,0,180,10,1_2_3", "102,b,1,240.5,1,1_2_3",
                                                                    "103,c,0,60,5,1_2_3", "104,d,0,60,5,1_2_3"}));
        WriteScrambled(root / "data/scenes_small.csv", Table("ID,scenes_ccbi,scenes_tmx,map_timeline,back_sound",
                                                             {"101,s101,m101,t1,bgm1", "102,s102a,m102a,ta,bgm2",
                                                              "102,s102b,m102b,tb,bgm2", "103,s103,m103,t3,bgm3"}));
        WriteScrambled(root / "data/equip.csv",
                       Table("ID,max_lv,icon,group", {"3,5,gun3,201", "7,8,gun7,202", "9,2,gun9,203"}));
        WriteScrambled(root / "data/item.csv", Table("ID,max_lv,icon", {"1,3,kit", "2,1,life"}));
        // The resource root belongs to a shared instance, so it outlives the test; each SetUp
        // points it at its own folder again.
        qe::FileUtils::instance().setResourceRoot(root.string());
    }
    TempDir mDir;
    CGameInfo mInfo;
};

TEST_F(LevelSelection, SectionsComeFromTheLevelsRowsInFileOrder)
{
    // Non-zero counters first, so that the zeros below prove a reset and not just untouched
    // defaults.
    mInfo.mnKillCount = 4;
    mInfo.mnGatherCoins = 9;
    mInfo.InitSceneInfo(102);
    EXPECT_EQ(mInfo.mnSceneId, 102);
    EXPECT_EQ(mInfo.mnSceneType, 1);
    EXPECT_FLOAT_EQ(mInfo.mfTimeLimit, 240.5f);
    EXPECT_FLOAT_EQ(mInfo.mfTimeLeft, 240.5f);
    // The target comes from the "number" column, which is 1 for level 102 and 10 for level 101.
    EXPECT_EQ(mInfo.mnKillTarget, 1);
    EXPECT_EQ(mInfo.mnKillCount, 0);
    EXPECT_EQ(mInfo.mnGatherCoins, 0);
    ASSERT_EQ(mInfo.mvSceneInfo.size(), 2u);
    // Table names are bare: "s102a" gets the scene folder and the .ccbi ending, the map and the
    // music get theirs, and the timeline name stays as written.
    EXPECT_EQ(mInfo.mvSceneInfo[0].mstrCcbi, "ress/scene/s102a.ccbi");
    EXPECT_EQ(mInfo.mvSceneInfo[0].mstrTmx, "ress/scene/m102a.tmx");
    EXPECT_EQ(mInfo.mvSceneInfo[0].mstrTimeline, "ta");
    EXPECT_EQ(mInfo.mvSceneInfo[0].mstrMusic, "ress/sound/bgm2.mp3");
    EXPECT_EQ(mInfo.mvSceneInfo[1].mstrCcbi, "ress/scene/s102b.ccbi");
}

TEST_F(LevelSelection, SelectingNoLevelKeepsTheCountersAndSections)
{
    mInfo.InitSceneInfo(101);
    mInfo.mnKillCount = 3;
    // Only there to be seen turning null. It does not point at a real node, so code that followed
    // it instead of clearing it would break here.
    mInfo.mpGuideLayer = reinterpret_cast<qe::Node*>(&mInfo); // any non-null value
    // Id 1 has no row in either scene table, yet it is taken as the current id, unlike 555 in the
    // next test. The single section and the kill count of level 101 stay.
    mInfo.InitSceneInfo(1);
    EXPECT_EQ(mInfo.mnSceneId, 1);
    EXPECT_EQ(mInfo.mnKillCount, 3);
    EXPECT_EQ(mInfo.mvSceneInfo.size(), 1u);
    EXPECT_EQ(mInfo.mpGuideLayer, nullptr);
}

TEST_F(LevelSelection, ALevelTheTablesCannotPlayChangesNothing)
{
    ASSERT_TRUE(mInfo.InitSceneInfo(101));
    // Each value is moved away from what selecting a level would set, for example 30 seconds left
    // instead of 180, so a partial reset cannot go unnoticed.
    mInfo.mnKillCount = 4;
    mInfo.mnGatherCoins = 9;
    mInfo.mnHeroDeaths = 2;
    mInfo.mfTimeLeft = 30.f;
    const int target = mInfo.mnKillTarget, type = mInfo.mnSceneType;
    const float limit = mInfo.mfTimeLimit;
    EXPECT_FALSE(mInfo.InitSceneInfo(555)) << "no row in scenes_big";
    // The row of 104 is found before its missing sections are, so this catches its time of 60 or
    // target of 5 being stored too early.
    EXPECT_FALSE(mInfo.InitSceneInfo(104)) << "a row but no sections";
    EXPECT_EQ(mInfo.mnSceneId, 101);
    EXPECT_EQ(mInfo.mvSceneInfo.size(), 1u);
    EXPECT_EQ(mInfo.mnKillCount, 4);
    EXPECT_EQ(mInfo.mnGatherCoins, 9);
    EXPECT_EQ(mInfo.mnHeroDeaths, 2);
    EXPECT_EQ(mInfo.mnKillTarget, target);
    EXPECT_EQ(mInfo.mnSceneType, type);
    EXPECT_EQ(mInfo.mfTimeLimit, limit);
    EXPECT_EQ(mInfo.mfTimeLeft, 30.f);
}

// The parser's result is not looked at, so the texts passed in must be valid JSON.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

TEST_F(LevelSelection, LoginReplyFillsTheAccountFirstRecordWinning)
{
    // Holds two weapons with table id 7, an item 99 that item.csv lacks, and two star records for
    // level 101.
    mInfo.InitHeroInfo(Parse(R"({"b_result":true,"n_user_id":4,"n_csv_id":1,"n_hp_max":500,"n_money":70,
        "n_gem":8,"n_scene_id":103,"n_equip_num":3,"v_equip_data":[
        {"n_equip_id":11,"n_csv_id":7,"n_level":2,"n_slot_no":0,"b_fitted":1,"n_bullet_num":30},
        {"n_equip_id":12,"n_csv_id":3,"n_level":1,"n_slot_no":1,"b_fitted":0,"n_bullet_num":5},
        {"n_equip_id":13,"n_csv_id":7,"n_level":4,"n_slot_no":2,"b_fitted":1,"n_bullet_num":1}],
        "n_item_num":2,"v_item_data":[{"n_item_id":21,"n_csv_id":2,"n_level":1,"n_num":3},
        {"n_item_id":22,"n_csv_id":99,"n_level":1,"n_num":1}],
        "n_star_recnum":2,"v_star_data":[{"n_scene_id":101,"n_star_num":3},{"n_scene_id":101,"n_star_num":1}]})"));
    const SUserInfo& u = mInfo.mUserInfo;
    EXPECT_EQ(u.mnUserId, 4);
    EXPECT_EQ(u.mnMoney, 70);
    EXPECT_EQ(u.mnGem, 8);
    EXPECT_EQ(u.mnSceneId, 103);
    // Three weapon records but two entries: the map is keyed by the table id (n_csv_id), not by
    // the record id.
    ASSERT_EQ(u.mmEquips.size(), 2u);
    const SItemInfo& gun7 = u.mmEquips.at(7);
    EXPECT_EQ(gun7.mnRecId, 11) << "the first record of a table id stays";
    EXPECT_TRUE(gun7.mbFitted);
    // One field serves both kinds: for a weapon it holds n_bullet_num, for an item n_num.
    EXPECT_EQ(gun7.mnCount, 30);
    EXPECT_EQ(gun7.mnRecNo, 2);
    // Maximum level, group and icon are not in the reply; they come from the equip.csv row with ID
    // 7.
    EXPECT_EQ(gun7.mnMaxLevel, 8);
    EXPECT_EQ(gun7.mnGroup, 202);
    EXPECT_EQ(gun7.mstrIcon, "ress/ui/icon/gun7.png");
    EXPECT_FALSE(u.mmEquips.at(3).mbFitted);
    // An item without a table row is still kept as an entry; it only goes without its table
    // properties.
    ASSERT_EQ(u.mmItems.size(), 2u);
    EXPECT_EQ(u.mmItems.at(2).mnCount, 3);
    EXPECT_EQ(u.mmItems.at(2).mstrIcon, "ress/ui/icon/life.png");
    EXPECT_EQ(u.mmItems.at(99).mstrIcon, "") << "a row the table lacks gets no properties";
    EXPECT_EQ(u.mmItems.at(99).mnMaxLevel, 1);
    // The second record for level 101, with 1 star, does not overwrite the first.
    EXPECT_EQ(u.mmStars.at(101), 3);
}

TEST_F(LevelSelection, NullListsLeaveTheAccountEmpty)
{
    mInfo.InitHeroInfo(Parse(R"({"b_result":true,"n_equip_num":0,"v_equip_data":null,"n_item_num":0,
        "v_item_data":null,"n_star_recnum":0,"v_star_data":null})"));
    EXPECT_TRUE(mInfo.mUserInfo.mmEquips.empty());
    EXPECT_TRUE(mInfo.mUserInfo.mmItems.empty());
    EXPECT_TRUE(mInfo.mUserInfo.mmStars.empty());
}

// Replies the server never makes: each is refused as a whole, nothing throws, and the
// account keeps what the last good reply gave it.
TEST_F(LevelSelection, ALoginReplyThatDoesNotFitIsRefusedAndChangesNothing)
{
    // The account that each refused reply below must leave alone. It has no bullet count and no
    // items or stars, so absent fields alone do not cause a refusal.
    ASSERT_TRUE(mInfo.InitHeroInfo(Parse(R"({"n_user_id":4,"n_money":70,"n_equip_num":1,
        "v_equip_data":[{"n_equip_id":11,"n_csv_id":7,"n_level":2,"n_slot_no":0,"b_fitted":1}]})")));
    // Each reply has a single fault, so a refusal can be traced to it. 1e12, for instance, is well
    // formed but exceeds the 32-bit int maximum of 2147483647.
    struct Case {
        const char* what;
        const char* reply;
    } cases[] = {
        {"coins beyond int", R"({"n_money":1e12})"},
        {"coins as text", R"({"n_money":"70"})"},
        {"coins negative", R"({"n_money":-5})"},
        {"coins with a fraction", R"({"n_money":2.5})"},
        {"progress as a flag", R"({"n_scene_id":true})"},
        {"more weapons counted than listed", R"({"n_equip_num":2,"v_equip_data":[{"n_csv_id":3}]})"},
        {"weapons as an object", R"({"n_equip_num":1,"v_equip_data":{"n_csv_id":3}})"},
        {"a weapon that is a number", R"({"n_equip_num":1,"v_equip_data":[3]})"},
        {"fitted as text", R"({"n_equip_num":1,"v_equip_data":[{"n_csv_id":3,"b_fitted":"yes"}]})"},
        {"slot out of range", R"({"n_equip_num":1,"v_equip_data":[{"n_csv_id":3,"n_slot_no":5}]})"},
        {"level 0", R"({"n_item_num":1,"v_item_data":[{"n_csv_id":1,"n_level":0}]})"},
        {"four stars", R"({"n_star_recnum":1,"v_star_data":[{"n_scene_id":101,"n_star_num":4}]})"},
        {"a negative count", R"({"n_item_num":-1})"},
        {"not an object", R"([1,2])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that a call that throws, and so never assigns it, also fails the check
        // for refusal.
        bool taken = true;
        EXPECT_NO_THROW(taken = mInfo.InitHeroInfo(Parse(c.reply)));
        EXPECT_FALSE(taken);
        EXPECT_EQ(mInfo.mUserInfo.mnUserId, 4);
        EXPECT_EQ(mInfo.mUserInfo.mnMoney, 70);
        ASSERT_EQ(mInfo.mUserInfo.mmEquips.size(), 1u);
        // Some bad replies carry weapon 3; finding only weapon 7 at level 2 shows that no list was
        // half taken over.
        EXPECT_EQ(mInfo.mUserInfo.mmEquips.at(7).mnLevel, 2);
    }
    // A whole number written as a real fits; an absent list reads as empty.
    ASSERT_TRUE(mInfo.InitHeroInfo(Parse(R"({"n_money":80.0,"n_equip_num":0})")));
    // 80.0 is taken as 80, while 2.5 above is refused: the value has to be whole, not its
    // spelling.
    EXPECT_EQ(mInfo.mUserInfo.mnMoney, 80);
    // A good reply replaces the weapons rather than adding to them, so weapon 7 from the first
    // reply is gone.
    EXPECT_TRUE(mInfo.mUserInfo.mmEquips.empty());
}

} // namespace
