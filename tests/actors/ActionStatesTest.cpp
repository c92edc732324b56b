// The running, walking and firing states over time.
#include "ActorWorld.h"
#include "FSM_AutoMove.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "FSM_MoveAttack.h"

namespace {

// Runs the moving, firing and jumping states frame by frame and checks when they start, repeat,
// give way and end. Tests attach a state to a TestActor, advance it with Step and then read the
// state flag, the stack depth and the list of recorded calls, which shows how often a shot was
// fired or a fire was ended. Timing is checked in frames of 1/60 s, so several loops stop just
// before or just after the moment at which something is due.
class ActionStatesTest : public ActorWorld {
protected:
    static int Count(const TestActor* a, const std::string& call)
    {
        // Compares the whole text, index included, so "MoveAttack1" does not also count
        // "ActMoveAttack1" or "MoveAttackEnd1".
        int n = 0;
        for (const auto& c : a->mvCalls) n += c == call;
        return n;
    }
};

TEST_F(ActionStatesTest, HeldFireShootsOncePerIntervalAndEndsItsFire)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbAI = false;
    // Half a second is 30 frames.
    a->mfFireInterval = 0.5f;
    Step(2);
    ASSERT_TRUE(CFSM_MoveAttack(a).Attach());
    EXPECT_EQ(Count(a, "MoveAttack1"), 1);
    EXPECT_EQ(Count(a, "ActMoveAttack1"), 1); // standing: the attack animation
    // The level attaches it every tick while the button is held.
    for (int i = 0; i < 59; ++i) {
        // A repeat reports false because no new state goes on, yet it is what keeps the fire
        // going. The loop's 59 steps end at about 0.98 s, just before a third shot would be due at
        // 1.0 s.
        EXPECT_FALSE(CFSM_MoveAttack(a).Attach());
        Step(1);
    }
    EXPECT_EQ(Count(a, "MoveAttack1"), 2); // at 0 and once the 0.5 s had passed
    EXPECT_EQ(a->Flag(), FSMS_MOVEATTACK);
    // Let go: the standing pose (one run of "idle", 1 s) outlasts the interval, then the
    // state pops and ends the fire.
    Step(30);
    EXPECT_EQ(a->Flag(), FSMS_MOVEATTACK);
    EXPECT_EQ(a->Playing(), "idle");
    // This makes 59 + 30 + 20 = 109 steps, about 1.82 s after the first shot and past the end of
    // that idle.
    Step(20); // the second shot's idle ends at 1.7 s
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_EQ(Count(a, "MoveAttackEnd1"), 1);
}

TEST_F(ActionStatesTest, FiringWhileRunningKeepsTheLegsRunning)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbAI = false;
    a->mfFireInterval = 0.3f;
    Step(2);
    // The run must be on before the fire: the fire then finds a moving actor and leaves the legs'
    // animation alone.
    ASSERT_TRUE(CFSM_Move(a).Attach());
    ASSERT_TRUE(CFSM_MoveAttack(a).Attach());
    EXPECT_EQ(Count(a, "ActMoveAttack1"), 0);
    EXPECT_EQ(a->Playing(), "move");
    // 0.3 s are 18 frames, so the state cannot run out during the few steps below.
    static_cast<CFSM_MoveAttack*>(a->mpState)->mfTimeLeft = 0.3f;
    Step(5);
    EXPECT_GT(a->mpBody->GetLinearVelocity().x, 10.f);
    // The pad let go mid-fire: the standing legs.
    a->mbMoveHeld = false;
    Step(1);
    EXPECT_EQ(static_cast<CFSM_MoveAttack*>(a->mpState)->mnLegs, CFSM_MoveAttack::LEGS_STAND);
    EXPECT_EQ(a->Playing(), "idle");
}

TEST_F(ActionStatesTest, NoFireWhileReloading)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbReloading = true;
    EXPECT_FALSE(CFSM_MoveAttack(a).Attach());
    // A refused attach must not let a shot slip out either.
    EXPECT_EQ(Count(a, "MoveAttack1"), 0);
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    a->mbReloading = false;
    EXPECT_TRUE(CFSM_MoveAttack(a).Attach());
}

TEST_F(ActionStatesTest, AJumpReplacesTheFireAndTheFireEndsWithIt)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbAI = false;
    Step(2);
    ASSERT_TRUE(CFSM_MoveAttack(a).Attach());
    ASSERT_TRUE(CFSM_Jump(a).Attach());
    EXPECT_EQ(a->Flag(), FSMS_JUMP);
    // Only idle and the jump are left; the jump took the fire's place instead of going on top of
    // it.
    EXPECT_EQ(a->Depth(), 2);
    EXPECT_EQ(Count(a, "MoveAttackEnd1"), 1);
}

// Receives the arrival callback and counts it, so a second call would show as well as a missing
// one.
struct Arrival : public qe::Ref {
    void Arrived() { ++mnCalls; }
    int mnCalls = 0;
};

TEST_F(ActionStatesTest, AutoMoveWalksToThePointCallsBackAndStops)
{
    TestActor* a = Spawn(0);
    Arrival arrival;
    ASSERT_TRUE(CFSM_AutoMove(a, qe::Vec2(-200, 0), &arrival, qe::callFn(&Arrival::Arrived)).Attach());
    EXPECT_EQ(a->GetDir(), -1.f);
    EXPECT_EQ(a->Playing(), "move");
    // 200 units at about 6.5 a step take some 31 steps; the 120 only keep a walk that never
    // arrives from looping forever.
    for (int i = 0; i < 120 && a->Flag() == FSMS_MOVE; ++i) Step(1);
    EXPECT_EQ(arrival.mnCalls, 1);
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_LE(a->GetPos().x, -200.f);
    // The walk stops on the first step at or past the point, so it may overshoot by one step, 12.2
    // * 32 / 60 = 6.5 units, plus 1 of slack.
    EXPECT_GT(a->GetPos().x, -200.f - 12.2f * 32.f / 60.f - 1.f);
    EXPECT_FLOAT_EQ(a->mpBody->GetLinearVelocity().x, 0.f);
}

TEST_F(ActionStatesTest, AThinkingMonsterRunsToItsTargetAndStopsAtAttackRange)
{
    TestActor* hero = Spawn(600, COBY_HERO);
    hero->mbAI = false;
    g_pGameinfo->mUserInfo.mpHero = hero;
    TestActor* m = Spawn(0);
    // The hero at 600 is inside the view range but far outside the attack range, so the monster
    // has to run.
    m->mfViewRange = 800.f;
    m->mfAttackRange = 100.f;
    ASSERT_TRUE(CFSM_Move(m, 0.f).Attach());
    for (int i = 0; i < 180 && m->Flag() == FSMS_MOVE; ++i) Step(1);
    EXPECT_EQ(m->mpTarget, hero);
    EXPECT_EQ(m->Flag(), FSMS_IDLE);
    EXPECT_FALSE(m->mbMoveHeld);
    EXPECT_EQ(m->GetDir(), 1.f);
    EXPECT_LE(600.f - m->GetPos().x, 100.f);
    // It must stop soon after coming into range: the 20 units between 80 and 100 are about three
    // steps.
    EXPECT_GT(600.f - m->GetPos().x, 80.f);
}

TEST_F(ActionStatesTest, AMonsterWithoutATargetWalksToItsPoint)
{
    TestActor* m = Spawn(0);
    ASSERT_TRUE(CFSM_Move(m, -150.f).Attach());
    EXPECT_FLOAT_EQ(static_cast<CFSM_Move*>(m->mpState)->mfDestX, -150.f);
    for (int i = 0; i < 120 && m->Flag() == FSMS_MOVE; ++i) Step(1);
    EXPECT_EQ(m->Flag(), FSMS_IDLE);
    // 13 units are about two steps of running, on either side of the point.
    EXPECT_NEAR(m->GetPos().x, -150.f, 6.f + 7.f);
    // A player-driven actor keeps no destination.
    TestActor* p = Spawn(0, COBY_HERO);
    // With mbAI off, the -150 handed to the state is dropped and its destination stays 0.
    p->mbAI = false;
    ASSERT_TRUE(CFSM_Move(p, -150.f).Attach());
    EXPECT_FLOAT_EQ(static_cast<CFSM_Move*>(p->mpState)->mfDestX, 0.f);
}

} // namespace
