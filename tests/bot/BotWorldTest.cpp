// The bot's jumps in thought against the hero's real ones: on a section with a 150 px pit
// and a 320 px wall (tests/bot/fixtures), where the bot says a jump comes down is where the
// hero comes down, and a fall or a wall it foresees is what happens.
#include "../level/LevelFixture.h"

#include <cmath>

#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "bot/BotWorld.h"

namespace {

class BotJumps : public LevelFixture {
protected:
    void SetUp() override
    {
        std::string error;
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().addSearchPath(std::string(std::getenv("QUOREL_SOURCE")) + "/tests/bot/fixtures/");
        Select({"bot_pit"});
        qe::Random::seed(11);
        mpHero = CHeroNew::create(1, error);
        ASSERT_NE(mpHero, nullptr);
        mpHero->mfHp = mpHero->mfHpMax = 500.f;
        g_pGameinfo->mUserInfo.mpHero = mpHero;
        director_->runWithScene(CGameScene::create());
        frames(2);
        ASSERT_NE(g_pGameinfo->mpGameLayer, nullptr);
    }
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
    // Puts the hero at `x` on the ground, running the way `dir` says (still when 0).
    void StandAt(float x, float dir)
    {
        mpHero->SetPos(qe::Vec2(x, 161.f));
        mpHero->mpBody->SetLinearVelocity(b2Vec2(0.f, 0.f));
        frames(20);
        if (dir != 0.f) {
            mpHero->SetDir(dir);
            CFSM_Move(mpHero).Attach();
            frames(3);
        }
    }
    SBotHero Look()
    {
        SBotHero hero;
        EXPECT_TRUE(CBotWorld(g_pGameinfo->mpGameLayer).ReadHero(hero));
        return hero;
    }
    // The jump as the bot would press it: now, and again `second` frames later. The hero's
    // body centre once it stands again (or dies), and whether it lives.
    qe::Vec2 JumpAndLand(int second, bool& living)
    {
        EXPECT_TRUE(CFSM_Jump(mpHero).Attach());
        int still = 0;
        for (int f = 1; f <= 240; ++f) {
            frames(1);
            if (f == second) CFSM_Jump(mpHero).Attach();
            if (!mpHero->IsLiving()) break;
            // Standing again: on the ground and no longer falling.
            still = f > 5 && std::fabs(mpHero->mpBody->GetLinearVelocity().y) < 0.05f ? still + 1 : 0;
            if (still >= 2) break;
        }
        living = mpHero->IsLiving();
        return Look().mPos;
    }
};

TEST_F(BotJumps, AJumpComesDownWhereTheBotSaysItWill)
{
    struct Case {
        float from;
        int second; // -1: a single jump
    };
    for (const Case& c : {Case{960.f, -1}, Case{900.f, 20}}) {
        StandAt(c.from, 1.f);
        const SBotHero hero = Look();
        ASSERT_TRUE(hero.mbOnGround) << c.from;
        const SBotJump plan = CBotWorld(g_pGameinfo->mpGameLayer).TryJump(hero, 1.f, true, c.second);
        ASSERT_TRUE(plan.mbLands) << c.from << " second " << c.second << ": at " << plan.mLanding.x << ","
                                  << plan.mLanding.y << " after " << plan.mnFrames << " speed " << hero.mfRunSpeed
                                  << " hero " << hero.mPos.x << "," << hero.mPos.y;
        EXPECT_FALSE(plan.mbDeath);
        EXPECT_GT(plan.mLanding.x, 1150.f) << "across the pit";
        bool living = false;
        const qe::Vec2 landed = JumpAndLand(c.second, living);
        EXPECT_TRUE(living);
        EXPECT_NEAR(landed.x, plan.mLanding.x, 16.f) << c.from << " second " << c.second;
        EXPECT_NEAR(landed.y - hero.mHalf.y, plan.mLanding.y, 4.f);
        CFSM_Move(mpHero).Detach();
    }
}

TEST_F(BotJumps, AFallIntoThePitIsForeseenAndKills)
{
    mpHero->SetPos(qe::Vec2(1100.f, 300.f));
    mpHero->mpBody->SetLinearVelocity(b2Vec2(0.f, 0.f));
    const SBotJump plan = CBotWorld(g_pGameinfo->mpGameLayer).TryJump(Look(), 0.f, false, -1);
    EXPECT_FALSE(plan.mbLands);
    EXPECT_TRUE(plan.mbDeath);
    for (int f = 0; f < 90 && mpHero->IsLiving(); ++f) frames(1);
    EXPECT_FALSE(mpHero->IsLiving()) << "the death zone took the hero";
}

TEST_F(BotJumps, AWallTooHighForADoubleJumpIsForeseen)
{
    StandAt(1880.f, 1.f);
    const SBotHero hero = Look();
    const SBotJump plan = CBotWorld(g_pGameinfo->mpGameLayer).TryJump(hero, 1.f, true, 20);
    // It comes down again in front of the wall, not on its top.
    ASSERT_TRUE(plan.mbLands);
    EXPECT_LT(plan.mLanding.x, 2000.f);
    EXPECT_LT(plan.mLanding.y, 100.f);
    bool living = false;
    const qe::Vec2 landed = JumpAndLand(20, living);
    EXPECT_TRUE(living);
    EXPECT_LT(landed.x, 2000.f);
    EXPECT_LT(landed.y, 200.f);
}

TEST_F(BotJumps, TheGroundUnderTheHeroAndThePitAheadAreSeen)
{
    StandAt(600.f, 0.f);
    CBotWorld world(g_pGameinfo->mpGameLayer);
    EXPECT_TRUE(Look().mbOnGround);
    EXPECT_FALSE(world.DeathBelow(600.f, 150.f));
    EXPECT_TRUE(world.DeathBelow(1100.f, 150.f));
    const SBotHit wall = world.Cast(qe::Vec2(1900.f, 200.f), qe::Vec2(2100.f, 200.f), false);
    EXPECT_EQ(wall.meKind, BOTS_SOLID);
    EXPECT_NEAR(wall.mPoint.x, 2000.f, 1.f);
    qe::Vec2 portal;
    EXPECT_FALSE(world.Portal(portal)) << "the fixture has none";
}

} // namespace
