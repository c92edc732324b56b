// Real actors on the level's floors and in its death zones.
#include "../actors/ActorWorld.h"

#include <cmath>

#include "CEDirFloor.h"
#include "DeathZone.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"

namespace {

// A static box of the level (pixels), carrying `object` for the world to release.
b2Body* LevelBox(b2World* world, float cx, float cy, float w, float h, CCollObject* object)
{
    b2BodyDef def;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(w / 64.f, h / 64.f, b2Vec2(cx / 32.f, cy / 32.f), 0.f);
    b2FixtureDef fix;
    fix.shape = &shape;
    body->CreateFixture(&fix);
    object->mbBodyOwned = true;
    CCollObject::SetBodyObject(body, object);
    return body;
}

using FloorActors = ActorWorld;

TEST_F(FloorActors, AJumpGoesUpThroughAOneWayFloorAndLandsOnIt)
{
    // The ledge's top at 160 px, reachable by a double jump from the floor.
    LevelBox(layer_->GetWorld(), 0.f, 150.f, 400.f, 20.f, new CCEDirFloor());
    TestActor* hero = Spawn(0.f, COBY_HERO);
    Step(5);
    ASSERT_TRUE(CFSM_Jump(hero).Attach());
    float highest = 0.f;
    bool passed = false, endedInside = false, groundInside = false;
    for (int i = 0; i < 120; ++i) {
        if (i == 10) CFSM_Jump(hero).Attach(); // the air jump
        Step(1);
        highest = std::max(highest, hero->GetPos().y);
        passed = passed || hero->GetFootPos().y > 160.f;
        // Passing up through the floor is no landing.
        if (!passed && hero->GetFootPos().y > 20.f) {
            endedInside = endedInside || hero->mnJumpPhase == 0;
            groundInside = groundInside || hero->mbOnGround;
        }
    }
    ASSERT_TRUE(passed) << "highest " << highest;
    EXPECT_FALSE(endedInside) << "the jump ended inside the floor";
    EXPECT_FALSE(groundInside) << "the hero stood in mid-air";
    EXPECT_EQ(hero->mnJumpPhase, 0) << "the landing on the ledge ended the jump";
    EXPECT_TRUE(hero->mbOnGround);
    EXPECT_NEAR(hero->GetFootPos().y, 160.f, 3.f) << "standing on the ledge, not the floor below";
}

TEST_F(FloorActors, AJumpIntoTheSideOfAOneWayFloorGoesOn)
{
    LevelBox(layer_->GetWorld(), 400.f, 150.f, 400.f, 20.f, new CCEDirFloor());
    TestActor* hero = Spawn(120.f, COBY_HERO);
    hero->mbAI = false;
    Step(5);
    hero->SetDir(1.f);
    CFSM_Move(hero).Attach();
    ASSERT_TRUE(CFSM_Jump(hero).Attach());
    bool sideways = false;
    float endedAt = -1.f; // the foot's height when the jump ended
    for (int i = 0; i < 60 && endedAt < 0.f; ++i) {
        Step(1);
        const float foot = hero->GetFootPos().y;
        sideways = sideways || (hero->GetPos().x + 30.f > 200.f && foot < 140.f && foot > 20.f);
        if (hero->mnJumpPhase == 0) endedAt = foot;
    }
    ASSERT_TRUE(sideways) << "the jump met the floor's side";
    EXPECT_NEAR(endedAt, 160.f, 4.f) << "the jump ends on the floor's top, not at its side";
}

TEST_F(FloorActors, ADeathZoneKillsTheHeroAndMonstersAlike)
{
    auto* zone = new CDeathZone();
    zone->mpGameLayer = layer_;
    zone->mRespawn = {-300.f, 100.f};
    LevelBox(layer_->GetWorld(), 400.f, 20.f, 200.f, 40.f, zone);
    TestActor* hero = Spawn(400.f, COBY_HERO, 200.f);
    g_pGameinfo->mUserInfo.mpHero = hero;
    TestActor* monster = Spawn(460.f, COBY_MONSTER, 200.f);
    Step(60);
    EXPECT_EQ(hero->Flag(), FSMS_DIED);
    EXPECT_EQ(monster->Flag(), FSMS_DIED);
    EXPECT_NEAR(hero->GetFootPos().y, 40.f, 3.f) << "the zone is solid";
    Step(240); // the death animation ends: the hero's revival point is the zone's
    EXPECT_EQ(layer_->GetStartPoint(), zone->mRespawn);
    EXPECT_TRUE(layer_->mbPaused) << "the hero's death ended the level";
}

} // namespace
