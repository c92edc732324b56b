// The bot playing through the player's keys on small fixture sections: a gate whose lever
// stands behind the start is opened by going back for the lever, and a standing gate or
// arena wall is a wall to the bot's eyes, for its feet and for its shots.
#include "../level/LevelFixture.h"

#include "LockPlayerObject.h"
#include "bot/BotInput.h"
#include "bot/BotPilot.h"
#include "bot/BotWorld.h"
#include "UIGameLayer.h"

namespace {

class BotPilot : public LevelFixture {
protected:
    void Enter(const std::string& map)
    {
        std::string error;
        qe::Random::seed(5);
        Select({map});
        mpHero = CHeroNew::create(1, error);
        ASSERT_NE(mpHero, nullptr);
        mpHero->mfHp = mpHero->mfHpMax = 1e6f; // only the walls may stop it
        g_pGameinfo->mUserInfo.mpHero = mpHero;
        director_->runWithScene(CGameScene::create());
        frames(2);
        mpLevel = g_pGameinfo->mpGameLayer;
        ASSERT_NE(mpLevel, nullptr);
        ASSERT_TRUE(mpLevel->GetBuildError().empty()) << mpLevel->GetBuildError();
    }
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
    // `n` frames of the bot's play, its keys going to the HUD's key handler as a keyboard's do; the farthest
    // right the hero came.
    float Play(int n)
    {
        float farthest = mpHero->GetPos().x;
        std::vector<qe::InputEvent> events;
        CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
        for (int i = 0; i < n; ++i) {
            events.clear();
            mInput.Begin(++mnFrame, &events);
            mPilot.Drive(mpLevel, mInput);
            for (const qe::InputEvent& e : events)
                if (e.kind == qe::InputEvent::Kind::KeyDown || e.kind == qe::InputEvent::Kind::KeyUp)
                    hud->OnKey(e.key, e.kind == qe::InputEvent::Kind::KeyDown);
            frames(1);
            farthest = std::max(farthest, mpHero->GetPos().x);
        }
        return farthest;
    }
    CGameLayer* mpLevel = nullptr;
    CBotPilot mPilot{BOT_PLAY, 3};
    CBotInput mInput;
    uint64_t mnFrame = 0;
};

// The way on (the map's far end, as there is no portal) lies behind a gate whose lever is
// behind the hero: the bot walks back to it, throws it, and goes through.
TEST_F(BotPilot, ItGoesBackForTheLeverOfAGateInItsWay)
{
    Enter("gate");
    if (HasFatalFailure()) return;
    {
        std::vector<SBotGate> gates;
        CBotWorld(mpLevel).ReadGates(gates);
        ASSERT_EQ(gates.size(), 1u);
        EXPECT_NEAR(gates[0].mfX, 1020.f, 1.f);
        ASSERT_TRUE(gates[0].mbLever);
        EXPECT_NEAR(gates[0].mfLeverX, 100.f, 1.f);
    }
    const float farthest = Play(900);
    ASSERT_EQ(traced("gate").size(), 1u) << "the lever was thrown";
    EXPECT_GT(farthest, 1300.f) << "and the hero went on through the gate";
    std::vector<SBotGate> gates;
    CBotWorld(mpLevel).ReadGates(gates);
    EXPECT_TRUE(gates.empty()) << "an open gate is no more in the way";
}

// A closed gate stops the bot's look along the floor and its line of fire; so do an
// arena's walls while they stand, and not before.
TEST_F(BotPilot, AStandingGateOrArenaWallIsAWall)
{
    Enter("gate");
    if (HasFatalFailure()) return;
    {
        CBotWorld world(mpLevel);
        const SBotHit hit = world.Cast(qe::Vec2(800.f, 200.f), qe::Vec2(1200.f, 200.f), false);
        EXPECT_EQ(hit.meKind, BOTS_SOLID);
        EXPECT_NEAR(hit.mPoint.x, 1000.f, 1.f);
        EXPECT_FALSE(world.LineOfFire(qe::Vec2(800.f, 200.f), qe::Vec2(1200.f, 200.f)));
    }
    Stop();
    Enter("arena");
    if (HasFatalFailure()) return;
    ASSERT_EQ(mpLevel->mvLocks.size(), 1u);
    const CLockPlayerObject* lock = mpLevel->mvLocks[0];
    const float left = lock->Left(), y = 200.f;
    CBotWorld world(mpLevel);
    EXPECT_TRUE(world.LineOfFire(qe::Vec2(left - 200.f, y), qe::Vec2(left + 200.f, y))) << "no wall yet";
    // Into the arena: its walls rise behind the hero.
    for (int i = 0; i < 600 && !lock->WallsUp(); ++i) {
        mpHero->SetPos(qe::Vec2(left + 200.f, 161.f));
        frames(1);
    }
    ASSERT_TRUE(lock->WallsUp());
    EXPECT_FALSE(world.LineOfFire(qe::Vec2(left - 200.f, y), qe::Vec2(left + 200.f, y)));
    std::vector<SBotLock> locks;
    world.ReadLocks(locks);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_TRUE(locks[0].mbWallsUp);
}

} // namespace
