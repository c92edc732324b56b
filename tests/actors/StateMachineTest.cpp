// The attach rules, priority classes and chains of the actor state machine.
#include "ActorWorld.h"
#include "FSM_Attack.h"
#include "FSM_BeAttack.h"
#include "FSM_BeHard.h"
#include "FSM_Cache.h"
#include "FSM_Died.h"
#include "FSM_Fallen.h"
#include "FSM_Idle.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "FSM_MoveAttack.h"
#include "FSM_None.h"

namespace {

// A state of any flag that writes what happens to it into a shared log.
class Probe : public CFSM_Cache {
public:
    Probe(CActionPlayer* owner, int flag, std::vector<std::string>* log) : CFSM_Cache(owner), mnFlag(flag), mpLog(log)
    {
    }
    int GetFlag() const override { return mnFlag; }
    CFSM_Base* Clone() const override { return new Probe(mpOwner, mnFlag, mpLog); }
    void OnEnter() override { Note("enter"); }
    void OnExit() override { Note("exit"); }
    void Repeat(CFSM_Base*) override { Note("repeat"); }
    void Note(const char* what) { mpLog->push_back(std::to_string(mnFlag) + " " + what); }
    int mnFlag;
    std::vector<std::string>* mpLog;
};

class StateMachineTest : public ActorWorld {};

struct AttachCase {
    int below;    // flag of the running state (over idle); 0: idle alone
    int attached; // flag of the state asked for
    bool accepted;
    int topAfter;
    int depthAfter;
    const char* log; // what the running state and the new one heard, in order
};

// Classes: a stronger class covers, the same class replaces, a weaker one is refused,
// an equal flag repeats; death empties the stack; odd flags are refused.
const AttachCase kAttachCases[] = {
    {0, 201, true, 201, 2, "201 enter"},
    {0, 701, true, 701, 2, "701 enter"},
    {201, 301, true, 301, 3, "201 exit|301 enter"},
    {301, 201, false, 301, 2, ""},
    {301, 301, false, 301, 2, "301 repeat"},
    {401, 402, true, 402, 2, "401 exit|402 enter"},
    {402, 401, true, 401, 2, "402 exit|401 enter"},
    {401, 499, true, 499, 2, "401 exit|499 enter"},
    {501, 401, false, 501, 2, ""},
    {501, 601, true, 601, 3, "501 exit|601 enter"},
    {601, 701, true, 701, 3, "601 exit|701 enter"},
    {701, 2099, true, 2099, 3, "701 exit|2099 enter"},
    {701, 1, true, 1, 1, "701 exit|1 enter"},
    {301, 99, true, 99, 1, "301 exit|99 enter"},
    {301, 0, false, 301, 2, ""},
    {301, 100, false, 301, 2, ""},
    {301, 2100, false, 301, 2, ""},
    {301, -5, false, 301, 2, ""},
    {0, 101, false, 101, 1, ""},         // a second idle: the same flag repeats (idle's repeat does nothing)
    {0, 150, true, 150, 1, "150 enter"}, // the idle's class replaces the idle
};

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : "|") + e;
    return s;
}

TEST_F(StateMachineTest, AttachRulesByClass)
{
    for (const AttachCase& c : kAttachCases) {
        SCOPED_TRACE(std::to_string(c.below) + " then " + std::to_string(c.attached));
        TestActor* a = Spawn(0);
        std::vector<std::string> log;
        if (c.below) {
            ASSERT_TRUE(Probe(a, c.below, &log).Attach());
        }
        log.clear();
        EXPECT_EQ(Probe(a, c.attached, &log).Attach(), c.accepted);
        EXPECT_EQ(a->Flag(), c.topAfter);
        EXPECT_EQ(a->Depth(), c.depthAfter);
        EXPECT_EQ(Joined(log), c.log);
        Drop(a); // its states write to this case's log
    }
}

TEST_F(StateMachineTest, NothingStartsOnTheDead)
{
    TestActor* a = Spawn(0);
    std::vector<std::string> log;
    ASSERT_TRUE(Probe(a, 2104, &log).Attach());
    ASSERT_TRUE(Probe(a, 2105, &log).Attach());
    ASSERT_TRUE(CFSM_Died(a, 0, a->GetPos()).Attach());
    EXPECT_FALSE(a->IsLiving());
    // Death took the effects, not the sentinel.
    EXPECT_EQ(a->EffectFlags(), std::vector<int>{FSMS_NONE});
    for (int flag : {1, 101, 301, 701, 2104}) EXPECT_FALSE(Probe(a, flag, &log).Attach()) << flag;
    EXPECT_EQ(a->Depth(), 1);
    EXPECT_EQ(a->EffectFlags(), std::vector<int>{FSMS_NONE});
    Drop(a);
}

TEST_F(StateMachineTest, RealStatesFollowTheirClasses)
{
    struct Step {
        const char* what;
        bool accepted;
        int top;
    };
    TestActor* a = Spawn(0);
    a->mbAI = false;
    auto run = [&](const char* what) -> bool {
        std::string w = what;
        if (w == "fallen") return CFSM_Fallen(a).Attach();
        if (w == "move") return CFSM_Move(a).Attach();
        if (w == "jump") return CFSM_Jump(a).Attach();
        if (w == "moveattack") return CFSM_MoveAttack(a).Attach();
        if (w == "attack") return CFSM_Attack(a, 0).Attach();
        if (w == "beattack") return CFSM_BeAttack(a).Attach();
        if (w == "behard") return CFSM_BeHard(a, 5.f).Attach();
        if (w == "died") return CFSM_Died(a, 0, a->GetPos()).Attach();
        return false;
    };
    const Step steps[] = {
        {"move", true, FSMS_MOVE},          {"fallen", false, FSMS_MOVE},
        {"jump", true, FSMS_JUMP},          {"moveattack", true, FSMS_MOVEATTACK},
        {"move", false, FSMS_MOVEATTACK},   {"attack", true, FSMS_ATTACK},
        {"moveattack", false, FSMS_ATTACK}, {"beattack", true, FSMS_BEATTACK},
        {"behard", true, FSMS_BEHARD},      {"beattack", false, FSMS_BEHARD},
        {"died", true, FSMS_DIED},          {"move", false, FSMS_DIED},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(run(s.what), s.accepted);
        EXPECT_EQ(a->Flag(), s.top);
    }
    // The jump was replaced by the moving attack of its class, the rest stacked up.
    EXPECT_EQ(a->Depth(), 1);
}

TEST_F(StateMachineTest, ARefusedMoveStillHoldsTheMove)
{
    TestActor* a = Spawn(0);
    ASSERT_TRUE(CFSM_Attack(a, 0).Attach());
    EXPECT_FALSE(CFSM_Move(a).Attach());
    EXPECT_TRUE(a->mbMoveHeld);
    CFSM_Move(a).Detach();
    EXPECT_FALSE(a->mbMoveHeld);
    EXPECT_EQ(a->Flag(), FSMS_ATTACK);
}

TEST_F(StateMachineTest, UncoveredStatesPopOrContinueByKind)
{
    TestActor* a = Spawn(0);
    a->mbAI = false;
    ASSERT_TRUE(CFSM_Move(a).Attach());
    ASSERT_TRUE(CFSM_BeAttack(a).Attach());
    EXPECT_EQ(a->Depth(), 3);
    Step(20); // "yingzhi" is 0.3 s
    // The pad is still held: back to the run.
    EXPECT_EQ(a->Flag(), FSMS_MOVE);
    EXPECT_EQ(a->Playing(), "move");
    ASSERT_TRUE(CFSM_BeAttack(a).Attach());
    a->mbMoveHeld = false;
    Step(20);
    // Released meanwhile: the move pops too, down to idle.
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_EQ(a->Depth(), 1);
    EXPECT_EQ(a->Playing(), "idle");
}

TEST_F(StateMachineTest, AFlinchRestartsInsteadOfStacking)
{
    TestActor* a = Spawn(0);
    ASSERT_TRUE(CFSM_BeAttack(a).Attach());
    Step(12);
    const float before = a->mpSkeleton->getCurrent(0)->getTime();
    EXPECT_FALSE(CFSM_BeAttack(a).Attach());
    EXPECT_LT(a->mpSkeleton->getCurrent(0)->getTime(), before);
    EXPECT_EQ(a->Depth(), 2);
}

TEST_F(StateMachineTest, AnInterruptedMonsterAttacksAgainTheHeroDoesNot)
{
    for (bool ai : {true, false}) {
        SCOPED_TRACE(ai);
        TestActor* a = Spawn(0);
        a->mbAI = ai;
        ASSERT_TRUE(CFSM_Attack(a, 0).Attach());
        Step(15); // "onfire" at 0.2 s
        ASSERT_TRUE(CFSM_BeAttack(a).Attach());
        Step(20);
        int attacks = 0;
        for (const auto& c : a->mvCalls) attacks += c == "ActAttack0";
        EXPECT_EQ(attacks, ai ? 2 : 1);
        EXPECT_EQ(a->Flag(), ai ? FSMS_ATTACK : FSMS_IDLE);
        Step(30);
        int strikes = 0;
        for (const auto& c : a->mvCalls) strikes += c == "Attack0";
        EXPECT_EQ(strikes, ai ? 2 : 1);
        EXPECT_EQ(a->Flag(), FSMS_IDLE);
    }
}

TEST_F(StateMachineTest, EffectListReplacesByKindAndRemovesAnywhere)
{
    TestActor* a = Spawn(0);
    std::vector<std::string> log;
    EXPECT_TRUE(Probe(a, 2104, &log).Attach());
    EXPECT_TRUE(Probe(a, 2105, &log).Attach());
    EXPECT_TRUE(Probe(a, 2106, &log).Attach());
    EXPECT_FALSE(Probe(a, 2105, &log).Attach());
    EXPECT_EQ(a->EffectFlags(), (std::vector<int>{2106, 2105, 2104, 0}));
    EXPECT_EQ(log.back(), "2105 repeat");
    Probe(a, 2105, &log).Detach();
    EXPECT_EQ(a->EffectFlags(), (std::vector<int>{2106, 2104, 0}));
    EXPECT_EQ(log.back(), "2105 exit");
    Probe(a, 2105, &log).Detach(); // not there: nothing
    EXPECT_EQ(a->EffectFlags(), (std::vector<int>{2106, 2104, 0}));
    // A state removes itself wherever it stands.
    a->mpEffects->mpOld->RemoveSelf();
    EXPECT_EQ(a->EffectFlags(), (std::vector<int>{2106, 0}));
    // Leaving the level drops every effect and every action above idle.
    ASSERT_TRUE(CFSM_Move(a).Attach());
    a->Detach();
    EXPECT_EQ(a->EffectFlags(), std::vector<int>{0});
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_EQ(a->Depth(), 1);
    EXPECT_EQ(a->mpBody, nullptr);
    EXPECT_FALSE(a->mbMoveHeld);
    Drop(a);
}

TEST_F(StateMachineTest, StunStarsFollowTheHeadAndGoBack)
{
    TestActor* a = Spawn(0);
    ASSERT_TRUE(CFSM_BeHard(a, 0.5f).Attach());
    EXPECT_EQ(a->Playing(), "yingzhi");
    auto* stun = static_cast<CFSM_BeHard*>(a->mpState);
    ASSERT_TRUE(stun->mpEffect);
    qe::Node* stars = stun->mpEffect->mpNode;
    EXPECT_TRUE(stars->isVisible());
    a->SetPos(qe::Vec2(200, 65.5f));
    Step(1);
    EXPECT_NEAR(stars->getPositionX(), a->GetHeadPos().x, 0.01f);
    Step(40);
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_FALSE(stars->isVisible());
    EXPECT_EQ(CCEffect::mmEffects.count("ress/effect/xuanyun.ccbi"), 1u);
}

TEST_F(StateMachineTest, IdleMonsterThinksWhenItsDelayEndsOrAnEnemyAppears)
{
    TestActor* hero = Spawn(1000, COBY_HERO);
    hero->mbAI = false;
    g_pGameinfo->mUserInfo.mpHero = hero;
    TestActor* m = Spawn(0);
    static_cast<CFSM_Idle*>(m->mpState)->mfThinkDelay = 0.5f;
    m->mfViewRange = 400.f;
    Step(10);
    EXPECT_EQ(m->mnDecisions, 0);
    hero->SetPos(qe::Vec2(300, 65.5f));
    Step(1);
    EXPECT_EQ(m->mnDecisions, 1);
    EXPECT_EQ(m->mpTarget, hero);
    // With a target it waits out the delay, then thinks every tick.
    Step(15);
    EXPECT_EQ(m->mnDecisions, 1);
    Step(20);
    EXPECT_GT(m->mnDecisions, 1);
    // The hero is not a thinker.
    EXPECT_EQ(hero->mnDecisions, 0);
}

TEST_F(StateMachineTest, ADyingMonsterDropsItsBodyAndCoinsAtOnceThenLeaves)
{
    TestActor* m = Spawn(0);
    m->BeAttack(5000.f, 1, 0);
    EXPECT_EQ(m->Flag(), FSMS_DIED);
    EXPECT_EQ(m->Playing(), "death2");
    EXPECT_EQ(m->mnKills, 1);
    EXPECT_EQ(m->mnCoins, 0);
    Step(1);
    EXPECT_EQ(m->mpBody, nullptr);
    EXPECT_EQ(m->mnCoins, 1);
    Step(10);
    EXPECT_EQ(m->mnCoins, 1);
    EXPECT_EQ(m->mnDeaths, 0);
    Step(50); // "death2" is 0.8 s
    EXPECT_EQ(m->mnDeaths, 1);
}

TEST_F(StateMachineTest, TheHerosDeathMarksTheStartPoint)
{
    TestActor* hero = Spawn(0, COBY_HERO);
    g_pGameinfo->mUserInfo.mpHero = hero;
    hero->mbAI = false;
    CFSM_Died(hero, 0, qe::Vec2(321, 99)).Attach();
    Step(60);
    EXPECT_EQ(hero->mnDeaths, 1);
    EXPECT_EQ(layer_->GetStartPoint(), qe::Vec2(321, 99));
    // The hero keeps its body: it is revived on the spot.
    EXPECT_NE(hero->mpBody, nullptr);
    EXPECT_EQ(hero->mnCoins, 0);
}

TEST_F(StateMachineTest, AStateReleasedBeforeItsAnimationEndsHearsNothing)
{
    TestActor* a = Spawn(0);
    ASSERT_TRUE(CFSM_Fallen(a).Attach()); // "jumpdown" with the crouch's listener
    a->ResetToIdle();                     // the crouch is gone, its animation plays on
    EXPECT_EQ(a->Playing(), "jumpdown");
    Step(30); // the animation ends: its listener must not reach the released crouch
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_EQ(a->Depth(), 1);
}

} // namespace
