// Walls with the real hero: a locked arena, walked into, closes behind the hero and holds it
// and the camera between its walls while its waves live, and opens with the waves dead; a
// gate holds it until its switch is touched.
#include "LevelFixture.h"

#include <algorithm>

#include "FSM_Move.h"
#include "AppDelegate.h"
#include "GameScene.h"
#include "LockPlayerObject.h"
#include "LockWall.h"
#include "engine/base/Random.h"
#include "engine/ui/AnimationManager.h"

namespace {

class Walls : public LevelFixture {
protected:
    // The fixture section `map` entered with a new hero.
    void Enter(const std::string& map)
    {
        std::string error;
        qe::Random::seed(5);
        Select({map});
        mpHero = CHeroNew::create(1, error);
        ASSERT_NE(mpHero, nullptr);
        // Out of the soldiers' reach for the whole test: only the walls may stop it.
        mpHero->mfHp = mpHero->mfHpMax = 1e6f;
        g_pGameinfo->mUserInfo.mpHero = mpHero;
        director_->runWithScene(CGameScene::create());
        frames(1);
        mpLevel = g_pGameinfo->mpGameLayer;
        ASSERT_NE(mpLevel, nullptr);
        ASSERT_TRUE(mpLevel->GetBuildError().empty()) << mpLevel->GetBuildError();
    }
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
    // Holds the move pad towards `dir` for n frames; the farthest x the hero reached that
    // way, and the view's centre (in level pixels) at every frame.
    float Walk(float dir, int n, std::vector<float>* views = nullptr)
    {
        float farthest = mpHero->GetPos().x;
        for (int i = 0; i < n; ++i) {
            if (!mpHero->mbMoveHeld || mpHero->GetDir() != dir) {
                mpHero->SetDir(dir);
                CFSM_Move(mpHero).Attach();
            }
            frames(1);
            const float x = mpHero->GetPos().x;
            farthest = dir > 0.f ? std::max(farthest, x) : std::min(farthest, x);
            if (views) views->push_back(g_Winsizehalf.x - mpLevel->getPositionX());
        }
        CFSM_Move(mpHero).Detach();
        return farthest;
    }
    // The wall pictures standing in the actor layer.
    int WallPictures() const
    {
        int n = 0;
        for (qe::Node* child : mpLevel->GetActorLayer()->getChildren()) n += child->getName() == "lock_wall";
        return n;
    }
    CGameLayer* mpLevel = nullptr;
};

class Arena : public Walls {
protected:
    void SetUp() override
    {
        Walls::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Enter("arena");
        if (HasFatalFailure()) return;
        ASSERT_EQ(mpLevel->mvLocks.size(), 1u);
        mpLock = mpLevel->mvLocks[0];
    }
    CLockPlayerObject* mpLock = nullptr;
};

using Gate = Walls;

TEST_F(Arena, ItHoldsTheHeroAndTheCameraUntilItsWavesAreDeadAndThenLetsThemGo)
{
    const float halfWidth = mpHero->mSize.x * 0.5f;
    const float leftFace = mpLock->mLockL.x + mpLock->mfLockLWidth; // the left wall's inner face
    const float rightFace = mpLock->mLockR.x;                       // the right wall's

    // In through the open left side and into the area: the arena closes behind the hero.
    Walk(1.f, 240);
    ASSERT_EQ(traced("arena").size(), 1u) << "closed on the touch";
    EXPECT_EQ(traced("arena")[0]["state"].asString(), "closed");
    EXPECT_EQ(traced("arena")[0]["left"].asInt(), 900);
    EXPECT_EQ(traced("arena")[0]["right"].asInt(), 2520);
    EXPECT_TRUE(mpLock->WallsUp());
    EXPECT_EQ(WallPictures(), 2) << "both walls are drawn";
    EXPECT_GT(mpHero->GetPos().x, leftFace);

    // Held: running at either wall for seconds, the hero stays inside, and the view never
    // leaves the space between the walls; pressed against a wall, the view settles with
    // that wall at the screen's edge (the arena is wider than the screen).
    std::vector<float> views;
    const float right = Walk(1.f, 420, &views);
    EXPECT_LE(right + halfWidth, rightFace + 2.f) << "the right wall held the hero";
    const float viewAtRight = views.back();
    const float left = Walk(-1.f, 540, &views);
    EXPECT_GE(left - halfWidth, leftFace - 2.f) << "the left wall held the hero";
    const float viewAtLeft = views.back();
    for (float v : views) {
        EXPECT_GE(v, mpLock->Left());
        EXPECT_LE(v, mpLock->Right());
    }
    EXPECT_NEAR(viewAtRight + g_Winsizehalf.x, mpLock->Right(), 40.f);
    EXPECT_NEAR(viewAtLeft - g_Winsizehalf.x, mpLock->Left(), 40.f);
    EXPECT_EQ(traced("monster_spawn").size(), 2u) << "both waves are out";
    EXPECT_TRUE(mpLock->WallsUp()) << "its monsters live";

    // The waves fall: the arena opens, the walls go (bodies and pictures), the camera is free.
    for (CActionPlayer* m : mpLevel->GetMonsters()) m->BeSkillCard(m->mfHp + 1.f, false);
    frames(2);
    EXPECT_FALSE(mpLock->WallsUp());
    ASSERT_EQ(traced("arena").size(), 2u);
    EXPECT_EQ(traced("arena")[1]["state"].asString(), "open");
    frames(30);
    EXPECT_EQ(WallPictures(), 0) << "the walls' pictures are gone";
    views.clear();
    const float free = Walk(1.f, 720, &views);
    EXPECT_GT(free, mpLock->Right() + halfWidth) << "through where the right wall stood";
    EXPECT_GT(views.back(), mpLock->Right()) << "the camera followed";
}

// A hero that finds itself outside a closed arena (back from a fall, say) walks in through
// the wall and is held again inside; one that stood in the wall as it rose is not caught.
TEST_F(Arena, AClosedWallLetsTheHeroInFromOutsideAndHoldsItThere)
{
    const float halfWidth = mpHero->mSize.x * 0.5f;
    const float leftFace = mpLock->mLockL.x + mpLock->mfLockLWidth;
    Walk(1.f, 240);
    ASSERT_TRUE(mpLock->WallsUp());
    struct Case {
        const char* what;
        float x;
    } cases[] = {{"outside", mpLock->mLockL.x - 150.f}, {"in the wall", mpLock->mLockL.x + 4.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mpHero->SetPos(qe::Vec2(c.x, mpHero->GetPos().y));
        frames(2);
        const float in = Walk(1.f, 120);
        EXPECT_GT(in - halfWidth, leftFace) << "in through the wall";
        const float back = Walk(-1.f, 240);
        EXPECT_GE(back - halfWidth, leftFace - 2.f) << "and held there";
    }
}

// The gate stands between the hero and the way on until the hero touches its switch
// (behind the start here): then the gate's timeline runs and the gate is open for good.
TEST_F(Gate, ItHoldsTheHeroUntilItsSwitchIsTouched)
{
    Enter("gate");
    if (HasFatalFailure()) return;
    const float halfWidth = mpHero->mSize.x * 0.5f;
    const float blocked = Walk(1.f, 300);
    EXPECT_LE(blocked + halfWidth, 1002.f) << "the closed gate held the hero";
    EXPECT_TRUE(traced("gate").empty());

    qe::AnimationManager* timelines = mpLevel->GetAnimationManager();
    int doors = 0;
    timelines->setCompletedCallback([&] { doors += timelines->getLastCompletedTimeline() == "door"; });
    Walk(-1.f, 360); // back to the switch
    timelines->clearCompletedCallback();
    auto gates = traced("gate");
    ASSERT_EQ(gates.size(), 1u) << "the switch opened it";
    EXPECT_EQ(gates[0]["name"].asString(), "door");
    EXPECT_EQ(gates[0]["x"].asInt(), 1020);
    EXPECT_EQ(doors, 1) << "drawn opening";
    const float through = Walk(1.f, 480);
    EXPECT_GT(through - halfWidth, 1040.f) << "through the open gate";
    EXPECT_EQ(traced("gate").size(), 1u);
}

} // namespace
