// The actor base: jumping and landing on a real world, damage, the nearest enemy, bodies.
#include <cmath>

#include "ActorWorld.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "engine/base/Random.h"
#include "engine/ui/LabelBMFont.h"

namespace {

// Drives single actors through CActionPlayer and its states in a small physics world and checks
// what comes out. A test spawns actors, attaches a state such as a jump or a move, advances the
// level with Step, then reads the state flag, the animation on track 0, the body's velocity and
// the effect cache. Velocities are compared right after a call, before a step lets gravity or
// contacts change them. Effects are counted only after enough engine frames for them to end,
// because a playing effect is not in the cache.
const char* const kDust = "ress/effect/jiaodiyan.ccbi";

class ActionPlayerTest : public ActorWorld {
protected:
    // Frames until the actor is back on the ground (or the limit).
    int StepUntilLanded(TestActor* a, int limit = 240)
    {
        // Steps first and tests second, so a landing gives at least 1 and only a timeout gives -1;
        // callers check for a result above 0. The default of 240 frames is 4 s.
        for (int i = 1; i <= limit; ++i) {
            Step(1);
            if (a->mnJumpPhase == 0) return i;
        }
        return -1;
    }
    // Dust copies that played: they all wait in the cache once their 0.4 s are over.
    size_t DustPlayed()
    {
        // 30 frames are 0.5 s, enough for the last dust to end. They run the engine only, without
        // physics or actor ticks, so the actor's state does not move on while the dust is counted.
        frames(30);
        return CCEffect::mmEffects.count(kDust);
    }
};

TEST_F(ActionPlayerTest, JumpDoubleJumpAndAThirdPressThatDoesNothing)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbAI = false;
    Step(5); // settle on the floor
    ASSERT_TRUE(a->mbOnGround);
    ASSERT_TRUE(CFSM_Jump(a).Attach());
    EXPECT_EQ(a->mnJumpPhase, 1);
    EXPECT_EQ(a->Playing(), "jumpup");
    // No step lies between the attach and this check, so gravity has not yet taken anything off
    // the 18.
    EXPECT_FLOAT_EQ(a->mpBody->GetLinearVelocity().y, 18.f);
    Step(10);
    EXPECT_FALSE(a->mbOnGround);
    EXPECT_FALSE(CFSM_Jump(a).Attach()); // the air jump is a repeat
    EXPECT_EQ(a->mnJumpPhase, 2);
    EXPECT_EQ(a->Playing(), "fangun");
    // The air jump sets the speed instead of adding to it: ten steps of flight have changed it,
    // yet it is exactly 18 again.
    EXPECT_FLOAT_EQ(a->mpBody->GetLinearVelocity().y, 18.f);
    Step(5);
    // Kept to show that the third press leaves the flight alone: with no step in between, any
    // difference would come from the press itself.
    const float vy = a->mpBody->GetLinearVelocity().y;
    EXPECT_FALSE(CFSM_Jump(a).Attach());
    EXPECT_EQ(a->mnJumpPhase, 2);
    EXPECT_FLOAT_EQ(a->mpBody->GetLinearVelocity().y, vy);
    EXPECT_GT(StepUntilLanded(a), 0);
    EXPECT_TRUE(a->mbOnGround);
}

TEST_F(ActionPlayerTest, LandingFromAStandingJumpCrouchesWithDustTwice)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbAI = false;
    Step(5);
    ASSERT_TRUE(CFSM_Jump(a).Attach());
    Step(20);
    EXPECT_EQ(a->Playing(), "zhikong"); // after the take-off
    ASSERT_GT(StepUntilLanded(a), 0);
    EXPECT_EQ(a->Flag(), FSMS_FALLEN);
    EXPECT_EQ(a->Playing(), "jumpdown");
    // 16 steps are about 0.267 s, just past the end of the animation, so the crouch has given way
    // to idle.
    Step(16); // "jumpdown" is 0.25 s
    EXPECT_EQ(a->Flag(), FSMS_IDLE);
    EXPECT_EQ(a->Playing(), "idle");
    EXPECT_EQ(DustPlayed(), 2u);
}

TEST_F(ActionPlayerTest, LandingWhileRunningGoesStraightBackToTheRun)
{
    TestActor* a = Spawn(0, COBY_HERO);
    a->mbAI = false;
    Step(5);
    // The run goes on first so that the jump starts from a moving actor; the landing then has a
    // run to return to.
    ASSERT_TRUE(CFSM_Move(a).Attach());
    ASSERT_TRUE(CFSM_Jump(a).Attach());
    // The jump drops the run's speed until the next Move.
    EXPECT_FLOAT_EQ(a->mpBody->GetLinearVelocity().x, 0.f);
    Step(1);
    EXPECT_NEAR(a->mpBody->GetLinearVelocity().x, 12.2f, 0.5f);
    ASSERT_GT(StepUntilLanded(a), 0);
    EXPECT_EQ(a->Flag(), FSMS_MOVE);
    EXPECT_EQ(a->Playing(), "move");
    // Idle at the bottom and the run above it: the jump left nothing behind on the stack.
    EXPECT_EQ(a->Depth(), 2);
    EXPECT_EQ(DustPlayed(), 1u);
}

TEST_F(ActionPlayerTest, AFrictionlessSurfaceEndsNoJump)
{
    // Set before the actor spawns, so its first contact with the floor already sees no friction.
    ground_->GetFixtureList()->SetFriction(0.f);
    TestActor* a = Spawn(0, COBY_HERO, 200.f);
    a->mbAI = false;
    // The airborne state is set by hand instead of through a jump, so a change of phase during the
    // two seconds could only come from touching the floor.
    a->mbOnGround = false;
    a->mnJumpPhase = 1;
    Step(120);
    EXPECT_EQ(a->mnJumpPhase, 1);
    EXPECT_FALSE(a->mbOnGround);
    EXPECT_NEAR(a->GetPos().y, 65.f, 2.f); // it does stand on it
}

TEST_F(ActionPlayerTest, ActorsOfAKindPassEachOtherAndTheHeroIsSlowedByMonsters)
{
    // The monsters are 60 wide and stand 20 apart, so they overlap by 40 from the start; bodies
    // that collided would be pushed apart or counted as touching.
    TestActor* m1 = Spawn(0);
    TestActor* m2 = Spawn(20);
    TestActor* hero = Spawn(200, COBY_HERO);
    hero->mbAI = false;
    Step(5);
    EXPECT_EQ(m1->mnTouchCount + m2->mnTouchCount, 0);
    // The hero runs into them and through them.
    hero->SetDir(-1.f);
    ASSERT_TRUE(CFSM_Move(hero).Attach());
    bool slowed = false;
    for (int i = 0; i < 120; ++i) {
        Step(1);
        if (hero->mnTouchCount > 0) {
            slowed = true;
            // Touching a monster cuts the run to six tenths: 12.2 * 0.6 = 7.32 to the left.
            EXPECT_NEAR(hero->mpBody->GetLinearVelocity().x, -12.2f * 0.6f, 0.01f);
        }
    }
    EXPECT_TRUE(slowed);
    // From 200 to -50 are 250 units. Even at the slowed speed, 7.32 * 32 / 60 or about 3.9 units a
    // step, 120 steps cover some 468, so falling short would mean that the monsters blocked the
    // way.
    EXPECT_LT(hero->GetPos().x, -50.f);
    // Contacts are counted down again once the hero has left both monsters behind.
    EXPECT_EQ(hero->mnTouchCount, 0);
    // The monsters never pushed each other apart.
    EXPECT_NEAR(m2->GetPos().x - m1->GetPos().x, 20.f, 0.5f);
}

// One row of the damage test: the kind that is hit, the damage asked for and the range the loss
// must stay in. The upper end is exclusive, so the hero's fixed loss of 100 needs a limit slightly
// above 100.
struct DamageCase {
    E_COBYTYPE kind;
    float damage;
    float minLoss, maxLoss; // [min, max)
};

TEST_F(ActionPlayerTest, DamageOfMonstersVariesByAQuarterTheHerosDoesNot)
{
    // A fixed seed gives the same 400 rolls in every run, so the spread check below cannot fail by
    // chance.
    qe::Random::seed(20261224);
    const DamageCase cases[] = {
        {COBY_MONSTER, 100.f, 75.f, 125.f},
        {COBY_HERO, 100.f, 100.f, 100.0001f},
        {COBY_MONSTER, 12.9f, 12.9f * 0.75f, 12.9f * 1.25f},
    };
    for (const DamageCase& c : cases) {
        TestActor* a = Spawn(0, c.kind);
        // Keeps the hits from putting the actor into the hurt state, so each one meets it in the
        // same condition.
        a->mbNoHurt = true;
        // Starting from the wrong ends makes the first loss replace both values.
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < 400; ++i) {
            a->mfHp = 1000.f; // fine enough a float for the loss to show
            const float before = a->mfHp;
            a->BeAttack(c.damage, 0, 0);
            const float loss = before - a->mfHp;
            lo = std::min(lo, loss);
            hi = std::max(hi, loss);
        }
        EXPECT_GE(lo, c.minLoss - 0.01f);
        EXPECT_LT(hi, c.maxLoss + 0.001f);
        if (c.kind == COBY_MONSTER) {
            // The full spread is half the damage, so for 100 the losses must cover more than 40 of
            // the possible 50.
            EXPECT_GT(hi - lo, c.damage * 0.4f); // it does spread
        }
        Drop(a);
        // No engine frame runs during the 400 hits, so their numbers are still playing; they are
        // released before the next kind starts.
        CCEffect::ClearAll();
    }
}

TEST_F(ActionPlayerTest, HitNumbersShowTheTruncatedDamageInTheEffectOfTheHitKind)
{
    struct Case {
        int hitKind;
        float damage;
        const char* file;
        const char* text;
    };
    // 999.99 must show 999, which rounding would turn into 1000. The unknown kind 7 falls back to
    // the effect of kind 0.
    const Case cases[] = {
        {0, 12.9f, "ress/effect/zhandou_bengzi.ccbi", "12"},
        {1, 250.f, "ress/effect/zhandou_bengzi_bj.ccbi", "250"},
        {2, 999.99f, "ress/effect/zhandou_bengzi_zm.ccbi", "999"},
        {7, 3.f, "ress/effect/zhandou_bengzi.ccbi", "3"},
    };
    // A hero is hit because its damage does not vary, which makes the text predictable.
    TestActor* hero = Spawn(0, COBY_HERO);
    hero->mfHp = 1e6f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Kinds 0 and 7 share a file, so without this the count of 1 below could include a copy
        // from an earlier row.
        CCEffect::ClearAll();
        hero->BeAttack(c.damage, 0, c.hitKind);
        frames(60);
        ASSERT_EQ(CCEffect::mmEffects.count(c.file), 1u);
        CCEffect* e = CCEffect::mmEffects.find(c.file)->second;
        auto* label = dynamic_cast<qe::LabelBMFont*>(e->GetChildByTag(5555));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->getString(), c.text);
    }
}

TEST_F(ActionPlayerTest, HurtDeathAndHitsAfterDeath)
{
    TestActor* m = Spawn(0);
    m->mfHp = 100.f;
    m->BeAttack(10.f, 0, 0);
    EXPECT_EQ(m->Flag(), FSMS_BEATTACK);
    // Set before the first hurt state runs out: the next hit still takes health but leaves the
    // actor idle.
    m->mbNoHurt = true;
    Step(30);
    m->BeAttack(10.f, 0, 0);
    EXPECT_EQ(m->Flag(), FSMS_IDLE);
    // Deadly for every roll: at most 85 health is left after two hits of 7.5 or more, and the
    // weakest roll of 500 takes 375.
    m->BeAttack(500.f, 0, 0);
    EXPECT_EQ(m->Flag(), FSMS_DIED);
    EXPECT_EQ(m->Playing(), "death1");
    EXPECT_FALSE(m->IsLiving());
    const float hp = m->mfHp;
    // Neither kind of hit may touch a dead actor: the health stays put and the kill is credited
    // once.
    m->BeAttack(500.f, 1, 0);
    m->BeSkillCard(500.f, true);
    EXPECT_EQ(m->mfHp, hp);
    EXPECT_EQ(m->mnKills, 1);
}

TEST_F(ActionPlayerTest, SkillCardHitsNeverFlinchAndKillWithTheFirstDeath)
{
    TestActor* m = Spawn(0);
    m->mfHp = 100.f;
    m->BeSkillCard(40.f, false);
    // Exactly 40 is gone although the target is a monster, so card damage does not vary as
    // BeAttack's does.
    EXPECT_FLOAT_EQ(m->mfHp, 60.f);
    EXPECT_EQ(m->Flag(), FSMS_IDLE);
    frames(60); // the first number is back in the cache
    // Takes the remaining 60 to exactly 0, which already counts as dead.
    m->BeSkillCard(60.f, false);
    EXPECT_EQ(m->Flag(), FSMS_DIED);
    EXPECT_EQ(m->Playing(), "death1");
    frames(60);
    EXPECT_EQ(CCEffect::mmEffects.count("ress/effect/zhandou_benzi.ccbi"), 2u);
}

TEST_F(ActionPlayerTest, NearestEnemyOfTheHeroAmongTheMonsters)
{
    TestActor* hero = Spawn(0, COBY_HERO);
    TestActor* far = Spawn(300);
    TestActor* near = Spawn(-100);
    TestActor* tie = Spawn(100);
    TestActor* dead = Spawn(10);
    // Each list entry gets a reference of its own, released at the end of the test. The order
    // matters too: near stands before tie, which decides the draw.
    for (TestActor* m : {far, near, tie, dead}) {
        m->retain();
        layer_->mvMonsters.push_back(m);
    }
    dead->BeAttack(1e6f, 0, 0);
    struct Case {
        qe::Vec2 from;
        float range;
        TestActor* expected;
    };
    // The last row is 20000 away. Its square, 4e8, is over the limit, so even a range of 1e6 finds
    // nothing.
    const Case cases[] = {
        {{0, 65.5f}, 1000.f, near},  // -100 and +100 tie: the earlier in the list stays
        {{0, 65.5f}, 99.f, nullptr}, // the dead one at 10 does not count
        {{300, 65.5f}, 0.f, far},    // a range of 0 finds only what stands on the point
        {{301, 65.5f}, 0.f, nullptr}, {{250, 65.5f}, 60.f, far},
        {{90, 65.5f}, 1000.f, tie},   {{0, 20065.5f}, 1e6f, nullptr}, // beyond the 1e8 search limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x) + " within " + std::to_string(c.range));
        EXPECT_EQ(hero->GetNearestEnemy(c.from, c.range), c.expected);
    }
    for (CActionPlayer* m : layer_->mvMonsters) m->release();
    layer_->mvMonsters.clear();
}

TEST_F(ActionPlayerTest, NearestEnemyOfAMonsterIsOnlyTheLivingHero)
{
    TestActor* hero = Spawn(100, COBY_HERO);
    TestActor* m = Spawn(0);
    TestActor* other = Spawn(50);
    other->retain();
    // The other monster stands at 50, closer than the hero at 100, and must still never be chosen.
    layer_->mvMonsters.push_back(other);
    EXPECT_EQ(m->GetNearestEnemy(m->GetPos(), 400.f), nullptr); // no hero in the account
    g_pGameinfo->mUserInfo.mpHero = hero;
    EXPECT_EQ(m->GetNearestEnemy(m->GetPos(), 400.f), hero);
    // The range includes its end: the hero is exactly 100 away, so 99 misses it and 100 finds it.
    EXPECT_EQ(m->GetNearestEnemy(m->GetPos(), 99.f), nullptr);
    EXPECT_EQ(m->GetNearestEnemy(m->GetPos(), 100.f), hero);
    hero->BeAttack(1e6f, 0, 0);
    EXPECT_EQ(m->GetNearestEnemy(m->GetPos(), 400.f), nullptr);
    other->release();
    layer_->mvMonsters.clear();
}

TEST_F(ActionPlayerTest, BodiesFromThePoolTakeTheKindsGroup)
{
    TestActor* hero = Spawn(0, COBY_HERO);
    b2Body* body = hero->mpBody;
    ASSERT_TRUE(body);
    EXPECT_FLOAT_EQ(body->GetMass(), 1.f);
    EXPECT_TRUE(body->IsFixedRotation());
    b2Fixture* f = body->GetFixtureList();
    EXPECT_FLOAT_EQ(f->GetFriction(), 9.98f);
    // In Box2D, fixtures that share a negative group never collide, so heroes pass each other and
    // so do monsters, while -2 against -1 is left to the ordinary filter.
    EXPECT_EQ(f->GetFilterData().groupIndex, -2);
    EXPECT_EQ(CCollObject::FromBody(body), hero);
    hero->Detach();
    EXPECT_EQ(hero->mpBody, nullptr);
    // Detaching also cuts the link from the body to the actor, so a contact on the pooled body
    // cannot lead back to its former owner.
    EXPECT_EQ(CCollObject::FromBody(body), nullptr);
    // A monster of the same size takes the pooled body and its own group.
    TestActor* m = Spawn(0);
    EXPECT_EQ(m->mpBody, body);
    EXPECT_EQ(body->GetFixtureList()->GetFilterData().groupIndex, -1);
    EXPECT_TRUE(body->IsEnabled());
    // Attached again, the hero gets a new one.
    hero->Attach(layer_, 1);
    EXPECT_NE(hero->mpBody, nullptr);
    EXPECT_NE(hero->mpBody, body);
}

TEST_F(ActionPlayerTest, MuzzleHeadFeetAndOverlap)
{
    TestActor* a = Spawn(100);
    a->SetPos(qe::Vec2(100, 200));
    EXPECT_EQ(a->GetHeadPos(), qe::Vec2(100, 200 + 65 + 50));
    EXPECT_EQ(a->GetFootPos(), qe::Vec2(100, 135));
    // No frame runs before the muzzle is read, so the bones' world positions have to be worked out
    // here.
    a->mpSkeleton->updateWorldTransform();
    qe::Vec2 right;
    float angle = -1.f;
    a->GetFireInfo(right, &angle);
    const qe::Bone* muzzle = a->mpSkeleton->findBone("shejidian");
    ASSERT_TRUE(muzzle);
    EXPECT_FLOAT_EQ(right.x, 100 + muzzle->getWorldX());
    EXPECT_FLOAT_EQ(angle, muzzle->getWorldRotation());
    a->SetDir(-1.f);
    qe::Vec2 left;
    // The angle is optional. Facing left mirrors the muzzle about the actor's x of 100.
    a->GetFireInfo(left, nullptr);
    EXPECT_FLOAT_EQ(left.x, 100 - muzzle->getWorldX());
    // Edges that just touch count: half the width, 30, plus the other box's 10 gives 40. Half a
    // unit more leaves a gap.
    EXPECT_TRUE(a->IsIntersect(qe::Vec2(100 + 30 + 10, 200), 10, 0));
    EXPECT_FALSE(a->IsIntersect(qe::Vec2(100 + 30 + 10.5f, 200), 10, 0));
    EXPECT_TRUE(a->IsIntersect(qe::Vec2(100, 200 - 65 - 5), 0, 5));
}

} // namespace

namespace {

TEST_F(ActionPlayerTest, AttachingTwiceKeepsOneBodyAndALevelWithoutActorLayerKeepsTheSkeleton)
{
    TestActor* a = Spawn(0);
    b2Body* first = a->mpBody;
    a->Attach(layer_, 1);
    EXPECT_EQ(a->mpSkeleton->getParent(), actors_);
    EXPECT_EQ(CBodyManager::mmBodys.size(), 0u); // the first body came back and was taken again
    EXPECT_EQ(a->mpBody, first);
    // Walks the whole world, because a forgotten earlier body would still point to the actor and
    // make the count 2.
    int bodies = 0;
    for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext()) bodies += CCollObject::FromBody(b) == a;
    EXPECT_EQ(bodies, 1);
    a->Detach();
    // A level whose actor layer is not built yet: the actor keeps its skeleton alive.
    layer_->mpActorLayer = nullptr;
    a->Attach(layer_, 1);
    frames(2);
    EXPECT_EQ(a->mpSkeleton->getParent(), nullptr);
    EXPECT_GE(a->mpSkeleton->referenceCount(), 1);
    a->mpSkeleton->setAnimation(0, "idle", true); // still a whole node (the sanitizer would say)
    a->Detach();
    // Puts the layer's pointer back so the level is torn down as SetUp built it.
    layer_->mpActorLayer = actors_;
}

} // namespace
