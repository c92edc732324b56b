// Building a section from its layout and map: layers, bounds and every object group.
#include "LevelFixture.h"

#include <cmath>
#include <fstream>

#include "CEDirFloor.h"
#include "DeathZone.h"
#include "LockPlayerObject.h"
#include "MoveDirFloor.h"
#include "PickupPoint.h"
#include "PortalBoxObject.h"
#include "SpawnInfo.h"
#include "TimeLineObj.h"
#include "AppDelegate.h"
#include "CEffect.h"
#include "engine/scene/ParallaxNode.h"
#include "engine/ui/AnimationManager.h"

namespace {

// Map height in pixels. The map's y runs down and the scene's runs up, so expected heights are
// written as kMapH minus the map's y: a ground at 1200 lies at 80 px, or 2.5 m at 32 px to the
// metre.
constexpr float kMapH = 1280.f;

using SectionBuild = LevelFixture;

// Each layer is found by its tag, and its scroll ratio is read back from the parallax node. The
// marked layer is used as it is: there are three children, with no extra one added for the actors.
TEST_F(SectionBuild, LayersTakeTheirRatiosAndTheMarkedOneCarriesTheActors)
{
    Build();
    qe::ParallaxNode* parallax = mpLayer->mpParallaxNode;
    ASSERT_NE(parallax, nullptr);
    EXPECT_EQ(parallax->getParent(), mpLayer);
    EXPECT_EQ(parallax->getLocalZOrder(), -6);
    struct Want {
        int tag;
        qe::Vec2 ratio;
        int z;
    } want[] = {{1, {0.2f, 1.f}, 0}, {2, {1.f, 1.f}, 1}, {3, {1.f, 1.f}, 2}};
    ASSERT_EQ(parallax->getChildrenCount(), 3u);
    for (const auto& w : want) {
        qe::Node* child = parallax->getChildByTag(w.tag);
        ASSERT_NE(child, nullptr) << w.tag;
        qe::Vec2 ratio, offset;
        ASSERT_TRUE(parallax->getRatio(child, ratio, offset));
        EXPECT_EQ(ratio, w.ratio) << "layer " << w.tag;
        EXPECT_EQ(child->getLocalZOrder(), w.z);
    }
    EXPECT_EQ(mpLayer->GetActorLayer(), parallax->getChildByTag(3));
    ASSERT_NE(mpLayer->GetAnimationManager(), nullptr);
    EXPECT_EQ(mpLayer->GetAnimationManager()->getRunningTimeline(), "run");
    EXPECT_EQ(mpLayer->GetTileMap(), nullptr) << "the map is dropped once read";
    EXPECT_EQ(mpLayer->GetMapSize(), (qe::Vec2{4000.f, kMapH}));
    // 1280 - 1040 - 40 gives a start height of 200 px.
    EXPECT_EQ(mpLayer->GetStartPoint(), (qe::Vec2{200.f, kMapH - 1040.f - 40.f})) << "the last Born counts";
}

// Here the node has four children, because an empty layer is added for the actors. Its z order of
// 3 puts it in front of the map's own layers, so the actors are not hidden by the scenery.
TEST_F(SectionBuild, WithoutAMarkerAnEmptyActorLayerGoesOnTop)
{
    Select({"nomarker"});
    Build();
    qe::ParallaxNode* parallax = mpLayer->mpParallaxNode;
    ASSERT_EQ(parallax->getChildrenCount(), 4u);
    qe::Vec2 ratio, offset;
    ASSERT_TRUE(parallax->getRatio(parallax->getChildByTag(2), ratio, offset));
    EXPECT_EQ(ratio, (qe::Vec2{0.5f, 0.25f}));
    qe::Node* actors = mpLayer->GetActorLayer();
    ASSERT_NE(actors, nullptr);
    EXPECT_EQ(actors->getParent(), parallax);
    EXPECT_EQ(actors->getLocalZOrder(), 3);
    EXPECT_EQ(actors->getChildrenCount(), 0u);
    // A map without a start object still builds, and the start point stays at the origin.
    EXPECT_EQ(mpLayer->GetStartPoint(), (qe::Vec2{0.f, 0.f})) << "no Born object";
}

TEST_F(SectionBuild, GroundBoxesAndFloorsBecomeBodies)
{
    Build();
    // Bounds, ground, solid box, one-way ledge, timeline, death zone, portal, lock area,
    // moving floor, pickup, and the two monsters placed at the start: the respawn point
    // and the lock without an area have none.
    EXPECT_EQ(BodyCount(), 12);

    b2Body* ground = nullptr;
    b2Body* bounds = nullptr;
    for (b2Body* b = mpLayer->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
        // Only the ground and the bounds are made of edges. Their height tells them apart: the
        // ground's body sits at 2.5 m, the bounds' at zero or below.
        if (b->GetFixtureList()->GetType() != b2Shape::e_edge) continue;
        (b->GetPosition().y > 0.f ? ground : bounds) = b;
    }
    ASSERT_NE(ground, nullptr);
    EXPECT_FLOAT_EQ(ground->GetPosition().x, 0.f);
    EXPECT_FLOAT_EQ(ground->GetPosition().y, (kMapH - 1200.f) / 32.f);
    // Box2D puts new fixtures at the head of a body's list, so the edges do not come in map order.
    // Sorting by rise puts the flat edge first and the slope second, whatever the order was.
    std::vector<std::pair<float, float>> edges; // rise in pixels, friction
    for (b2Fixture* f = ground->GetFixtureList(); f; f = f->GetNext()) {
        auto* e = static_cast<b2EdgeShape*>(f->GetShape());
        edges.push_back({(e->m_vertex2.y - e->m_vertex1.y) * 32.f, f->GetFriction()});
        EXPECT_EQ(f->GetDensity(), 0.f);
    }
    ASSERT_EQ(edges.size(), 2u);
    std::sort(edges.begin(), edges.end());
    EXPECT_NEAR(edges[0].first, 0.f, 1e-4f);
    EXPECT_NEAR(edges[0].second, 0.2f, 1e-6f);
    EXPECT_NEAR(edges[1].first, 50.f, 1e-3f) << "the editor's y offsets are negated";
    EXPECT_NEAR(edges[1].second, 1.0f, 1e-6f);

    ASSERT_NE(bounds, nullptr);
    int n = 0;
    // The bounds have no friction, so a body pressed against one cannot cling to it.
    for (b2Fixture* f = bounds->GetFixtureList(); f; f = f->GetNext(), ++n) EXPECT_EQ(f->GetFriction(), 0.f);
    EXPECT_EQ(n, 3);

    auto floors = Objects<CCEDirFloor>();
    ASSERT_EQ(floors.size(), 1u) << "type 1 is one-way, type 0 plain ground";
    const b2AABB box = floors[0].first->GetFixtureList()->GetAABB(0);
    // Box2D's default polygon skin is 0.01 m, or 0.32 px, which is why half a pixel of tolerance
    // is enough but an exact comparison would fail.
    EXPECT_NEAR(box.lowerBound.x * 32.f, 700.f, 0.5f); // the AABB holds the polygon skin
    EXPECT_NEAR(box.upperBound.y * 32.f, kMapH - 1000.f, 0.5f);
    EXPECT_EQ(floors[0].second->mnCobyType, COBY_FLOOR);
}

TEST_F(SectionBuild, TriggersZonesLocksAndSpawnsCarryTheirData)
{
    Build();
    auto zones = Objects<CDeathZone>();
    ASSERT_EQ(zones.size(), 1u);
    // The zone stores the respawn position itself, 1280 - 1100 - 30 = 150 px high, so it needs no
    // body for the respawn point.
    EXPECT_EQ(zones[0].second->mRespawn, (qe::Vec2{1120.f, kMapH - 1100.f - 30.f})) << "the centre of cp1";

    auto portals = Objects<CPortalBoxObject>();
    ASSERT_EQ(portals.size(), 1u);
    // Portals and lock areas share group -1, so under Box2D's group rule they never touch each
    // other, yet they can still meet the actors of group -2. The death zone's group 0 leaves the
    // choice to the category and mask bits.
    EXPECT_EQ(portals[0].first->GetFixtureList()->GetFilterData().groupIndex, -1);
    EXPECT_EQ(zones[0].first->GetFixtureList()->GetFilterData().groupIndex, 0);

    auto timelines = Objects<CTimeLineObj>();
    ASSERT_EQ(timelines.size(), 1u);
    EXPECT_EQ(timelines[0].second->mstrTimeline, "door");

    ASSERT_EQ(mpLayer->mvLocks.size(), 2u) << "one lock per group";
    CLockPlayerObject* lock = mpLayer->mvLocks[0];
    EXPECT_EQ(lock->mfAreaWidth, 600.f);
    EXPECT_EQ(lock->mfAreaHeight, 300.f);
    // The two lock points share the height 1280 - 900 - 300 = 80 px, and they lie 610 px apart,
    // ten more than the area is wide.
    EXPECT_EQ(lock->mLockL, (qe::Vec2{1990.f, kMapH - 900.f - 300.f}));
    EXPECT_EQ(lock->mLockR, (qe::Vec2{2600.f, kMapH - 900.f - 300.f}));
    ASSERT_EQ(lock->mvWaves.size(), 3u) << "a type without '/' is no wave";
    const float delays[] = {0.f, 2.5f, 3.f};
    const int allies[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lock->mvWaves[i]->mfDelay, delays[i]) << i;
        // The time left starts at the full delay, so a wave has its whole wait ahead of it when
        // the section is built.
        EXPECT_EQ(lock->mvWaves[i]->mfDelayLeft, delays[i]) << i;
        EXPECT_EQ(lock->mvWaves[i]->mnAlly, allies[i]) << i;
        EXPECT_NE(lock->mvWaves[i]->mpSkeletonData, nullptr);
    }
    EXPECT_EQ(lock->mvWaves[1]->mPos, (qe::Vec2{2420.f, kMapH - 1100.f - 40.f}));
    auto lockBodies = Objects<CLockPlayerObject>();
    // A lock without an area is still kept with its wave; it only gets no body that could be
    // touched.
    ASSERT_EQ(lockBodies.size(), 1u) << "the second lock has no area";
    EXPECT_EQ(lockBodies[0].first->GetFixtureList()->GetFilterData().groupIndex, -1);
    EXPECT_EQ(mpLayer->mvLocks[1]->mvWaves.size(), 1u);

    ASSERT_EQ(mpLayer->mvSpawnRecords.size(), 2u) << "monster type 0 and the boss; type 0/0 is ignored";
    EXPECT_EQ(mpLayer->mvSpawnRecords[0]->mPos, (qe::Vec2{3220.f, kMapH - 1100.f - 40.f}));
    EXPECT_EQ(mpLayer->mvSpawnRecords[1]->mfScale, 1.5f) << "monster 6, the boss";

    auto pickups = Objects<CPickupPoint>();
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_EQ(pickups[0].second->mnKind, 2);
    EXPECT_EQ(pickups[0].second->mnWeaponRow, 0) << "not a weapon: nothing to give";

    qe::Node* actors = mpLayer->GetActorLayer();
    // The monsters of the lock's waves are absent from this count: their skeleton data is loaded
    // with the section, but no node of theirs is on the layer yet.
    ASSERT_EQ(actors->getChildrenCount(), 4u)
        << "the moving floor's effect, the extra decoration and the two monsters' skeletons";
}

// The test drives the floor by hand: its Tick sets the velocity, then the world's Step moves the
// body. Swapping the two would move the body with the velocity of the frame before.
TEST_F(SectionBuild, TheMovingFloorTravelsBetweenItsBounds)
{
    Build();
    auto floors = Objects<CMoveDirFloor>();
    ASSERT_EQ(floors.size(), 1u);
    b2Body* body = floors[0].first;
    CMoveDirFloor* floor = floors[0].second;
    // The centre lies at 1280 - 1000 - 12 = 268 px, so the floor travels between 168 and 368 px.
    const float centreY = kMapH - 1000.f - 12.f;
    // A kinematic body moves by its velocity alone, so neither gravity nor the weight of those
    // standing on it changes its course.
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    EXPECT_FALSE(body->IsSleepingAllowed());
    EXPECT_TRUE(floor->mbVertical);
    EXPECT_FLOAT_EQ(floor->mfLow, centreY - 100.f);
    EXPECT_FLOAT_EQ(floor->mfHigh, centreY + 100.f);
    EXPECT_NEAR(body->GetPosition().y * 32.f, centreY, 1e-3f);
    float lowest = 1e9f, highest = -1e9f;
    int turns = 0, dir = 1;
    for (int i = 0; i < 60 * 8; ++i) {
        floor->Tick(body, 1.f / 60.f);
        EXPECT_NEAR(std::fabs(body->GetLinearVelocity().y), 2.f, 1e-5f) << "64 px/s is 2 m/s";
        EXPECT_EQ(body->GetLinearVelocity().x, 0.f);
        // The comma keeps both parts under the if: a turn is counted and the new direction
        // remembered, so each reversal counts once.
        if (floor->mnDir != dir) ++turns, dir = floor->mnDir;
        mpLayer->GetWorld()->Step(1.f / 60.f, 3, 2);
        const float y = body->GetPosition().y * 32.f;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    // At 64 px/s the first 100 px take 1.56 s and each full run of 200 px takes 3.13 s, so the
    // turns fall at about 1.56, 4.69 and 7.81 s, just inside the eight seconds.
    EXPECT_GE(turns, 3);
    // One step covers 64 / 60 = 1.07 px, so the floor may pass a bound by a step or so before it
    // turns.
    EXPECT_NEAR(highest, centreY + 100.f, 2.5f);
    EXPECT_NEAR(lowest, centreY - 100.f, 2.5f);
    ASSERT_NE(floor->mpEffect, nullptr);
    ASSERT_NE(floor->mpEffect->mpNode, nullptr);
    // The body steps once more after the last Tick, so the effect may trail it by about one pixel.
    EXPECT_NEAR(floor->mpEffect->mpNode->getPositionY(), body->GetPosition().y * 32.f, 2.5f) << "the effect follows";
    EXPECT_TRUE(floor->mpEffect->mpNode->isVisible()) << "started";
}

// A section with one broken object is refused with the file and the object named.
TEST_F(SectionBuild, BrokenObjectsRefuseTheSection)
{
    // Each case is a map with one object, always id 7, in the named group; the last field is text
    // the error must contain. Edges are counted from 1: in the floor case the factors 0/3 fault
    // the flat first edge, in the slope case 3/0 faults the second, which rises 40 px over 50. The
    // gate called door names a timeline that exists, but no trigger in its map runs it.
    struct Case {
        const char* name;
        const char* group;
        const char* object;
        const char* says;
    } cases[] = {
        {"a layer speed of two parts", "layerspeed", R"(<object id="7" name="1" type="0.5/1" width="1" height="1"/>)",
         "three parts"},
        {"a layer speed that is no number", "layerspeed",
         R"(<object id="7" name="1" type="a/1/0" width="1" height="1"/>)", "three parts"},
        {"a moving floor of four parts", "MoveDirFloor",
         R"(<object id="7" name="lift" type="1/-100/100/64" width="128" height="24"/>)", "five parts"},
        {"a moving floor with an empty effect", "MoveDirFloor",
         R"(<object id="7" name="lift" type="1/-100/100/64/" width="128" height="24"/>)", "five parts"},
        {"a moving floor whose effect is missing", "MoveDirFloor",
         R"(<object id="7" name="lift" type="0/-100/100/64/no_such_fx" width="128" height="24"/>)", "no_such_fx"},
        {"a wave of an unknown monster", "QRMonsterandLock",
         R"(<object id="7" name="999" type="1/0" width="40" height="40"/>)", "999"},
        {"a box without a size", "Box", R"(<object id="7" name="solid" type="0" x="5" y="5"/>)", "width"},
        {"a ground of one point", "Box", R"(<object id="7" name="ground" type="1"><polyline points="0,0"/></object>)",
         "two points"},
        {"a floor without friction", "Box",
         R"(<object id="7" name="ground" type="0/3"><polyline points="0,0 100,0 100,-50"/></object>)",
         "edge 1 is a floor with friction factor 0"},
        {"a slope without friction", "Box",
         R"(<object id="7" name="ground" type="3/0"><polyline points="0,0 100,0 150,-40"/></object>)",
         "edge 2 is a floor with friction factor 0"},
        {"a monster named by no number", "Monster", R"(<object id="7" name="boss" type="0" width="4" height="4"/>)",
         "monster id"},
        {"an extra decoration that is missing", "Additional",
         R"(<object id="7" name="deco" type="no_such_deco" width="4" height="4"/>)", "no_such_deco"},
        {"a timeline trigger naming no timeline", "TimeLine",
         R"(<object id="7" name="no_such_timeline" width="40" height="40"/>)", "no timeline"},
        {"a gate naming no timeline", "Gate", R"(<object id="7" name="no_such_timeline" width="40" height="300"/>)",
         "no timeline"},
        {"a gate no trigger opens", "Gate", R"(<object id="7" name="door" width="40" height="300"/>)", "never open"},
        {"a weapon pickup without a weapon id", "PickupPoint",
         R"(<object id="7" name="1" type="effect_only" width="4" height="4"/>)", "weapon id"},
        {"a weapon pickup whose layout is missing", "PickupPoint",
         R"(<object id="7" name="1" type="no_such_glow/201" width="4" height="4"/>)", "no_such_glow"},
    };
    for (const auto& c : cases) {
        const std::string file = (dir_ / "broken.tmx").string();
        // The stream is a temporary, so the file is closed and fully written at the end of this
        // statement, before the layer reads it. Opening it again for the next case empties it
        // first.
        std::ofstream(file) << R"(<?xml version="1.0"?><map orientation="orthogonal" width="10" height="10" )"
                            << R"(tilewidth="32" tileheight="32" infinite="0"><objectgroup id="1" name=")" << c.group
                            << R"(">)" << c.object << "</objectgroup></map>";
        // A fresh layer for each case keeps what a refused build left behind out of the next one.
        // It is not handed to the fixture, so the loop releases it.
        CGameLayer* layer = new CGameLayer();
        ASSERT_TRUE(layer->init());
        // The map is replaced for this layer alone, so the fixture's section entry stays as it
        // was.
        layer->mstrMapFile = file;
        std::string error;
        EXPECT_FALSE(layer->BuildSection(error)) << c.name;
        // The error has to lead an editor to the spot, so the file, the group, the object's id and
        // the reason are all checked.
        EXPECT_NE(error.find(file), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.group), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("id 7"), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        layer->release();
    }
}

TEST_F(SectionBuild, ALayoutWithoutTheSectionsTimelineIsRefused)
{
    // The name is changed before the layer is built, since the build looks the timeline up in the
    // layout. The error must name both the layout file and the timeline.
    g_pGameinfo->mvSceneInfo[0].mstrTimeline = "no_such_run";
    mpLayer = new CGameLayer();
    std::string error;
    EXPECT_FALSE(mpLayer->BuildSection(error));
    EXPECT_NE(error.find("section.ccbi"), std::string::npos) << error;
    EXPECT_NE(error.find("no_such_run"), std::string::npos) << error;
}

// Two layers are alive at once, as they are when sections change. Camera state shared between them
// would show up in the new layer's position, which is compared with values worked out by hand.
TEST_F(SectionBuild, ANewSectionsCameraDoesNotFollowTheLastSectionsHero)
{
    // The last section's layer, on its way out while the new one is built, ends with its
    // hero far to the right and its view shaken.
    CGameLayer* last = new CGameLayer();
    ASSERT_TRUE(last->init());
    Build();
    // The old layer was only initialised, never built, so it has no map size of its own for the
    // camera to work with.
    last->mMapSize = mpLayer->GetMapSize();
    last->SetViewCenter({3000.f, 300.f}, true, false);
    last->DoShakeCamera(7.f, 0.4f);
    last->SetViewCenter({3000.f, 300.f}, true, true);
    // Without a shake left over in the old layer, the last check below would pass without proving
    // anything.
    ASSERT_NE(last->mCamera.mLastShake.y, 0.f);

    // Off target, the run term follows this layer's hero only, which has not moved yet.
    const qe::Vec2 onTarget{g_Winsizehalf.x - 1200.f, g_Winsizehalf.y - 400.f};
    mpLayer->setPosition(onTarget + qe::Vec2{10.f, 0.f});
    mpLayer->SetViewCenter({1000.f, 300.f}, true, false);
    // Starting 10 px off, one call closes 70/3600 of the gap, about 0.19 px, and leaves 9.81. A
    // term taken from the other layer's hero would change this.
    EXPECT_NEAR(mpLayer->getPositionX(), onTarget.x + 10.f - 10.f * 70.f / 3600.f, 1e-3f);
    mpLayer->setPosition(onTarget);
    mpLayer->SetViewCenter({1000.f, 300.f}, true, false);
    EXPECT_EQ(mpLayer->getPosition(), onTarget);
    mpLayer->setPosition(onTarget);
    mpLayer->DoShakeCamera(7.f, 0.4f);
    // Starting on target, the layer may differ from it only by its own new shake. Removing the old
    // layer's offset first would shift the result by that amount.
    mpLayer->SetViewCenter({1000.f, 300.f}, true, true);
    EXPECT_NEAR(mpLayer->getPositionY() - onTarget.y, mpLayer->mCamera.mLastShake.y, 1e-3f)
        << "no stale shake offset taken out";
    last->release();
}

TEST_F(SectionBuild, ALevelWithoutSectionsIsRefused)
{
    // With the list empty there is no first entry to read a layout or map from, so the build has
    // to report this as an error and return false.
    g_pGameinfo->mvSceneInfo.clear();
    mpLayer = new CGameLayer();
    std::string error;
    EXPECT_FALSE(mpLayer->BuildSection(error));
    EXPECT_NE(error.find("no section"), std::string::npos) << error;
}

} // namespace
