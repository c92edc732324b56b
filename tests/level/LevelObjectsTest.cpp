// Level objects in play: portals and the end of the level, one-way and moving floors.
#include "LevelFixture.h"

#include <cmath>

#include "CEDirFloor.h"
#include "GameScene.h"
#include "MoveDirFloor.h"
#include "PortalBoxObject.h"
#include "TimeLineObj.h"
#include "UIGameLayer.h"
#include "engine/ui/AnimationManager.h"

namespace {

class Actor : public CCollObject {
public:
    explicit Actor(int kind = COBY_HERO) : CCollObject(kind) {}
};

b2Body* Box(b2World* world, b2BodyType type, b2Vec2 at, float hw, float hh, int group, CCollObject* object)
{
    b2BodyDef def;
    def.type = type;
    def.position = at;
    def.fixedRotation = true;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(hw, hh);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.density = 1.f;
    fix.friction = 1.f;
    fix.filter.groupIndex = static_cast<int16>(group);
    body->CreateFixture(&fix);
    CCollObject::SetBodyObject(body, object);
    return body;
}

using LevelObjects = LevelFixture;

int SaveRequests(const std::vector<Json::Value>& requests)
{
    int saves = 0;
    for (const auto& r : requests) saves += r["type"].asInt() == 1;
    return saves;
}

// The hero walks into the portal of the fixture section (a body standing in it) while
// the end countdown is where the case puts it.
TEST_F(LevelObjects, APortalWinsOnceOrMovesOnWithTheSameHud)
{
    struct Case {
        const char* what;
        std::vector<std::string> sections;
        float endDelay; // at the frame the portal fires; 0: the kill target is not met
        float timeLeft; // on the clock then; 0: no clock
        bool win;
        size_t sectionsAfter;
    } cases[] = {
        {"the last section", {"section"}, 0.f, 0.f, true, 0},
        {"the last section, the kill target met the same frame", {"section"}, 1.5f, 0.f, true, 0},
        {"the last section, the countdown running out the same frame", {"section"}, 1.01f, 0.f, true, 0},
        {"an earlier section", {"section", "nomarker"}, 0.f, 0.f, false, 1},
        // The level is won already: moving on as well would save the win and go on playing.
        {"an earlier section, the kill target met", {"section", "nomarker"}, 1.5f, 0.f, true, 2},
        // The section left behind must not fail the level during the fade.
        {"an earlier section, the clock nearly out", {"section", "nomarker"}, 0.f, 0.3f, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Select(c.sections);
        director_->runWithScene(CGameScene::create());
        frames(2);
        CGameLayer* layer = g_pGameinfo->mpGameLayer;
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->GetBuildError().empty()) << layer->GetBuildError();
        CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
        ASSERT_NE(hud, nullptr);

        Actor hero;
        layer->mpHeroObject = &hero;
        b2Body* body = Box(layer->GetWorld(), b2_dynamicBody, {3930.f / 32.f, 180.f / 32.f}, 0.4f, 0.4f, -2, &hero);
        body->SetGravityScale(0.f);
        layer->mfEndDelay = c.endDelay;
        g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = c.timeLeft;
        frames(2);
        ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), c.sectionsAfter);
        CCollObject::SetBodyObject(body, nullptr);
        layer->mpHeroObject = nullptr;
        frames(120); // past any countdown and the fade to the next section

        auto ends = traced("level_end");
        EXPECT_EQ(SaveRequests(traced("request")), c.win ? 1 : 0);
        if (c.win) {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_TRUE(ends[0]["win"].asBool());
            EXPECT_EQ(traced("level_start").size(), 1u) << "no next section after the win";
        } else {
            auto starts = traced("level_start");
            ASSERT_EQ(starts.size(), 2u);
            // Only the next section may end the level (its clock, here).
            for (const auto& e : ends) EXPECT_GT(e["frame"].asInt(), starts[1]["frame"].asInt());
            EXPECT_EQ(ends.empty(), c.timeLeft <= 0.f);
            CGameLayer* next = g_pGameinfo->mpGameLayer;
            ASSERT_NE(next, nullptr);
            EXPECT_NE(next, layer);
            EXPECT_EQ(g_pGameinfo->mpUIGameLayer, hud) << "the same HUD object";
            EXPECT_EQ(hud->getParent(), next->getParent());
        }
        director_->reset();
        CUIGameLayer::Detach(true);
    }
}

// The hero standing in a timeline trigger for a while: the door opens once, not every tick.
TEST_F(LevelObjects, ATimelineTriggerRunsItsTimelineOnceWhileTheHeroStaysInIt)
{
    Build();
    auto triggers = Objects<CTimeLineObj>();
    ASSERT_EQ(triggers.size(), 1u);
    const b2Vec2 at = triggers[0].first->GetFixtureList()->GetAABB(0).GetCenter();
    qe::AnimationManager* timelines = mpLayer->GetAnimationManager();
    ASSERT_TRUE(timelines->hasTimeline("door"));
    int doors = 0;
    timelines->setCompletedCallback([&] { doors += timelines->getLastCompletedTimeline() == "door"; });

    Actor hero;
    mpLayer->mpHeroObject = &hero;
    b2Body* body = Box(mpLayer->GetWorld(), b2_dynamicBody, at, 0.4f, 0.4f, -2, &hero);
    body->SetGravityScale(0.f);
    for (int i = 0; i < 120; ++i) { // two seconds; the door's timeline lasts half of one
        mpLayer->Tick(1.f / 60.f);
        timelines->update(1.f / 60.f);
    }
    EXPECT_EQ(doors, 1);
    EXPECT_EQ(Objects<CTimeLineObj>().size(), 0u) << "the trigger is gone";
    timelines->clearCompletedCallback();
    CCollObject::SetBodyObject(body, nullptr);
    mpLayer->mpHeroObject = nullptr;
}

// A one-way floor, standing or moving, in front of an actor moving as the case says.
TEST_F(LevelObjects, OneWayFloorsLetActorsUpAndThroughTheSideAndHoldThemFromAbove)
{
    enum Floor { kStanding, kMoving };
    struct Case {
        const char* what;
        Floor floor;
        b2Vec2 from, velocity;
        float gravity;
        // Where the actor is after two seconds, with a tolerance: standing on the floor
        // (its top at y 5.1, the actor's half height 0.5) or gone through it.
        b2Vec2 at;
        float tol;
        bool passedAbove; // it rose above the floor on the way
    } cases[] = {
        {"jumping up through it lands on it", kStanding, {0.f, 2.f}, {0.f, 20.f}, 1.f, {0.f, 5.6f}, 0.06f, true},
        {"the same through a moving floor", kMoving, {0.f, 2.f}, {0.f, 20.f}, 1.f, {0.f, 5.6f}, 0.06f, true},
        {"walking into its side passes", kStanding, {-4.f, 5.f}, {10.f, 0.f}, 0.f, {16.f, 5.f}, 1.f, false},
        {"the same for a moving floor", kMoving, {-4.f, 5.f}, {10.f, 0.f}, 0.f, {16.f, 5.f}, 1.f, false},
        {"falling onto it from above stops", kStanding, {1.f, 9.f}, {0.f, 0.f}, 1.f, {1.f, 5.6f}, 0.06f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGameLayer layer;
        b2World* world = layer.GetWorld();
        CCollObject* floor = nullptr;
        b2Body* floorBody = nullptr;
        if (c.floor == kStanding) {
            floor = new CCEDirFloor();
            floorBody = Box(world, b2_staticBody, {0.f, 5.f}, 2.f, 0.1f, 0, floor);
        } else {
            auto* moving = new CMoveDirFloor();
            moving->SetInfo({0.f, 160.f}, true, 0.f, 0.f); // held in place, yet a moving floor
            floor = moving;
            floorBody = Box(world, b2_kinematicBody, {0.f, 5.f}, 2.f, 0.1f, 0, floor);
        }
        Actor actor;
        b2Body* body = Box(world, b2_dynamicBody, c.from, 0.5f, 0.5f, -2, &actor);
        body->SetGravityScale(c.gravity);
        body->SetLinearVelocity(c.velocity);
        float highest = -1e9f;
        for (int i = 0; i < 120; ++i) {
            floor->Tick(floorBody, 1.f / 60.f);
            world->Step(1.f / 60.f, 3, 2);
            highest = std::max(highest, body->GetPosition().y);
        }
        EXPECT_NEAR(body->GetPosition().x, c.at.x, c.tol);
        EXPECT_NEAR(body->GetPosition().y, c.at.y, c.tol);
        EXPECT_EQ(highest > 5.6f, c.passedAbove) << "highest " << highest;
        if (c.passedAbove) {
            EXPECT_NEAR(body->GetLinearVelocity().y, 0.f, 0.05f) << "at rest on it";
        }
        CCollObject::SetBodyObject(body, nullptr);
        floor->mbBodyOwned = true; // the world's to release
    }
}

// A moving floor's round trip between its bounds, at its speed, on either axis.
TEST_F(LevelObjects, AMovingFloorGoesBetweenItsBoundsAtItsSpeed)
{
    struct Case {
        bool vertical;
        float low, high, speed; // pixels, pixels per second
        float metresPerSecond;
    } cases[] = {
        {true, -100.f, 100.f, 64.f, 2.f}, // 200 px up and down at 2 m/s
        {false, -50.f, 150.f, 96.f, 3.f},
        {false, 0.f, 320.f, 160.f, 5.f},
    };
    const qe::Vec2 centre(400.f, 320.f);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical " : "horizontal ") + std::to_string(int(c.low)) + "/" +
                     std::to_string(int(c.high)) + " at " + std::to_string(int(c.speed)));
        CGameLayer layer;
        b2World* world = layer.GetWorld();
        auto* floor = new CMoveDirFloor();
        floor->SetInfo(centre, c.vertical, c.low, c.high);
        floor->mfSpeed = c.speed;
        const float base = c.vertical ? centre.y : centre.x;
        EXPECT_FLOAT_EQ(floor->mfLow, base + c.low);
        EXPECT_FLOAT_EQ(floor->mfHigh, base + c.high);
        b2Body* body = Box(world, b2_kinematicBody, {centre.x / 32.f, centre.y / 32.f}, 2.f, 0.1f, 0, floor);
        floor->mbBodyOwned = true;
        float lowest = 1e9f, highest = -1e9f;
        std::vector<int> turns; // the ticks at which it turned
        int dir = floor->mnDir;
        const int ticks = int(60.f * 3.f * (c.high - c.low) / c.speed); // a trip and a half
        for (int i = 0; i < ticks; ++i) {
            floor->Tick(body, 1.f / 60.f);
            const b2Vec2 v = body->GetLinearVelocity();
            ASSERT_NEAR(std::fabs(c.vertical ? v.y : v.x), c.metresPerSecond, 1e-5f);
            ASSERT_EQ(c.vertical ? v.x : v.y, 0.f) << "along its axis only";
            if (floor->mnDir != dir) turns.push_back(i), dir = floor->mnDir;
            world->Step(1.f / 60.f, 3, 2);
            const float p = (c.vertical ? body->GetPosition().y : body->GetPosition().x) * 32.f;
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        const float perTick = c.speed / 60.f;
        EXPECT_NEAR(highest, base + c.high, perTick + 0.01f);
        EXPECT_NEAR(lowest, base + c.low, perTick + 0.01f);
        ASSERT_GE(turns.size(), 2u);
        // From one bound to the other takes the distance over the speed.
        const float trip = (c.high - c.low) / c.speed * 60.f;
        EXPECT_NEAR(float(turns[1] - turns[0]), trip, 2.f);
    }
}

// A standing floor body is never pushed, whatever its speed.
TEST_F(LevelObjects, AMovingFloorOnAStaticBodyStaysPut)
{
    CGameLayer layer;
    auto* floor = new CMoveDirFloor();
    floor->SetInfo({100.f, 100.f}, false, -50.f, 50.f);
    floor->mfSpeed = 64.f;
    b2Body* body = Box(layer.GetWorld(), b2_staticBody, {100.f / 32.f, 100.f / 32.f}, 1.f, 0.1f, 0, floor);
    floor->mbBodyOwned = true;
    for (int i = 0; i < 30; ++i) floor->Tick(body, 1.f / 60.f);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.f);
    EXPECT_EQ(body->GetPosition().x * 32.f, 100.f);
}

} // namespace
