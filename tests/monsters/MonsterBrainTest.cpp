// What a monster decides, by body kind, and how its attack roll picks a skill.
#include "MonsterWorld.h"

#include <cmath>

#include "Bullet.h"
#include "FSM_Attack.h"
#include "FSM_Move.h"
#include "MonsterDynamic.h"
#include "MonsterFly.h"
#include "MonsterStatic.h"
#include "SkillBase.h"

namespace {

// PickSkill adds the chances up slot by slot and takes the first slot whose running sum is greater
// than the roll. When the sum never gets past the roll the result is -1, meaning no attack, and an
// empty table gives -1 as well.
TEST(MonsterAttackRoll, TheRunningSumOfTheChancesPicksTheSlot)
{
    struct Case {
        std::vector<int> chances;
        int r;
        int slot;
    };
    // With chances 30 and 20, rolls 0 to 29 pick slot 0, rolls 30 to 49 pick slot 1, and from 50
    // on nothing is picked. The comparison is strict, which the rolls 30 and 50 pin down; it also
    // keeps a slot of chance 0 from winning on a roll of 0.
    const Case cases[] = {
        {{30, 20}, 29, 0}, {{30, 20}, 45, 1}, {{30, 20}, 70, -1}, {{30, 20}, 30, 1}, {{30, 20}, 50, -1},
        {{0, 0}, 0, -1},   {{100}, 99, 0},    {{0, 100}, 0, 1},   {{}, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMonster::PickSkill(c.chances, c.r), c.slot) << "r = " << c.r << ", " << c.chances.size() << " slots";
}

using MonsterBrain = MonsterWorld;

// Each kind against a target at an offset: what it does next. Chances of 100 make every
// roll attack; where the brain rolls for a patrol the seed decides and the test draws the
// same numbers first.
TEST_F(MonsterBrain, EachKindDecidesByItsTable)
{
    AddHero();
    struct Case {
        const char* name;
        int id; // 4 standing (range 560), 1 walking (118), 5 flying (380)
        bool target;
        float dx, dy;
        int chance;
        int expected;
    };
    // Height counts differently by kind. The standing monster idles at a target 600 above it, and
    // the walker idles when the target is 50 to the side but 300 up, since walking would bring it
    // no closer. The flyer attacks at a height of 500 although its range is 380.
    const Case cases[] = {
        {"standing, in range", 4, true, 300.f, 100.f, 100, FSMS_ATTACK},
        {"standing, out of range", 4, true, 700.f, 0.f, 100, FSMS_IDLE},
        {"standing, too high", 4, true, 100.f, 600.f, 100, FSMS_IDLE},
        {"standing, roll fails", 4, true, 100.f, 0.f, 0, FSMS_IDLE},
        {"standing, no target", 4, false, 0.f, 0.f, 100, FSMS_IDLE},
        {"walking, far", 1, true, 400.f, 0.f, 100, FSMS_MOVE},
        {"walking, far left", 1, true, -400.f, 0.f, 100, FSMS_MOVE},
        {"walking, in range", 1, true, 100.f, 20.f, 100, FSMS_ATTACK},
        {"walking, straight below the target", 1, true, 50.f, 300.f, 100, FSMS_IDLE},
        {"walking, roll fails", 1, true, 50.f, 0.f, 0, FSMS_IDLE},
        {"flying, far", 5, true, 500.f, 0.f, 100, FSMS_MOVE},
        {"flying, at any height", 5, true, 100.f, 500.f, 100, FSMS_ATTACK},
        {"flying, roll fails", 5, true, 100.f, 0.f, 0, FSMS_IDLE},
    };
    float x = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 2000.f;
        CMonster* m = Monster(c.id, x, 300.f);
        ASSERT_NE(m, nullptr);
        // With the other slots at 0, an attack can come from slot 0 alone, and a case chance of 0
        // makes the roll fail for certain.
        m->mvSkillChance.assign(m->mvSkills.size(), 0);
        m->mvSkillChance[0] = c.chance;
        hero_->SetPos(m->GetPos() + qe::Vec2(c.dx, c.dy));
        m->mpTarget = c.target ? hero_ : nullptr;
        // The decision is called directly with no tick after the hero is placed, so the offset is
        // exact and the state on top is the result of this one decision.
        m->DecideNextStep();
        EXPECT_EQ(Top(m), c.expected);
        if (c.expected == FSMS_IDLE) {
            const float delay = ThinkDelay(m);
            EXPECT_GE(delay, 0.5f) << "it waits";
            EXPECT_LE(delay, 1.5f);
        }
        // The facing is read after one tick of the move state, not straight after the decision.
        if (c.expected == FSMS_MOVE) {
            Tick(1);
            EXPECT_EQ(m->GetDir(), c.dx > 0.f ? 1.f : -1.f) << "it turns to its target";
        }
    }
}

// The test foretells the brain's random draws by seeding the generator, drawing the same numbers
// itself and seeding it again. It therefore depends on the order of the draws in DecideNextStep:
// first the roll, then one float. Another draw before or between them would break the expected
// destination.
TEST_F(MonsterBrain, WithoutATargetHalfOfTheDecisionsPatrolWithinTheRange)
{
    for (int id : {1, 5}) {
        SCOPED_TRACE(id);
        CMonster* m = Monster(id, 4000.f * id, 300.f);
        ASSERT_NE(m, nullptr);
        int patrols = 0;
        for (int i = 0; i < 40; ++i) {
            // The numbers the brain will draw: the 50 % roll, then the point or the wait.
            const uint32_t seed = 100u + uint32_t(i);
            qe::Random::seed(seed);
            const int roll = qe::Random::next() % 100;
            const float u = qe::Random::nextFloat();
            qe::Random::seed(seed);
            m->mpTarget = nullptr;
            m->DecideNextStep();
            if (roll <= 49) {
                ASSERT_EQ(Top(m), FSMS_MOVE);
                const float dest = static_cast<CFSM_Move*>(m->mpState)->mfDestX;
                // The float maps linearly onto the patrol stretch around mfPatrolX: 0 gives its
                // left end, 0.5 its centre, and 0.25 a point half a range to the left.
                EXPECT_FLOAT_EQ(dest, m->mfPatrolX - m->mfPatrolRange + 2.f * m->mfPatrolRange * u);
                EXPECT_LE(std::fabs(dest - m->mfPatrolX), m->mfPatrolRange);
                ++patrols;
                // Back to idle without the decision its resumption makes.
                m->mbAI = false;
                // Detach works through a temporary of the same state type; it takes the running
                // move state off the monster, as the check for idle below shows.
                CFSM_Move(m).Detach();
                m->mbAI = true;
                ASSERT_EQ(Top(m), FSMS_IDLE);
            } else {
                EXPECT_EQ(Top(m), FSMS_IDLE);
            }
        }
        // About 20 of 40 rolls should patrol. The bounds are wide, and because the seeds 100 to
        // 139 are fixed the count is the same on each run.
        EXPECT_GT(patrols, 8);
        EXPECT_LT(patrols, 32);
    }
}

TEST_F(MonsterBrain, AMonsterInRangeKeepsAttackingAndItsShotsHitTheHero)
{
    AddHero();
    // The hit points outlast ten seconds of fire, and a float near one million still resolves
    // sixteenths, so hits of 10 are subtracted without loss.
    hero_->mfHp = hero_->mfHpMax = 1e6f;
    CMonster* m = Monster(2, 300.f); // the rifle soldier, range 420, 10 a shot
    ASSERT_NE(m, nullptr);
    m->mvSkillChance = {100};
    // It starts with its back to the hero, so the facing checked at the end proves that it turned.
    m->SetDir(1.f);
    int attacking = 0;
    for (int i = 0; i < 600; ++i) {
        Tick(1);
        if (Top(m) == FSMS_ATTACK) ++attacking;
    }
    // Of the 600 frames at most 99 may pass outside the attack state, which leaves room for short
    // gaps between attacks but not for waits after failed rolls.
    EXPECT_GT(attacking, 500) << "one attack after another";
    EXPECT_EQ(m->GetDir(), -1.f) << "it faces the hero on its left";
    EXPECT_LE(hero_->mfHp, 1e6f - 50.f) << "its shots hit";
}

TEST_F(MonsterBrain, AFlyingMonsterAimsAtItsTarget)
{
    AddHero();
    CMonster* m = Monster(5, 200.f, 400.f);
    ASSERT_NE(m, nullptr);
    // Counts enabled bodies that carry a bullet. A body without an object yields null, which the
    // dynamic_cast passes on as null.
    auto shots = [this] {
        std::vector<b2Body*> out;
        for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext())
            if (b->IsEnabled() && dynamic_cast<CBullet*>(CCollObject::FromBody(b))) out.push_back(b);
        return out;
    };
    m->mpTarget = hero_;
    hero_->SetPos(qe::Vec2(200.f, 65.5f)); // straight below
    // Attack fires at once and no tick follows, so the velocity read below is the one the shot was
    // given. The first shot is also still there when the second call must add none.
    m->Attack(0);
    ASSERT_EQ(shots().size(), 1u);
    const b2Vec2 v = shots()[0]->GetLinearVelocity();
    EXPECT_NEAR(v.x, 0.f, 0.01f);
    EXPECT_LT(v.y, 0.f) << "down at the hero";
    m->mpTarget = nullptr;
    m->Attack(0);
    EXPECT_EQ(shots().size(), 1u) << "no target, no shot";
}

} // namespace

namespace {

// A skill that counts its ticks.
class CountingSkill : public CSkillBase {
public:
    void Tick(float) override { ++mnTicks; }
    int mnTicks = 0;
};

TEST_F(MonsterBrain, TheSkillOfARunningAttackTicksEveryFrameAndOnlyThen)
{
    CMonster* m = Monster(1, 300.f);
    ASSERT_NE(m, nullptr);
    m->mbAI = false; // no decisions of its own
    auto* skill = new CountingSkill();
    skill->mpOwner = m;
    skill->mstrAnimName = "attack";
    // The skill sits in the monster's slot from here on. The test keeps a bare pointer and reads
    // the counter to the end, so the slot must not be changed again before that.
    m->ChangeSkill(0, skill);
    Tick(10);
    EXPECT_EQ(skill->mnTicks, 0) << "idle: the skill rests";
    ASSERT_TRUE(CFSM_Attack(m, 0).Attach());
    int frames = 0;
    // The limit turns an attack that never ends into a failed check rather than an endless loop.
    while (Top(m) == FSMS_ATTACK && frames < 300) {
        Tick(1);
        ++frames;
    }
    ASSERT_LT(frames, 300) << "the attack ended";
    // One tick fewer than the frames is accepted, because the frame that ends the attack may do so
    // before the skill gets its tick.
    EXPECT_GE(skill->mnTicks, frames - 1) << "every frame of the attack";
    EXPECT_LE(skill->mnTicks, frames);
    const int during = skill->mnTicks;
    Tick(10);
    EXPECT_EQ(skill->mnTicks, during) << "idle again";
}

} // namespace

namespace {

// A misspelt animation name would keep a monster in its attack for good, waiting for an end
// that never comes: the attack ends at once instead, and the rig's fault is said once.
TEST_F(MonsterBrain, AnAttackWhoseAnimationTheRigLacksEndsAndIsSaidOnce)
{
    CMonster* m = Monster(1, 300.f);
    ASSERT_NE(m, nullptr);
    m->mbAI = false;
    ASSERT_FALSE(m->mvSkills.empty());
    m->mvSkills[0]->mstrAnimName = "atack";
    // Earlier lines are dropped so that the count below covers just these three attacks.
    logs_.clear();
    for (int attack = 0; attack < 3; ++attack) {
        SCOPED_TRACE(attack);
        ASSERT_TRUE(CFSM_Attack(m, 0).Attach());
        Tick(2);
        EXPECT_EQ(Top(m), FSMS_IDLE) << "the attack ended";
    }
    int said = 0;
    // A line counts when it names both the rig's file and the quoted animation; the condition adds
    // 0 or 1.
    for (const std::string& line : logs_)
        said += line.find("ress/actor/guai_xiaobing.json") != std::string::npos &&
                line.find("\"atack\"") != std::string::npos;
    EXPECT_EQ(said, 1) << "once for the rig and the name";
    // The rig's own animations still play.
    m->mvSkills[0]->mstrAnimName = "attack";
    ASSERT_TRUE(CFSM_Attack(m, 0).Attach());
    Tick(2);
    EXPECT_EQ(Top(m), FSMS_ATTACK);
}

} // namespace
