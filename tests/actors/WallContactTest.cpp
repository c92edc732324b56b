// An actor's grip holds it on floors and slopes, never on the side of a wall.
#include <cmath>

#include "ActorWorld.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"

namespace {

class WallContactTest : public ActorWorld {
protected:
    // A solid box (no object on it, as the map's solid boxes) in pixels.
    b2Body* Box(float cx, float cy, float hw, float hh)
    {
        b2BodyDef def;
        def.position.Set(cx / 32.f, cy / 32.f);
        b2Body* body = layer_->GetWorld()->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(hw / 32.f, hh / 32.f);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.friction = 0.2f;
        body->CreateFixture(&fixture);
        return body;
    }
};

TEST_F(WallContactTest, AnActorRunningIntoAWallInTheAirFallsDownIt)
{
    // Wall face at x 400 from the floor up to 2000; the actor (60 wide) starts against it.
    Box(450.f, 1000.f, 50.f, 1000.f);
    const float dirs[] = {1.f, -1.f};
    for (float dir : dirs) {
        SCOPED_TRACE(dir);
        TestActor* a = Spawn(dir > 0.f ? 368.f : 532.f, COBY_HERO, 600.f);
        a->mbAI = false;
        a->SetDir(dir);
        ASSERT_TRUE(CFSM_Move(a).Attach());
        Step(60);
        ASSERT_TRUE(a->mbMoveHeld);
        EXPECT_LT(a->GetPos().y, 100.f) << "a second of pushing into the wall: down on the floor";
        EXPECT_NEAR(a->GetPos().x, dir > 0.f ? 370.f : 530.f, 3.f) << "the wall still stops it";
        Drop(a);
    }
}

TEST_F(WallContactTest, FloorsAndSlopesKeepTheirGrip)
{
    // A 30 degree slope rising to the right from x 1000.
    b2BodyDef def;
    b2Body* slope = layer_->GetWorld()->CreateBody(&def);
    b2EdgeShape edge;
    const float rise = std::tan(30.f / 57.29578f);
    edge.SetTwoSided(b2Vec2(1000.f / 32.f, 0.f), b2Vec2(2000.f / 32.f, 1000.f * rise / 32.f));
    b2FixtureDef fixture;
    fixture.shape = &edge;
    fixture.friction = 0.8f;
    slope->CreateFixture(&fixture);

    TestActor* flat = Spawn(0.f, COBY_HERO);
    // Its bottom corner on the slope, 500 px up it.
    TestActor* onSlope = Spawn(1500.f, COBY_HERO, 500.f * rise + 65.5f + 30.f * rise);
    for (TestActor* a : {flat, onSlope}) a->mbAI = false;
    Step(20);
    const float x0 = onSlope->GetPos().x;
    const float y0 = onSlope->GetPos().y;
    Step(60);
    EXPECT_NEAR(onSlope->GetPos().x, x0, 2.f) << "standing on a slope it does not slide";
    EXPECT_NEAR(onSlope->GetPos().y, y0, 2.f);
    EXPECT_TRUE(onSlope->mbOnGround);

    // Sliding along the floor: its grip stops the actor.
    flat->mpBody->SetLinearVelocity(b2Vec2(2.f, 0.f));
    Step(30);
    EXPECT_NEAR(flat->mpBody->GetLinearVelocity().x, 0.f, 0.05f);
}

TEST_F(WallContactTest, ARunningActorStepsOntoALowLipAndJumpsOnFromIt)
{
    // The floor ends at x 3200; past an 80 px gap a ground line starts at 3280, and one
    // 10 px higher: a lip the actor runs into with its feet below it.
    b2BodyDef def;
    b2Body* far = layer_->GetWorld()->CreateBody(&def);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(3280.f / 32.f, 10.f / 32.f), b2Vec2(4000.f / 32.f, 10.f / 32.f));
    b2FixtureDef fixture;
    fixture.shape = &edge;
    fixture.friction = 0.8f;
    far->CreateFixture(&fixture);

    TestActor* a = Spawn(3100.f, COBY_HERO);
    a->mbAI = false;
    a->SetDir(1.f);
    ASSERT_TRUE(CFSM_Move(a).Attach());
    Step(90);
    EXPECT_GT(a->GetPos().x, 3400.f) << "over the gap and on";
    EXPECT_NEAR(a->GetPos().y, 75.5f, 2.f) << "standing on the far line";
    const float y0 = a->GetPos().y;
    CFSM_Jump(a).Attach();
    Step(10);
    EXPECT_GT(a->GetPos().y, y0 + 40.f) << "it can still jump";
}

} // namespace
