// The new monsters' attacks through the level tick: each shows its tell from the start of
// its animation until it strikes, and then reaches the hero within its range and misses it
// beyond.
#include "MonsterWorld.h"

#include <algorithm>
#include <cmath>

#include "CEffect.h"
#include "FSM_Attack.h"
#include "FSM_Move.h"
#include "SkillBase.h"
#include "SkillDash.h"
#include "SkillQuake.h"
#include "SkillSpread.h"
#include "engine/scene/Node.h"

namespace {

// A static box of the level (pixels) for the hero to stand on.
void Ledge(b2World* world, float cx, float top, float w)
{
    b2BodyDef def;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(w / 64.f, 10.f / 32.f, b2Vec2(cx / 32.f, (top - 10.f) / 32.f), 0.f);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.friction = 0.8f;
    body->CreateFixture(&fix);
}

class MonsterAttack : public MonsterWorld {
protected:
    void SetUp() override
    {
        MonsterWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A floor long enough for a table of cases side by side.
        AddGround(-1000.f, 2000.f);
        AddHero();
        hero_->mfHp = hero_->mfHpMax = 1e6f;
    }
    // What one attack did: when its tell was up, when the hero was first hurt.
    struct Run {
        int tellFrames = 0;    // frames the tell was shown
        bool tellHurt = false; // the hero lost hit points while the tell was up
        int hurtFrame = -1;    // first frame the hero was hurt, -1 never
        int tellEnd = -1;      // the frame the tell went
        std::string tell;      // the tell's file
        bool tellWhereSkillSays = false;
    };
    // Starts the attack of `slot` on a monster that rolls no attacks of its own and ticks
    // the level for `seconds`.
    Run Attack(CMonster* m, int slot, float seconds = 4.f)
    {
        Run run;
        m->mvSkillChance.assign(m->mvSkills.size(), 0);
        m->mpTarget = hero_;
        const float hp = hero_->mfHp;
        EXPECT_TRUE(CFSM_Attack(m, slot).Attach());
        for (int frame = 0; frame < int(seconds * 60.f); ++frame) {
            const bool telling = m->mpWarn != nullptr;
            if (telling) {
                ++run.tellFrames;
                run.tell = m->mpWarn->mstrName;
                run.tellWhereSkillSays = m->mpWarn->mpNode->isVisible() && m->mnWarnSlot == slot;
            }
            Tick(1);
            if (hero_->mfHp < hp && run.hurtFrame < 0) {
                run.hurtFrame = frame;
                if (m->mpWarn) run.tellHurt = true;
            }
            if (telling && !m->mpWarn && run.tellEnd < 0) run.tellEnd = frame;
        }
        return run;
    }
};

// A table of cases for each new pattern and the new monsters' other attacks: the tell, then
// the strike within reach, or nothing beyond it.
TEST_F(MonsterAttack, EachAttackTellsThenStrikesWithinItsRangeOnly)
{
    struct Case {
        const char* name;
        int id;
        int slot;
        float dx, dy;   // the hero from the monster, dy of its feet from the floor
        float monsterY; // -1: on the floor
        bool hits;
        const char* tell;
    };
    const Case cases[] = {
        {"charge, near", 8, 0, 180.f, 0.f, -1.f, true, "ress/effect/tell_charge.ccbi"},
        {"charge, at its attack range", 8, 0, 300.f, 0.f, -1.f, true, "ress/effect/tell_charge.ccbi"},
        {"charge, beyond its run", 8, 0, 560.f, 0.f, -1.f, false, "ress/effect/tell_charge.ccbi"},
        {"charge, to the left", 8, 0, -250.f, 0.f, -1.f, true, "ress/effect/tell_charge.ccbi"},
        {"volley, in reach", 9, 0, 300.f, 0.f, -1.f, true, "ress/effect/tell_volley.ccbi"},
        {"volley, beyond its shots' flight", 9, 0, 700.f, 0.f, -1.f, false, "ress/effect/tell_volley.ccbi"},
        {"swoop, below it", 10, 1, 150.f, 0.f, 300.f, true, "ress/effect/tell_charge.ccbi"},
        {"swoop, too far", 10, 1, 600.f, 0.f, 300.f, false, "ress/effect/tell_charge.ccbi"},
        {"sting, in reach", 10, 0, 250.f, 0.f, 300.f, true, "ress/effect/tell_volley.ccbi"},
        {"ground wave, on the same floor", 11, 0, 300.f, 0.f, -1.f, true, "ress/effect/tell_quake.ccbi"},
        {"ground wave, on the other side", 11, 0, -380.f, 0.f, -1.f, true, "ress/effect/tell_quake.ccbi"},
        {"ground wave, beyond its run", 11, 0, 600.f, 0.f, -1.f, false, "ress/effect/tell_quake.ccbi"},
        {"ground wave, on a ledge above it", 11, 0, 250.f, 100.f, -1.f, false, "ress/effect/tell_quake.ccbi"},
        {"hammer, in front", 11, 1, 80.f, 0.f, -1.f, true, "ress/effect/tell_blow.ccbi"},
        {"hammer, too far", 11, 1, 300.f, 0.f, -1.f, false, "ress/effect/tell_blow.ccbi"},
        {"flak, in reach", 12, 1, 350.f, 0.f, -1.f, true, "ress/effect/tell_volley.ccbi"},
        {"flak, beyond it", 12, 1, 800.f, 0.f, -1.f, false, "ress/effect/tell_volley.ccbi"},
        {"aimed volley, below it", 13, 0, 300.f, 0.f, 300.f, true, "ress/effect/tell_volley.ccbi"},
        {"aimed volley, beyond it", 13, 0, 900.f, 0.f, 300.f, false, "ress/effect/tell_volley.ccbi"},
        {"tyrant's stomp, on the same floor", 7, 0, 420.f, 0.f, -1.f, true, "ress/effect/tell_quake.ccbi"},
        {"tyrant's stomp, behind it", 7, 0, -420.f, 0.f, -1.f, true, "ress/effect/tell_quake.ccbi"},
        {"tyrant's stomp, on a ledge above it", 7, 0, 360.f, 100.f, -1.f, false, "ress/effect/tell_quake.ccbi"},
        {"tyrant's stomp, beyond its run", 7, 0, 900.f, 0.f, -1.f, false, "ress/effect/tell_quake.ccbi"},
        {"tyrant's volley, beyond its shots' flight", 7, 1, 1200.f, 0.f, -1.f, false, "ress/effect/tell_volley.ccbi"},
    };
    float x = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 3000.f;
        CMonster* m = Monster(c.id, x, c.monsterY);
        ASSERT_NE(m, nullptr);
        ASSERT_LT(size_t(c.slot), m->mvSkills.size());
        m->mvSkillChance.assign(m->mvSkills.size(), 0); // it attacks only when told
        const float floorY = 65.5f;                     // the hero's centre standing on the floor
        if (c.dy > 0.f) Ledge(layer_->GetWorld(), x + c.dx, c.dy, 160.f);
        hero_->SetPos(qe::Vec2(x + c.dx, floorY + c.dy + 0.5f));
        hero_->mfHp = 1e6f;
        Tick(20); // everyone settles on the ground
        const Run run = Attack(m, c.slot);
        EXPECT_EQ(run.tell, c.tell) << "its tell";
        EXPECT_TRUE(run.tellWhereSkillSays) << "shown for this attack";
        EXPECT_GE(run.tellFrames, 20) << "long enough to be seen and dodged";
        EXPECT_FALSE(run.tellHurt) << "nothing strikes while it tells";
        if (c.hits) {
            EXPECT_GE(run.hurtFrame, 0) << "it strikes";
            EXPECT_GE(run.hurtFrame, run.tellEnd) << "after the tell";
        } else {
            EXPECT_LT(run.hurtFrame, 0) << "out of its reach";
        }
        EXPECT_EQ(m->mpWarn, nullptr) << "the tell is gone once it struck";
        // The next case starts without this monster's shots in flight.
        m->BeAttack(1e9f, 0, 0);
        Tick(90);
    }
}

// A charge carries the walker about its fly distance along the ground and no further; the
// brain takes no step of its own meanwhile.
TEST_F(MonsterAttack, AChargeRunsItsDistanceWhileTheBrainWaits)
{
    hero_->SetPos(qe::Vec2(3000.f, 65.5f)); // far ahead: what it charges at
    CMonster* m = Monster(8, 0.f);
    ASSERT_NE(m, nullptr);
    m->mvSkillChance = {0};
    auto* dash = dynamic_cast<CSkillDash*>(m->mvSkills[0]);
    ASSERT_NE(dash, nullptr);
    Tick(20);
    m->SetDir(1.f);
    const float x0 = m->GetPos().x;
    m->mpTarget = hero_;
    ASSERT_TRUE(CFSM_Attack(m, 0).Attach());
    bool charged = false, moved = false;
    float end = x0, speed = -1.f;
    for (int i = 0; i < 240 && (!charged || dash->IsBusy()); ++i) {
        Tick(1);
        charged = charged || dash->IsBusy();
        if (dash->IsBusy()) {
            EXPECT_TRUE(m->SkillMovesIt());
            moved = moved || Top(m) == FSMS_MOVE;
        } else if (charged) {
            end = m->GetPos().x;
            speed = m->mpBody->GetLinearVelocity().x;
        }
    }
    ASSERT_TRUE(charged);
    EXPECT_FALSE(moved) << "no walk of its own during a charge";
    EXPECT_FALSE(dash->IsBusy()) << "the charge ended";
    EXPECT_GT(end - x0, dash->mfDistance * 0.75f);
    EXPECT_LT(end - x0, dash->mfDistance * 1.05f);
    EXPECT_NEAR(speed, 0.f, 0.01f) << "it stops at the end";
}

// A wall ends a charge: the walker stops against it.
TEST_F(MonsterAttack, AWallEndsACharge)
{
    hero_->SetPos(qe::Vec2(3000.f, 65.5f));
    b2BodyDef def;
    b2Body* wall = layer_->GetWorld()->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(20.f / 32.f, 200.f / 32.f, b2Vec2(220.f / 32.f, 200.f / 32.f), 0.f);
    wall->CreateFixture(&shape, 0.f);
    CMonster* m = Monster(8, 0.f);
    ASSERT_NE(m, nullptr);
    m->mvSkillChance = {0};
    auto* dash = dynamic_cast<CSkillDash*>(m->mvSkills[0]);
    ASSERT_NE(dash, nullptr);
    Tick(20);
    m->mpTarget = hero_;
    ASSERT_TRUE(CFSM_Attack(m, 0).Attach());
    bool charged = false;
    for (int i = 0; i < 120; ++i) {
        Tick(1);
        charged = charged || dash->IsBusy();
    }
    ASSERT_TRUE(charged);
    EXPECT_FALSE(dash->IsBusy());
    EXPECT_LT(m->GetPos().x + m->mSize.x * 0.5f, 202.f) << "not through the wall";
}

// A swooping flyer comes back to where it started.
TEST_F(MonsterAttack, ASwoopReturnsTheFlyerToItsPlace)
{
    CMonster* m = Monster(10, 0.f, 300.f);
    ASSERT_NE(m, nullptr);
    m->mvSkillChance = {0, 0};
    hero_->SetPos(qe::Vec2(150.f, 65.5f));
    Tick(10);
    const qe::Vec2 start = m->GetPos();
    m->mpTarget = hero_;
    ASSERT_TRUE(CFSM_Attack(m, 1).Attach());
    float lowest = start.y;
    for (int i = 0; i < 240; ++i) {
        Tick(1);
        lowest = std::min(lowest, m->GetPos().y);
    }
    EXPECT_LT(lowest, start.y - 150.f) << "it dove at the hero";
    EXPECT_NEAR(m->GetPos().x, start.x, 1.f);
    EXPECT_NEAR(m->GetPos().y, start.y, 1.f);
    ASSERT_NE(m->mpBody, nullptr);
    EXPECT_NEAR(m->mpBody->GetLinearVelocity().Length(), 0.f, 0.01f) << "and hovers again";
}

// A volley spreads its shots evenly over its fan around the line of fire.
TEST_F(MonsterAttack, AVolleyFansItsShotsAroundTheLineOfFire)
{
    CMonster* m = Monster(9, 0.f);
    ASSERT_NE(m, nullptr);
    auto* volley = dynamic_cast<CSkillSpread*>(m->mvSkills[0]);
    ASSERT_NE(volley, nullptr);
    EXPECT_EQ(volley->mnShotCount, 5);
    EXPECT_FLOAT_EQ(volley->mfSpreadAngle, 50.f);
    m->mpTarget = hero_;
    std::vector<b2Body*> before;
    for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext()) before.push_back(b);
    volley->OnFire(qe::Vec2(0.f, 200.f), qe::Vec2(-1.f, 0.f));
    std::vector<float> angles;
    for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext())
        if (b->IsEnabled() && std::find(before.begin(), before.end(), b) == before.end()) {
            const b2Vec2 v = b->GetLinearVelocity();
            angles.push_back(std::atan2(v.y, v.x) * 57.29578f);
        }
    ASSERT_EQ(angles.size(), 5u);
    // Around 180 degrees: 180, ±167.5, ±155.
    std::vector<float> off;
    for (float a : angles) off.push_back(180.f - std::fabs(a));
    std::sort(off.begin(), off.end());
    const float expected[] = {0.f, 12.5f, 12.5f, 25.f, 25.f};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(off[i], expected[i], 0.05f) << i;
}

} // namespace
