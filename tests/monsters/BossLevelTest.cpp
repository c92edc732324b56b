// The kill count of a boss level in the running level 101: only the boss counts, and the
// level is won four seconds after it falls.
#include "../level/LevelFixture.h"

#include "Monster.h"
#include "SpawnInfo.h"
#include "engine/ui/LabelBMFont.h"

namespace {

// Runs a started level as a boss level with a target of one kill and checks how it is won. The
// test overwrites the shared game info after the start, spawns an ordinary monster and a boss, and
// kills them in that order. It then steps frames to bracket the moment the level_end trace
// appears.
class BossLevel : public LevelFixture {
protected:
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
};

TEST_F(BossLevel, OnlyTheBossCountsAndTheLevelEndsFourSecondsAfterIt)
{
    std::string error;
    qe::FileUtils::instance().setSearchPaths({});
    Start();
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(level->GetBuildError().empty()) << level->GetBuildError();
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->mpKillLabel, nullptr);
    // Enough hit points that the hero outlasts the 278 frames stepped here, so his death cannot
    // end the level first.
    mpHero->mfHp = mpHero->mfHpMax = 1e9f;
    g_pGameinfo->mnSceneType = 1;
    g_pGameinfo->mnKillTarget = 1;
    g_pGameinfo->mnKillCount = 0;
    g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 100.f;
    // The fields above were written directly, so the label is refreshed by hand.
    hud->UpdateKills();
    frames(2);

    SpawnInfo ordinary, boss;
    ASSERT_TRUE(CMonster::Preprocess(1, &ordinary, error)) << error;
    ASSERT_TRUE(CMonster::Preprocess(6, &boss, error)) << error;
    ordinary.mPos = mpHero->GetPos() + qe::Vec2(2000.f, 200.f);
    boss.mPos = mpHero->GetPos() + qe::Vec2(2600.f, 300.f);
    level->SpawnMonster(&ordinary);
    // Read right after its own spawn, since back() gives the boss once that is added.
    CActionPlayer* first = level->GetMonsters().back();
    level->SpawnMonster(&boss);
    CActionPlayer* big = level->GetMonsters().back();
    ASSERT_TRUE(big->IsBoss());
    ASSERT_FALSE(first->IsBoss());

    first->BeAttack(1e8f, 0, 0);
    EXPECT_EQ(g_pGameinfo->mnKillCount, 0);
    EXPECT_EQ(hud->mpKillLabel->getString(), "0/1") << "an ordinary monster does not count here";
    EXPECT_FLOAT_EQ(level->mfEndDelay, 0.f);
    frames(30);

    big->BeAttack(1e8f, 0, 0);
    // No frame runs between the blow and this check, so the kill must be counted inside BeAttack.
    EXPECT_EQ(g_pGameinfo->mnKillCount, 1);
    EXPECT_EQ(hud->mpKillLabel->getString(), "1/1");
    EXPECT_FLOAT_EQ(level->mfEndDelay, 5.f);
    // At 60 frames a second, 234 frames fall just short of four seconds; the next 12 make 246 and
    // pass it.
    frames(234); // 3.9 s
    EXPECT_TRUE(traced("level_end").empty()) << "not yet";
    const float clock = g_pGameinfo->mfTimeLeft;
    frames(12); // 4.1 s
    const auto ends = traced("level_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0]["win"].asBool());
    EXPECT_FLOAT_EQ(g_pGameinfo->mfTimeLeft, clock) << "the clock stood still meanwhile";
}

} // namespace
