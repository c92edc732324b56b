// The level run: fixed steps, floors, triggers, the clock, the end and the stars.
#include "LevelFixture.h"
#include "TestBodies.h"

#include <cmath>

#include "CEDirFloor.h"
#include "GameScene.h"
#include "PortalBoxObject.h"
#include "TimeLineObj.h"
#include "engine/scene/Director.h"
#include "engine/ui/AnimationManager.h"

namespace {

using Actor = ContactStandIn;
// Positions and half extents are in metres, and a negative group shared by two bodies keeps them
// from colliding under Box2D's group rule.
inline b2Body* Box(b2World* world, b2BodyType type, b2Vec2 at, float hw, float hh, int group, CCollObject* object)
{
    return TestBox(world, type, at, hw, hh, group, object);
}

using LevelRun = LevelFixture;

// Each case feeds one frame time and checks both the steps run and the time left over, since a
// wrong carry would only show as a wrong step count frames later.
TEST_F(LevelRun, PhysicsRunsInFixedStepsAndALongFrameRunsOne)
{
    CGameLayer layer;
    struct Case {
        float dt;
        int steps;
        double carry;
    } cases[] = {
        {0.04f, 2, 0.04 - 2.0 / 60.0}, // two steps, about 0.0067 s over
        {0.2f, 1, 0.0},                // past 1/12 s: one step, nothing carried
        {0.01f, 0, 0.01},              // not a step yet
        {0.01f, 1, 0.02 - 1.0 / 60.0}, // now one
        {1.f / 12.f, 1, 0.0},          // with the carry past 1/12 s: one step
        {0.07f, 4, 0.07 - 4.0 / 60.0}, // below the cut: every step it holds
    };
    // The order matters because one layer serves all the cases: the fifth starts with 0.0033 s
    // left by the fourth, so 0.0833 + 0.0033 passes 1/12 s and yields one step, with the carry
    // cleared.
    for (const auto& c : cases) {
        EXPECT_EQ(layer.StepPhysics(c.dt), c.steps) << c.dt;
        EXPECT_NEAR(layer.mFixedStep.mdAccumulator, c.carry, 1e-6) << c.dt;
    }
}

// The calls alternate between two layers. If they shared one accumulator, the second call would
// find 0.02 s, which is more than 1/60 s, and would step already.
TEST_F(LevelRun, EachLevelLayerCarriesItsOwnLeftOverTime)
{
    CGameLayer first, second;
    EXPECT_EQ(first.StepPhysics(0.01f), 0);
    EXPECT_EQ(second.StepPhysics(0.01f), 0) << "the first layer's carry is not the second's";
    EXPECT_EQ(first.StepPhysics(0.01f), 1);
    EXPECT_NEAR(second.mFixedStep.mdAccumulator, 0.01, 1e-6);
}

// The cases sit on the edges of the rule: 60 s earns the time star and 59.9 s does not, 499.5 of
// 500 counts as full health and 499.4 does not, and 0 of 0 counts as full. Any death costs the
// health star, but six deaths cost no more than one, so a win keeps at least its own star.
TEST(StarRule, OneForTheWinOneForAMinuteLeftOneForFullHealthWithoutADeath)
{
    struct Case {
        float timeLeft;
        double hp, hpMax;
        int deaths;
        int stars;
    } cases[] = {
        {75.f, 500.0, 500.0, 0, 3}, {59.9f, 480.0, 500.0, 0, 1}, {60.f, 480.0, 500.0, 0, 2}, {10.f, 499.5, 500.0, 0, 2},
        {10.f, 499.4, 500.0, 0, 1}, {0.f, 0.0, 0.0, 0, 2},       {75.f, 500.0, 500.0, 1, 2}, {10.f, 500.0, 500.0, 6, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGameLayer::StarCount(c.timeLeft, c.hp, c.hpMax, c.deaths), c.stars)
            << c.timeLeft << " s, " << c.hp << "/" << c.hpMax << ", " << c.deaths << " deaths";
}

// One floor meets three bodies in turn: an actor from below, an actor from the side and a shot
// object from above. The world is stepped directly, so the layer's own Tick plays no part.
TEST_F(LevelRun, OneWayFloorsLetActorsUpAndThroughTheSideButHoldThemFromAbove)
{
    CGameLayer layer;
    b2World* world = layer.GetWorld();
    auto* floor = new CCEDirFloor();
    Box(world, b2_staticBody, {0.f, 5.f}, 2.f, 0.1f, 0, floor);

    Actor jumper;
    // The body starts wholly below the floor, its top at 2.5 m against the floor's underside at
    // 4.9 m, so it has to cross the floor to get above it.
    b2Body* body = Box(world, b2_dynamicBody, {0.f, 2.f}, 0.5f, 0.5f, -2, &jumper);
    body->SetLinearVelocity({0.f, 20.f});
    float highest = 0.f;
    for (int i = 0; i < 180; ++i) {
        world->Step(1.f / 60.f, 3, 2);
        highest = std::max(highest, body->GetPosition().y);
    }
    EXPECT_GT(highest, 6.f) << "it jumped up through the floor";
    // The floor's top is at 5 + 0.1 = 5.1 m, and half the body's height puts its centre at 5.6 m.
    EXPECT_NEAR(body->GetPosition().y, 5.6f, 0.05f) << "and stands on it";
    EXPECT_NEAR(body->GetLinearVelocity().y, 0.f, 0.05f);

    Actor walker;
    // It shares group -2 with the jumper standing on the floor, so the jumper cannot block its way
    // either.
    b2Body* side = Box(world, b2_dynamicBody, {-4.f, 5.f}, 0.5f, 0.5f, -2, &walker);
    // Without gravity it stays level with the floor. At 10 m/s one second carries it from -4 to
    // about 6, well past the floor's far end at 2.
    side->SetGravityScale(0.f);
    side->SetLinearVelocity({10.f, 0.f});
    for (int i = 0; i < 60; ++i) world->Step(1.f / 60.f, 3, 2);
    EXPECT_GT(side->GetPosition().x, 4.f) << "walking into its side passes";

    // Anything but an actor meets a one-way floor as a solid box.
    Actor coin(COBY_SHOT);
    // At x = 1.5 it lands on the floor, clear of the jumper around x = 0, and rests at 5.1 + 0.2 =
    // 5.3 m.
    b2Body* drop = Box(world, b2_dynamicBody, {1.5f, 7.f}, 0.2f, 0.2f, 0, &coin);
    for (int i = 0; i < 120; ++i) world->Step(1.f / 60.f, 3, 2);
    EXPECT_NEAR(drop->GetPosition().y, 5.3f, 0.05f);
    // The actors live on the stack and were declared after the layer, so they are destroyed before
    // its world. Unbinding them first leaves no body pointing at a dead object.
    CCollObject::SetBodyObject(body, nullptr);
    CCollObject::SetBodyObject(side, nullptr);
    CCollObject::SetBodyObject(drop, nullptr);
    floor->mbBodyOwned = true; // the world's to release
}

// The ally and the hero are built alike and placed at the same spot, so only the layer's hero
// pointer tells them apart.
TEST_F(LevelRun, ATimelineTriggerRunsItsTimelineOnceForTheHeroOnly)
{
    Build();
    b2World* world = mpLayer->GetWorld();
    auto triggers = Objects<CTimeLineObj>();
    ASSERT_EQ(triggers.size(), 1u);
    b2Body* trigger = triggers[0].first;
    // The fixture's box gives the true middle of the trigger even when its shape is offset from
    // the body's origin.
    const b2Vec2 at = trigger->GetFixtureList()->GetAABB(0).GetCenter();

    Actor ally; // on the hero's side, but not the hero
    b2Body* allyBody = Box(world, b2_dynamicBody, at, 0.4f, 0.4f, -2, &ally);
    allyBody->SetGravityScale(0.f);
    mpLayer->Tick(1.f / 60.f);
    mpLayer->Tick(1.f / 60.f);
    EXPECT_EQ(mpLayer->GetAnimationManager()->getRunningTimeline(), "run");
    EXPECT_TRUE(trigger->IsEnabled());

    Actor hero;
    // The pointer has to be set before the tick in which the contact is handled, or the hero would
    // count as one more ally.
    mpLayer->mpHeroObject = &hero;
    b2Body* heroBody = Box(world, b2_dynamicBody, at, 0.4f, 0.4f, -2, &hero);
    heroBody->SetGravityScale(0.f);
    mpLayer->Tick(1.f / 60.f);
    EXPECT_EQ(mpLayer->GetAnimationManager()->getRunningTimeline(), "door");
    // Disabling the body and unbinding its object together rule out a second firing while the hero
    // still stands inside.
    EXPECT_FALSE(trigger->IsEnabled());
    EXPECT_EQ(CCollObject::FromBody(trigger), nullptr) << "fired once, then gone";
    CCollObject::SetBodyObject(allyBody, nullptr);
    CCollObject::SetBodyObject(heroBody, nullptr);
    mpLayer->mpHeroObject = nullptr;
}

// Half seconds are exact in binary, so the second tick brings the clock to exactly zero, and that
// already ends the level. Running out of time is traced as a hero's death as well as a lost level.
TEST_F(LevelRun, TheClockEndsTheLevelAsFailedWhenItRunsOut)
{
    Build();
    g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 1.f;
    mpLayer->Tick(0.5f);
    EXPECT_FALSE(mpLayer->mbPaused);
    EXPECT_FLOAT_EQ(g_pGameinfo->mfTimeLeft, 0.5f);
    mpLayer->Tick(0.5f);
    EXPECT_TRUE(mpLayer->mbPaused) << "the level ended";
    ASSERT_EQ(traced("hero_died").size(), 1u);
    auto ends = traced("level_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0]["win"].asBool());
    EXPECT_EQ(ends[0]["hash"].asString().size(), 16u);
}

TEST_F(LevelRun, ALevelWithoutTimeNeverTimesOut)
{
    Build();
    // A limit of zero means no limit, so a clock standing at zero must not be taken for one that
    // ran out; the loop covers ten seconds.
    g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 0.f;
    for (int i = 0; i < 600; ++i) mpLayer->Tick(1.f / 60.f);
    EXPECT_FALSE(mpLayer->mbPaused);
    EXPECT_TRUE(traced("level_end").empty());
}

TEST_F(LevelRun, TheEndDelayStopsTheClockAndWinsOnce)
{
    Build();
    g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 100.f;
    mpLayer->mfEndDelay = 1.5f; // the kill target of a normal level was met
    mpLayer->Tick(0.25f);
    EXPECT_FALSE(mpLayer->mbPaused);
    EXPECT_FLOAT_EQ(g_pGameinfo->mfTimeLeft, 100.f) << "the clock holds during the delay";
    mpLayer->Tick(0.25f);
    EXPECT_TRUE(mpLayer->mbPaused);
    // A second end must not trace another level_end, which is why exactly one is expected below.
    mpLayer->EndGame(true); // a portal in the same frame: ignored
    auto ends = traced("level_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0]["win"].asBool());
    // With 100 s left the time star is earned, and no death or lost health takes away the third.
    EXPECT_EQ(ends[0]["stars"].asInt(), 3);
}

// The list of sections works as a queue: its front is the section being played, and the portal
// removes it, so the next one moves to index 0.
TEST_F(LevelRun, APortalLeadsToTheNextSectionAndFromTheLastOneToTheWin)
{
    Select({"section", "nomarker"});
    director_->runWithScene(CGameScene::create());
    frames(2);
    CGameLayer* first = g_pGameinfo->mpGameLayer;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetBuildError().empty()) << first->GetBuildError();
    auto starts = traced("level_start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["level"].asInt(), 101);

    Actor hero;
    first->mpHeroObject = &hero;
    // The portal's place is given in map pixels and divided by 32 for metres; without gravity the
    // body stays inside it.
    b2Body* heroBody = Box(first->GetWorld(), b2_dynamicBody, {3930.f / 32.f, 180.f / 32.f}, 0.4f, 0.4f, -2, &hero);
    heroBody->SetGravityScale(0.f);
    frames(2);
    ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 1u) << "the finished section is dropped";
    EXPECT_EQ(g_pGameinfo->mvSceneInfo[0].mstrTmx, "ress/scene/nomarker.tmx");
    // This comes before the fade, because the first layer goes away during the frames below and
    // must not reach an actor on the test's stack.
    CCollObject::SetBodyObject(heroBody, nullptr);
    first->mpHeroObject = nullptr;
    frames(90); // the fade, the stepping stone, the next section
    CGameLayer* second = g_pGameinfo->mpGameLayer;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(dynamic_cast<CGameScene*>(director_->getRunningScene()), second->getParent());
    // Each section traces its own start, while the end is traced once for the whole level.
    EXPECT_EQ(traced("level_start").size(), 2u);
    EXPECT_TRUE(traced("level_end").empty());
}

// With a single section in the list the same portal leaves it empty, and that turns the step to
// the next section into a win.
TEST_F(LevelRun, APortalInTheLastSectionWins)
{
    director_->runWithScene(CGameScene::create());
    frames(2);
    CGameLayer* layer = g_pGameinfo->mpGameLayer;
    ASSERT_NE(layer, nullptr);
    Actor hero;
    layer->mpHeroObject = &hero;
    b2Body* heroBody = Box(layer->GetWorld(), b2_dynamicBody, {3930.f / 32.f, 180.f / 32.f}, 0.4f, 0.4f, -2, &hero);
    heroBody->SetGravityScale(0.f);
    frames(2);
    EXPECT_TRUE(g_pGameinfo->mvSceneInfo.empty());
    auto ends = traced("level_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0]["win"].asBool());
    CCollObject::SetBodyObject(heroBody, nullptr);
    layer->mpHeroObject = nullptr;
}

} // namespace
