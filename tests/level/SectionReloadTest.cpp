// A section rebuilt in place from its edited files, as --watch does while a designer saves.
#include "LevelFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ActionPlayer.h"
#include "FSM_Died.h"
#include "SectionWatch.h"
#include "engine/base/FileWatch.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParallaxNode.h"
#include "engine/skeleton/SkeletonNode.h"

namespace fs = std::filesystem;

namespace {

// A flat section 4000 x 1280: the hero starts at (200, 200) above the ground at y 80.
struct SMap {
    // Tiles are 32 pixels, so 125 of them make the 4000 of groundLength. The two are set
    // separately: a shorter map needs both changed, as the case with 15 tiles does, giving 480
    // pixels of map and 450 of ground.
    int widthTiles = 125;
    int groundLength = 4000;
    std::vector<int> monsters{3200}; // soldiers (monster 1) at these x
    std::string extra;               // more objects for the Box group
    std::string speedType = "1/1/1";
    std::string monsterId = "1";

    // In the file y runs down from the top, in the game it runs up. The Born box spans y 1040 to
    // 1120 with its middle at 1080, and 1280 - 1080 gives the start's 200; the ground line at 1200
    // becomes 80 the same way.
    std::string Text() const
    {
        std::ostringstream t;
        t << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<map version=\"1.10\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" << widthTiles
          << "\" height=\"40\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\" nextobjectid=\"90\">\n"
          << " <objectgroup id=\"1\" name=\"layerspeed\">\n"
          << "  <object id=\"1\" name=\"1\" type=\"0.2/1/0\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>\n"
          << "  <object id=\"2\" name=\"3\" type=\"" << speedType << "\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>\n"
          << " </objectgroup>\n"
          << " <objectgroup id=\"2\" name=\"Born\">\n"
          << "  <object id=\"3\" x=\"180\" y=\"1040\" width=\"40\" height=\"80\"/>\n"
          << " </objectgroup>\n"
          << " <objectgroup id=\"3\" name=\"Box\">\n"
          << "  <object id=\"4\" name=\"ground\" x=\"0\" y=\"1200\"><polyline points=\"0,0 " << groundLength
          << ",0\"/></object>\n"
          << extra << " </objectgroup>\n"
          << " <objectgroup id=\"4\" name=\"Monster\">\n";
        // Monster ids count up from 10, past the fixed objects 1 to 4. Text put in extra has to
        // pick ids outside both runs, as the wall with id 40 does.
        int id = 10;
        for (int x : monsters)
            t << "  <object id=\"" << id++ << "\" name=\"" << monsterId << "\" type=\"0\" x=\"" << x
              << "\" y=\"1100\" width=\"40\" height=\"80\"/>\n";
        t << " </objectgroup>\n</map>\n";
        return t.str();
    }
};

// Plays a level on private copies of a map and a layout, so a test can overwrite either file while
// the section runs. A rebuild keeps the layer, so mpLevel stays good across it; the monsters and
// the physics world are replaced and have to be asked for again.
class SectionReload : public LevelFixture {
protected:
    void SetUp() override
    {
        std::string error;
        LevelFixture::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it is
        // asked about here before more is built on it.
        if (HasFatalFailure() || IsSkipped()) return;
        edits_ = dir_ / "edits";
        fs::create_directories(edits_ / "ress" / "scene");
        map_ = (edits_ / "ress" / "scene" / "reload.tmx").string();
        Write(map_, SMap().Text());
        layout_ = (edits_ / "ress" / "scene" / "reload.ccbi").string();
        fs::copy_file(mFixtures + "ress/scene/section.ccbi", layout_);
        // With this folder on the search path the name ress/scene/reload.tmx leads to the file at
        // map_, so what a test writes there is what the next rebuild reads.
        qe::FileUtils::instance().addSearchPath(edits_.string() + "/");
        Select({"reload"});
        // The layout is pointed at the copy as well; a test that edits layout_ would otherwise
        // change a file the section does not use.
        g_pGameinfo->mvSceneInfo[0].mstrCcbi = "ress/scene/reload.ccbi";
        mpHero = CHeroNew::create(1, error);
        ASSERT_NE(mpHero, nullptr);
        mpHero->mfHp = mpHero->mfHpMax = 500.f;
        g_pGameinfo->mUserInfo.mpHero = mpHero;
        g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 100.f;
        director_->runWithScene(CGameScene::create());
        frames(30);
        mpLevel = g_pGameinfo->mpGameLayer;
        ASSERT_NE(mpLevel, nullptr);
        ASSERT_TRUE(mpLevel->GetBuildError().empty()) << mpLevel->GetBuildError();
        ASSERT_EQ(mpLevel->GetHero(), mpHero);
    }
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before the caller rebuilds or polls. Binary mode keeps the bytes as given, and trunc drops
    // the former text, which may have been longer.
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The hero brought to stand at x on the ground.
    qe::Vec2 StandAt(float x)
    {
        // The hero is set down just above the ground line at 80 and given 20 frames to settle.
        // Tests compare with the position returned, not with the one asked for.
        mpHero->SetPos({x, 90.f});
        frames(20);
        return mpHero->GetPos();
    }
    // Positions are rounded and sorted so that a test can compare them with plain numbers,
    // whatever order the layer holds its monsters in. They are centres: a monster written at x
    // 1500 with width 40 is found at 1520.
    std::vector<float> MonsterXs() const
    {
        std::vector<float> xs;
        for (CActionPlayer* m : mpLevel->GetMonsters()) xs.push_back(std::round(m->GetPos().x));
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    bool Rebuild(std::string& error) { return CSectionWatch::Rebuild(*mpLevel, "ress/scene/reload.tmx", error); }

    fs::path edits_;
    std::string map_, layout_;
    CGameLayer* mpLevel = nullptr;
};

TEST_F(SectionReload, TheEditedMapIsBuiltAgainAroundTheHeroAndTheRunningCounters)
{
    const qe::Vec2 stood = StandAt(600.f);
    g_pGameinfo->mnKillCount = 2;
    g_pGameinfo->mnGatherCoins = 35;
    const float timeLeft = g_pGameinfo->mfTimeLeft;
    // Shows that the clock has already run, so finding the same time after the rebuild means it
    // was kept and not set back to the limit of 100.
    ASSERT_LT(timeLeft, 100.f);
    // The address is kept for comparison alone; nothing is read through it after the rebuild.
    b2World* before = mpLevel->GetWorld();
    ASSERT_EQ(MonsterXs().size(), 1u);

    SMap edited;
    edited.monsters = {1500, 3200};
    Write(map_, edited.Text());
    std::string error;
    ASSERT_TRUE(Rebuild(error)) << error;

    EXPECT_EQ(g_pGameinfo->mpGameLayer, mpLevel) << "the same level layer plays on";
    EXPECT_NE(mpLevel->GetWorld(), before) << "the bodies are built again";
    EXPECT_EQ(MonsterXs(), (std::vector<float>{1520.f, 3220.f})) << "the monsters are the new file's";
    ASSERT_EQ(mpLevel->GetHero(), mpHero);
    EXPECT_FLOAT_EQ(mpHero->GetPos().x, stood.x);
    EXPECT_FLOAT_EQ(mpHero->GetPos().y, stood.y);
    // Exact equality holds because no frame runs between reading the clock and this check. The
    // kill and coin counts were likewise set by hand above to values a fresh level would not have.
    EXPECT_EQ(g_pGameinfo->mfTimeLeft, timeLeft);
    EXPECT_EQ(g_pGameinfo->mnKillCount, 2);
    EXPECT_EQ(g_pGameinfo->mnGatherCoins, 35);

    auto reloads = traced("level_reload");
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0]["file"].asString(), "ress/scene/reload.tmx");
    EXPECT_EQ(reloads[0]["hero"].asString(), "kept");
    EXPECT_EQ(reloads[0]["monsters"].asInt(), 2);
    EXPECT_EQ(traced("monster_spawn").size(), 3u) << "one at the start, two in the rebuilt section";

    // The level goes on: the clock runs and the hero stands on the new ground.
    frames(60);
    // Sixty frames are one second of play, so the clock must have lost about 1.
    EXPECT_NEAR(g_pGameinfo->mfTimeLeft, timeLeft - 1.f, 0.05f);
    EXPECT_NEAR(mpHero->GetPos().y, stood.y, 1.f);
    EXPECT_TRUE(mpHero->IsLiving());
}

// Rebuilds under a hero standing at x 600. The wall covers x 560 to 660 and, turned upward, y 80
// to 280, so it fills the hero's place; the short map ends at 15 * 32 = 480, before the hero. In
// both cases the start point is the fallback.
TEST_F(SectionReload, TheHeroGoesToTheStartWhenItsPlaceIsGone)
{
    struct Case {
        const char* what;
        SMap map;
        const char* hero;
    } cases[] = {
        {"open ground where it stood", SMap{}, "kept"},
        {"a wall built over it",
         SMap{125, 4000, {3200}, "  <object id=\"40\" x=\"560\" y=\"1000\" width=\"100\" height=\"200\"/>\n"}, "start"},
        {"the map cut short before it", SMap{15, 450, {}, ""}, "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated for each case, since the one before may have left the hero at the start point.
        StandAt(600.f);
        Write(map_, c.map.Text());
        std::string error;
        ASSERT_TRUE(Rebuild(error)) << error;
        const qe::Vec2 at = mpHero->GetPos();
        if (std::string(c.hero) == "start") {
            EXPECT_EQ(at, mpLevel->GetStartPoint());
        } else {
            EXPECT_NEAR(at.x, 600.f, 0.5f);
        }
        // The last record is the one to read: each round adds two, this rebuild and the one that
        // restores the plain map below.
        EXPECT_EQ(traced("level_reload").back()["hero"].asString(), c.hero);
        // Puts the ground back before the next case; after the cut map there would be none at x
        // 600 to stand on.
        Write(map_, SMap().Text());
        ASSERT_TRUE(Rebuild(error)) << error;
    }
}

TEST_F(SectionReload, AnEditThatDoesNotReadIsRefusedAndTheSectionPlaysOn)
{
    const std::string whole = SMap().Text();
    SMap badSpeed;
    badSpeed.speedType = "1/1";
    SMap badMonster;
    badMonster.monsterId = "9999";
    struct Case {
        const char* what;
        std::string text;
        const char* names; // in the message besides the file
    } cases[] = {
        {"cut short while written", whole.substr(0, whole.size() / 2), ""},
        {"a layer speed of two parts", badSpeed.Text(), "layerspeed"},
        {"a monster the tables lack", badMonster.Text(), "9999"},
    };
    const qe::Vec2 stood = StandAt(700.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round, so that a failure is reported against the case that caused it.
        // The refused text stays in the file until the next case overwrites it, which does not
        // disturb the running section.
        b2World* world = mpLevel->GetWorld();
        const std::vector<float> monsters = MonsterXs();
        Write(map_, c.text);
        std::string error;
        EXPECT_FALSE(Rebuild(error));
        EXPECT_NE(error.find("reload.tmx"), std::string::npos) << error;
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
        EXPECT_EQ(mpLevel->GetWorld(), world) << "the running section was kept";
        EXPECT_EQ(MonsterXs(), monsters);
        EXPECT_EQ(mpLevel->GetHero(), mpHero);
        auto faults = traced("level_reload_error");
        ASSERT_FALSE(faults.empty());
        EXPECT_EQ(faults.back()["message"].asString(), error);
        // The refused section has to keep simulating, not just keep its objects: after ten more
        // frames the hero still stands where it stood.
        frames(10);
        EXPECT_NEAR(mpHero->GetPos().x, stood.x, 1.f);
    }
    EXPECT_TRUE(traced("level_reload").empty());
}

// Rebuilds while the pause is on. The new monsters did not exist when PauseGame ran, so the
// rebuild itself has to hold them, and ResumeGame later has to release them along with the hero.
TEST_F(SectionReload, APausedLevelStaysPausedWithItsNewMonstersHeld)
{
    mpLevel->PauseGame(false);
    const float timeLeft = g_pGameinfo->mfTimeLeft;
    SMap edited;
    edited.monsters = {1200};
    Write(map_, edited.Text());
    std::string error;
    ASSERT_TRUE(Rebuild(error)) << error;
    EXPECT_TRUE(mpLevel->mbPaused);
    // With Tick unscheduled the level's clock cannot move, which is why the time is compared
    // exactly after 30 frames further down.
    EXPECT_FALSE(mpLevel->isScheduled(qe::scheduleFn(&CGameLayer::Tick)));
    ASSERT_EQ(mpLevel->GetMonsters().size(), 1u);
    CActionPlayer* monster = mpLevel->GetMonsters()[0];
    ASSERT_NE(monster->mpSkeleton, nullptr);
    EXPECT_TRUE(monster->mpSkeleton->isPaused()) << "a new monster must not move behind the pause";
    ASSERT_NE(mpHero->mpSkeleton, nullptr);
    EXPECT_TRUE(mpHero->mpSkeleton->isPaused()) << "nor the hero, attached again after them";
    frames(30);
    EXPECT_EQ(g_pGameinfo->mfTimeLeft, timeLeft);
    mpLevel->ResumeGame();
    EXPECT_FALSE(monster->mpSkeleton->isPaused());
    EXPECT_FALSE(mpHero->mpSkeleton->isPaused());
    frames(30);
    EXPECT_LT(g_pGameinfo->mfTimeLeft, timeLeft);
}

// The watch itself, looked at step by step instead of by its thread.
class SectionWatchFrames : public SectionReload {
protected:
    // Polling finds a changed file and Frame acts on it, so the reload records can be read as soon
    // as this returns. A save that Frame has to put off stays pending, and a later Frame without a
    // poll takes it up.
    void Saved(CSectionWatch& watch)
    {
        watch.GetFileWatch().poll();
        watch.GetFileWatch().poll();
        watch.Frame();
    }
    // The notice hangs on the layer's parent, not on the layer, and its text is the strip's first
    // child. Without a strip, or when that child is no label, the result is empty text.
    std::string Notice() const
    {
        qe::Node* strip = mpLevel->getParent()->getChildByTag(CSectionWatch::kNoticeTag);
        if (!strip || strip->getChildren().empty()) return "";
        auto* label = dynamic_cast<qe::Label*>(strip->getChildren().front());
        return label ? label->getString() : "";
    }
};

TEST_F(SectionWatchFrames, ASaveRebuildsABrokenSaveIsNoticedAndAnEndedLevelWaits)
{
    CSectionWatch watch("", 0);
    // The first Frame comes before any edit, and the watch knows its files after it; the saves
    // below are changes against that state.
    watch.Frame();
    ASSERT_EQ(watch.GetWatchedFiles().size(), 2u) << "the map and the layout";
    EXPECT_EQ(watch.GetWatchedFiles()[0], map_);
    EXPECT_EQ(watch.GetWatchedFiles()[1], layout_);
    Saved(watch);
    EXPECT_TRUE(traced("level_reload").empty()) << "nothing was saved";

    SMap edited;
    edited.monsters = {900};
    Write(map_, edited.Text());
    Saved(watch);
    ASSERT_EQ(traced("level_reload").size(), 1u);
    EXPECT_EQ(MonsterXs(), std::vector<float>{920.f});
    EXPECT_NE(Notice().find("reload.tmx"), std::string::npos) << Notice();

    Write(map_, "<map");
    Saved(watch);
    EXPECT_EQ(traced("level_reload").size(), 1u);
    ASSERT_EQ(traced("level_reload_error").size(), 1u);
    EXPECT_EQ(Notice(), traced("level_reload_error")[0]["message"].asString());
    EXPECT_EQ(MonsterXs(), std::vector<float>{920.f});

    // Over (a result dialog up): the save waits for the level to run again.
    mpLevel->mbEnded = true;
    Write(map_, SMap().Text());
    Saved(watch);
    EXPECT_EQ(traced("level_reload").size(), 1u);
    mpLevel->mbEnded = false;
    // Frame alone, without a poll: the save made while the level was over must have been
    // remembered.
    watch.Frame();
    EXPECT_EQ(traced("level_reload").size(), 2u);
    EXPECT_EQ(MonsterXs(), std::vector<float>{3220.f});

    // A save while the hero falls waits for its death, the failure dialog and the revival.
    CFSM_Died(mpHero, 0, mpHero->GetPos()).Attach();
    ASSERT_FALSE(mpHero->IsLiving());
    edited.monsters = {1800};
    Write(map_, edited.Text());
    Saved(watch);
    // Frame is called after each frame of the fall, so a rebuild that did not wait would show as a
    // third record below. The limit of 600 frames, ten seconds, ends the loop if the death never
    // finishes.
    for (int i = 0; i < 600 && !mpLevel->mbEnded; ++i) {
        frames(1);
        watch.Frame();
    }
    ASSERT_TRUE(mpLevel->mbEnded) << "the death played out";
    EXPECT_EQ(traced("level_reload").size(), 2u);
    EXPECT_EQ(traced("hero_died").size(), 1u);
    mpLevel->RevivalPlayer();
    watch.Frame();
    EXPECT_EQ(traced("level_reload").size(), 3u);
    EXPECT_EQ(MonsterXs(), std::vector<float>{1820.f});
    EXPECT_TRUE(mpHero->IsLiving());
}

TEST_F(SectionWatchFrames, ASectionBeingLeftIsNotBuiltAgain)
{
    // The selection is widened while the first section already runs, so NextSection has a second
    // one to go to.
    Select({"reload", "reload"});
    g_pGameinfo->mvSceneInfo[0].mstrCcbi = g_pGameinfo->mvSceneInfo[1].mstrCcbi = "ress/scene/reload.ccbi";
    CSectionWatch watch("", 0);
    watch.Frame();
    mpLevel->NextSection(); // the portal: the fade to the next section begins
    SMap edited;
    edited.monsters = {1700};
    Write(map_, edited.Text());
    Saved(watch);
    for (int i = 0; i < 5; ++i) {
        frames(1);
        watch.Frame();
    }
    EXPECT_TRUE(traced("level_reload").empty()) << "the section left behind was built again";
    EXPECT_TRUE(traced("level_reload_error").empty());
}

TEST_F(SectionWatchFrames, ALayoutSaveIsBuiltAgainAndABrokenOneIsRefusedByName)
{
    CSectionWatch watch("", 0);
    watch.Frame();
    ASSERT_EQ(mpLevel->mpParallaxNode->getChildrenCount(), 3u);
    std::ifstream in(layout_);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The exact text of one layer's entry in the layout. It is found before the file is damaged,
    // and its place stays valid because substr leaves the string as it was.
    const std::string farColour = "\"tag\": 1, \"size\": [4000, 1280], \"color\": [40, 60, 90]";
    const size_t at = text.find(farColour);
    ASSERT_NE(at, std::string::npos) << "the fixture layout changed";

    Write(layout_, text.substr(0, 40));
    Saved(watch);
    auto faults = traced("level_reload_error");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0]["file"].asString(), "ress/scene/reload.ccbi");
    EXPECT_NE(faults[0]["message"].asString().find("reload.ccbi"), std::string::npos)
        << faults[0]["message"].asString();
    EXPECT_EQ(mpLevel->mpParallaxNode->getChildrenCount(), 3u) << "the running section's layers stay";

    Write(layout_, text.replace(at, farColour.size(), "\"tag\": 1, \"size\": [4000, 1280], \"color\": [200, 10, 10]"));
    Saved(watch);
    auto reloads = traced("level_reload");
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0]["file"].asString(), "ress/scene/reload.ccbi");
    ASSERT_EQ(mpLevel->mpParallaxNode->getChildrenCount(), 3u);
    const qe::Color3B far = mpLevel->mpParallaxNode->getChildByTag(1)->getColor();
    // The channels are compared as ints, so a mismatch prints as numbers.
    EXPECT_EQ((std::vector<int>{far.r, far.g, far.b}), (std::vector<int>{200, 10, 10})) << "the new layout's colour";
    EXPECT_EQ(mpLevel->GetHero(), mpHero);
}

TEST_F(SectionWatchFrames, ASaveInTheContentFolderIsCopiedOverTheResourceAndBuilt)
{
    const fs::path content = dir_ / "content";
    fs::create_directories(content / "ress" / "scene");
    const std::string source = (content / "ress" / "scene" / "reload.tmx").string();
    // The source starts out equal to the resource copy, so the first Frame has no difference to
    // act on.
    Write(source, SMap().Text());
    CSectionWatch watch(content.string(), 0);
    watch.Frame();
    EXPECT_EQ(watch.GetWatchedFiles().size(), 3u) << "the map's copy and source, the layout's copy";

    SMap edited;
    edited.monsters = {2000};
    Write(source, edited.Text());
    Saved(watch);
    std::ifstream copy(map_);
    // The copy is itself a watched file, so writing it changes something the watch looks at. It
    // must match the source exactly and, as the last check shows, must not set off another
    // rebuild.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), edited.Text());
    ASSERT_EQ(traced("level_reload").size(), 1u);
    EXPECT_EQ(MonsterXs(), std::vector<float>{2020.f});
    // The copy written is no second save.
    Saved(watch);
    EXPECT_EQ(traced("level_reload").size(), 1u);
}

} // namespace
