// Level 101 played by a scripted hero through the requests the move and jump pads make:
// through the first section's portal into the second with the same HUD, then the clock.
#include "LevelFixture.h"

#include "FSM_Base.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "GameScene.h"
#include "HeroNew.h"
#include "UIGameLayer.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"

namespace {

// The state hash at the end of the scripted run below, with seed 11. Play changed on
// purpose? Update it, and say so in the commit.
constexpr const char* kPinnedHash = "7f62f5324aec7d03";

class LevelPlay : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({});
        Start();
    }
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
    // A fresh run: the seed, level 101 selected, a new hero, the first section entered.
    void Start()
    {
        qe::Random::seed(11);
        CGameLayer::mdAccumulator = 0.0;
        CGameLayer::ResetCamera();
        g_pGameinfo->InitSceneInfo(101);
        ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 2u);
        mpHero = CHeroNew::create(1);
        ASSERT_NE(mpHero, nullptr);
        mpHero->retain();
        mpHero->mfHp = mpHero->mfHpMax = 500.f;
        g_pGameinfo->mUserInfo.mpHero = mpHero;
        director_->runWithScene(CGameScene::create());
        frames(1);
    }
    void Stop()
    {
        director_->reset();
        CUIGameLayer::Detach(true);
        if (mpHero) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            if (mpHero->mpLayer) mpHero->Detach();
            mpHero->release();
            mpHero = nullptr;
        }
    }
    // Holds the move pad to the right and taps jump over the pit, for n frames or until
    // the level layer changes.
    int RunRight(int n)
    {
        CGameLayer* start = g_pGameinfo->mpGameLayer;
        int i = 0;
        for (; i < n && g_pGameinfo->mpGameLayer == start; ++i) {
            if (start && mpHero->mpLayer == start && mpHero->IsLiving()) {
                if (!mpHero->mbMoveHeld || mpHero->GetDir() < 0.f) {
                    mpHero->SetDir(1.f);
                    CFSM_Move(mpHero).Attach();
                }
                const float x = mpHero->GetPos().x;
                // Over the pit: a jump from its edge, the air jump on the way down.
                if (mpHero->mnJumpPhase == 0 && x > 1540.f && x < 1600.f) CFSM_Jump(mpHero).Attach();
                if (mpHero->mnJumpPhase == 1 && x > 1540.f && x < 1700.f && mpHero->mpBody &&
                    mpHero->mpBody->GetLinearVelocity().y < 0.f)
                    CFSM_Jump(mpHero).Attach();
            }
            if (start) mfViewX = start->getPositionX();
            frames(1);
        }
        return i;
    }
    // The whole script: section 1 run through, section 2 entered, the clock cut to 3 s
    // and left to run out. The level_end event of the run.
    Json::Value PlayToTheEnd()
    {
        RunRight(1500);
        frames(120);
        g_pGameinfo->mfTimeLeft = 3.f;
        RunRight(400);
        frames(400);
        auto ends = traced("level_end");
        return ends.empty() ? Json::Value() : ends.back();
    }
    CHeroNew* mpHero = nullptr;
    float mfViewX = 0.f; // the level layer's x (the camera) before the last frame run
};

TEST_F(LevelPlay, TheHeroRunsThroughThePortalIntoTheNextSectionWithTheSameHud)
{
    CGameLayer* first = g_pGameinfo->mpGameLayer;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->GetBuildError().empty()) << first->GetBuildError();
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(mpHero->mpLayer, first);
    EXPECT_NEAR(mpHero->GetPos().x, first->GetStartPoint().x, 1.f);

    const int ran = RunRight(1500);
    const float viewAtPortal = mfViewX;
    EXPECT_TRUE(traced("hero_died").empty()) << "cleared the pit";
    ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 1u) << "through the portal after " << ran << " frames";
    frames(120);
    CGameLayer* second = g_pGameinfo->mpGameLayer;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, hud) << "the same HUD object";
    EXPECT_EQ(hud->getParent(), director_->getRunningScene());
    EXPECT_EQ(mpHero->mpLayer, second);
    EXPECT_NEAR(mpHero->GetPos().x, second->GetStartPoint().x, 1.f);
    auto starts = traced("level_start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0]["section"].asInt(), 1);
    EXPECT_EQ(starts[1]["section"].asInt(), 2);

    EXPECT_LT(viewAtPortal, -1500.f) << "the camera followed the hero to the portal";
}

TEST_F(LevelPlay, TheClockRunsOutAndTheSameScriptEndsWithTheSameHash)
{
    const Json::Value end = PlayToTheEnd();
    ASSERT_TRUE(end.isObject()) << "the level ended";
    EXPECT_FALSE(end["win"].asBool()) << "out of time";
    EXPECT_EQ(traced("hero_died").size(), 1u);
    const std::string hash = end["hash"].asString();
    EXPECT_EQ(hash.size(), 16u);

    Stop();
    Start();
    const Json::Value again = PlayToTheEnd();
    ASSERT_TRUE(again.isObject());
    EXPECT_EQ(again["hash"].asString(), hash) << "same seed, same script, same game";
    EXPECT_EQ(hash, kPinnedHash);
}

} // namespace
