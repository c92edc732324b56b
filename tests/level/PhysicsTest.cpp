// Contact routing, collision groups, the body pool and the static ray cast.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "BodyManager.h"
#include "CollObject.h"
#include "GameLayer.h"
#include "RayCastStaticCallback.h"
#include "TriggerObject.h"

namespace {

// One recorded call. The other side is null when the touched body carries no object, as with plain
// ground.
struct Event {
    E_CONTACT_EVENT kind;
    CCollObject* other;
};

// Records what reaches it.
class Probe : public CCollObject {
public:
    // The flag is optional and belongs to the caller; it must outlive the probe, which writes to
    // it from its destructor.
    explicit Probe(int kind, bool* destroyed = nullptr) : CCollObject(kind), mpDestroyed(destroyed) {}
    ~Probe() override
    {
        // Lets a test see that a release really deleted the object, which it could not check
        // through the dead pointer.
        if (mpDestroyed) *mpDestroyed = true;
    }
    // The contact itself is not kept, because Box2D owns it and frees it when the bodies part. The
    // three overrides store only the kind and the other object, so events stay readable after the
    // step.
    void OnHit(b2Contact*, CCollObject* other) override { mvEvents.push_back({CONTACT_BEGIN, other}); }
    void OnUnHit(b2Contact*, CCollObject* other) override { mvEvents.push_back({CONTACT_END, other}); }
    void OnThrough(b2Contact*, CCollObject* other) override { mvEvents.push_back({CONTACT_PRESOLVE, other}); }
    int Count(E_CONTACT_EVENT kind) const
    {
        int n = 0;
        // Each comparison adds 0 or 1 to the count.
        for (const auto& e : mvEvents) n += e.kind == kind;
        return n;
    }
    std::vector<Event> mvEvents;
    bool* mpDestroyed;
};

class TriggerProbe : public CTriggerObject {
public:
    // The overrides only count and do not call the base class. OnThrough is left alone, so
    // whatever lets bodies pass is the trigger class's own behaviour.
    void OnHit(b2Contact*, CCollObject* other) override
    {
        ++mnHits;
        mpOther = other;
    }
    void OnUnHit(b2Contact*, CCollObject*) override { ++mnUnHits; }
    int mnHits = 0;
    int mnUnHits = 0;
    CCollObject* mpOther = nullptr;
};

b2Body* Box(b2World* world, b2BodyType type, float x, float y, float hw, float hh, int group, CCollObject* object)
{
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(hw, hh);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.density = 1.f;
    // Two fixtures with the same negative group do not collide in Box2D. With different groups or
    // a zero, the category and mask bits decide, and their defaults let everything collide.
    fix.filter.groupIndex = static_cast<int16>(group);
    body->CreateFixture(&fix);
    // Set even when the object is null, which gives a body that takes part in collisions but has
    // nobody to notify.
    CCollObject::SetBodyObject(body, object);
    return body;
}

class Physics : public ::testing::Test {
protected:
    void SetUp() override
    {
        mpLayer = new CGameLayer();
        // Layer and pool are tied together by init: the pool keeps one static world pointer, and
        // init points it at this layer's world. Creating pooled bodies depends on that having
        // happened.
        ASSERT_TRUE(mpLayer->init());
        mpWorld = mpLayer->GetWorld();
        ASSERT_NE(mpWorld, nullptr);
        EXPECT_EQ(CBodyManager::mpWorld, mpWorld);
    }
    // Releases whatever mpLayer holds at that moment, so a test that releases the layer early must
    // put a new one in its place.
    void TearDown() override { mpLayer->release(); }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) mpWorld->Step(1.f / 60.f, 3, 2);
    }
    CGameLayer* mpLayer = nullptr;
    b2World* mpWorld = nullptr;
};

TEST(ContactHandler, TheHigherKindHandlesAndFixtureAWinsTies)
{
    Probe monster(COBY_MONSTER), hero(COBY_HERO), floor(COBY_FLOOR), shot(COBY_SHOT), trigger(COBY_TRIGGER);
    Probe hero2(COBY_HERO);
    // The rows imply a ranking: a trigger, a shot or a floor outranks the actor it meets, and the
    // hero outranks a monster. Swapping hero and monster does not change who handles; swapping two
    // heroes does, because then fixture A wins.
    struct Case {
        const char* name;
        CCollObject* a;
        CCollObject* b;
        CCollObject* handler;
        CCollObject* other;
    } cases[] = {
        {"hero A, monster B", &hero, &monster, &hero, &monster},
        {"monster A, hero B", &monster, &hero, &hero, &monster},
        {"trigger B handles the hero", &hero, &trigger, &trigger, &hero},
        {"shot handles the monster", &monster, &shot, &shot, &monster},
        {"floor handles the actor", &floor, &monster, &floor, &monster},
        {"a lone A handles", &hero, nullptr, &hero, nullptr},
        {"a lone B handles", nullptr, &shot, &shot, nullptr},
        {"equal kinds: A handles", &hero2, &hero, &hero2, &hero},
        {"equal kinds swapped", &hero, &hero2, &hero, &hero2},
    };
    for (const auto& c : cases) {
        CCollObject* handler = nullptr;
        // Preset to a real object, so the rows with a lone side fail unless PickHandler writes
        // null itself.
        CCollObject* other = &trigger;
        ASSERT_TRUE(CCollObject::PickHandler(c.a, c.b, handler, other)) << c.name;
        EXPECT_EQ(handler, c.handler) << c.name;
        EXPECT_EQ(other, c.other) << c.name;
    }
    // With no object on either side there is nobody to call. The result is false, and the handler
    // is cleared so that a stale pointer cannot be used.
    CCollObject* handler = &hero;
    CCollObject* other = &hero;
    EXPECT_FALSE(CCollObject::PickHandler(nullptr, nullptr, handler, other));
    EXPECT_EQ(handler, nullptr);
}

// Two overlapping bodies in a world without gravity, one step: who hears of it.
TEST_F(Physics, ContactsReachTheHandlerTheGroupsAllow)
{
    // Without gravity the bodies move only because the solver pushes them apart, so each case
    // depends on the overlap alone.
    mpWorld->SetGravity(b2Vec2(0.f, 0.f));
    struct Side {
        int kind; // 0: a body without an object
        int group;
        b2BodyType type;
    };
    // Hero, ally and their shots share group -2, monsters and their shots -1, which keeps each
    // side from hitting itself. The portal uses -1 as well and so ignores monsters, while the
    // death zone's 0 meets both sides.
    const Side hero{COBY_HERO, -2, b2_dynamicBody}, monster{COBY_MONSTER, -1, b2_dynamicBody},
        heroShot{COBY_SHOT, -2, b2_dynamicBody}, monsterShot{COBY_SHOT, -1, b2_dynamicBody},
        portal{COBY_TRIGGER, -1, b2_staticBody}, deathZone{COBY_TRIGGER, 0, b2_staticBody}, ground{0, 0, b2_staticBody},
        ally{COBY_HERO, -2, b2_dynamicBody};
    struct Case {
        const char* name;
        Side a, b;
        int handler; // 0 none, 1 a, 2 b
    } cases[] = {
        {"hero touches a monster: the hero handles", hero, monster, 1},
        {"monster first: still the hero", monster, hero, 2},
        {"hero on plain ground: the hero handles alone", ground, hero, 2},
        {"a hero's shot never touches the hero", heroShot, hero, 0},
        {"a hero's shot and an ally", ally, heroShot, 0},
        {"a hero's shot and a monster: the shot", monster, heroShot, 2},
        {"a monster's shot never touches monsters", monsterShot, monster, 0},
        {"a monster's shot and the hero: the shot", hero, monsterShot, 2},
        {"a monster in a portal: nothing", monster, portal, 0},
        {"the hero in a portal: the trigger", hero, portal, 2},
        {"a monster in a death zone: the zone", deathZone, monster, 1},
        {"two bodies without objects: nobody", ground, {0, 0, b2_dynamicBody}, 0},
    };
    for (const auto& c : cases) {
        // Kind 0 stands for a body without an object, so no probe is made and the pointer stays
        // null.
        Probe* pa = c.a.kind ? new Probe(c.a.kind) : nullptr;
        Probe* pb = c.b.kind ? new Probe(c.b.kind) : nullptr;
        b2Body* a = Box(mpWorld, c.a.type, 0.f, 0.f, 1.f, 1.f, c.a.group, pa);
        // Offset by 0.5 with half sizes of 1, the boxes overlap by 1.5 in both directions, so one
        // step is enough to begin a contact.
        b2Body* b = Box(mpWorld, c.b.type, 0.5f, 0.5f, 1.f, 1.f, c.b.group, pb);
        Steps(1);
        Probe* handler = c.handler == 1 ? pa : c.handler == 2 ? pb : nullptr;
        // When nobody handles, this falls back to side a but is not used, since the check below
        // also asks for a handler. It can be null too, as with plain ground.
        Probe* quiet = c.handler == 1 ? pb : pa;
        Probe* expectedOther = c.handler == 1 ? pb : pa;
        if (handler) {
            ASSERT_EQ(handler->Count(CONTACT_BEGIN), 1) << c.name;
            EXPECT_EQ(handler->mvEvents.front().other, expectedOther) << c.name;
            // At least one and not exactly one: Box2D calls the pre-solve again for every step or
            // substep in which the contact is still touching.
            EXPECT_GE(handler->Count(CONTACT_PRESOLVE), 1) << c.name;
        } else {
            EXPECT_TRUE(!pa || pa->mvEvents.empty()) << c.name;
            EXPECT_TRUE(!pb || pb->mvEvents.empty()) << c.name;
        }
        if (quiet && handler) {
            EXPECT_TRUE(quiet->mvEvents.empty()) << c.name;
        }
        // Destroying a touching body makes Box2D report the end of the contact at once. The probes
        // must therefore still be alive here, and they are released only after both bodies are
        // gone. Clearing both bodies also keeps the next case from overlapping them.
        mpWorld->DestroyBody(a);
        if (handler) {
            EXPECT_EQ(handler->Count(CONTACT_END), 1) << c.name << ": the end is routed too";
        }
        mpWorld->DestroyBody(b);
        if (pa) pa->release();
        if (pb) pb->release();
    }
}

TEST_F(Physics, TriggersLetBodiesThroughYetHearTheTouch)
{
    auto* trigger = new TriggerProbe();
    b2Body* area = Box(mpWorld, b2_staticBody, 0.f, 0.f, 2.f, 0.25f, 0, trigger);
    Probe hero(COBY_HERO);
    // Starts above the area and falls for 1.5 s. Ending below -2 proves that it was not held up at
    // the trigger's top edge of 0.25. One hit and one end over the whole passage show that the
    // touch was not reported afresh at each step.
    b2Body* body = Box(mpWorld, b2_dynamicBody, 0.f, 2.f, 0.5f, 0.5f, -2, &hero);
    Steps(90);
    EXPECT_LT(body->GetPosition().y, -2.f) << "the hero fell through the trigger";
    EXPECT_EQ(trigger->mnHits, 1);
    EXPECT_EQ(trigger->mnUnHits, 1);
    EXPECT_EQ(trigger->mpOther, &hero);
    CCollObject::SetBodyObject(body, nullptr);
    // Retiring detaches the object and disables the body, so nothing can touch this area again.
    trigger->Retire(area);
    EXPECT_EQ(CCollObject::FromBody(area), nullptr);
    EXPECT_FALSE(area->IsEnabled());
}

TEST_F(Physics, LevelObjectsGoWithTheWorld)
{
    bool ownedGone = false, heldGone = false;
    auto* owned = new Probe(COBY_TRIGGER, &ownedGone);
    // Marks the object as belonging to its body, so destroying the world releases it. The held
    // probe lacks the mark and keeps the reference its creator holds.
    owned->mbBodyOwned = true;
    auto* held = new Probe(COBY_HERO, &heldGone);
    Box(mpWorld, b2_staticBody, 0.f, 0.f, 1.f, 1.f, 0, owned);
    Box(mpWorld, b2_dynamicBody, 5.f, 5.f, 1.f, 1.f, 0, held);
    mpLayer->release();
    // Gives TearDown a layer to release, as the first one is gone.
    mpLayer = new CGameLayer();
    EXPECT_TRUE(ownedGone) << "the map parse's object is released with the world";
    EXPECT_FALSE(heldGone) << "an object owned elsewhere is left to its owner";
    held->release();
    EXPECT_TRUE(heldGone);
}

TEST_F(Physics, ThePoolHandsBackABodyOncePerKey)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = CBodyManager::CreateBody(&def);
    ASSERT_NE(body, nullptr);
    Probe actor(COBY_HERO);
    CCollObject::SetBodyObject(body, &actor);
    body->SetLinearVelocity(b2Vec2(3.f, 4.f));

    // The pool files the body under its width and height and strips it on the way in: disabled, no
    // object, no speed. The next user must not inherit the last actor's pointer or motion.
    ASSERT_TRUE(CBodyManager::DeABody(body, 40, 80));
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_EQ(CCollObject::FromBody(body), nullptr);
    EXPECT_EQ(body->GetLinearVelocity().Length(), 0.f);
    // Width and height are not interchangeable, so 80 by 40 does not find a body stored as 40 by
    // 80.
    EXPECT_EQ(CBodyManager::GetABody(80, 40), nullptr) << "another size";
    EXPECT_EQ(CBodyManager::GetABody(40, 80), body);
    EXPECT_TRUE(body->IsEnabled());
    // Handing a body out removes it from the pool, so two actors cannot be given the same one.
    EXPECT_EQ(CBodyManager::GetABody(40, 80), nullptr);

    // Several bodies under one key come back one by one; keyed shots share the pool.
    b2Body* second = CBodyManager::CreateBody(&def);
    // A body that was handed out can go back under a different key. Which of the two returns first
    // is left open, so the check below accepts either order.
    ASSERT_TRUE(CBodyManager::DeABody(body, 7));
    ASSERT_TRUE(CBodyManager::DeABody(second, 7));
    b2Body* t1 = CBodyManager::GetABody(7);
    b2Body* t2 = CBodyManager::GetABody(7);
    EXPECT_TRUE((t1 == body && t2 == second) || (t1 == second && t2 == body));
    EXPECT_EQ(CBodyManager::GetABody(7), nullptr);
    // The value equals 1000000 + 22 * 1000 + 22, which keeps this size well away from small single
    // keys such as the 7 above.
    EXPECT_EQ(CBodyManager::SizeKey(22, 22), 1022022);
}

// Box2D may not change a body inside its step; the pool refuses instead of asserting.
class PoolInStep : public b2ContactListener {
public:
    // Box2D calls this from within Step, while the world is locked against changes to its bodies.
    void BeginContact(b2Contact* contact) override
    {
        mbTried = true;
        mbAccepted = CBodyManager::DeABody(contact->GetFixtureB()->GetBody(), 1);
    }
    bool mbTried = false;
    // Starts as true, so a false afterwards can only come from a refused call.
    bool mbAccepted = true;
};

TEST_F(Physics, ThePoolRefusesABodyInsideTheStep)
{
    PoolInStep listener;
    // Takes the layer's place as the world's only listener, so normal contact routing is off for
    // this step.
    mpWorld->SetContactListener(&listener);
    Box(mpWorld, b2_staticBody, 0.f, 0.f, 1.f, 1.f, 0, nullptr);
    b2Body* body = Box(mpWorld, b2_dynamicBody, 0.f, 0.5f, 1.f, 1.f, 0, nullptr);
    Steps(1);
    // The listener is a local, so the layer has to be put back before the test returns and the
    // world is left with a dangling pointer.
    mpWorld->SetContactListener(mpLayer);
    ASSERT_TRUE(listener.mbTried);
    EXPECT_FALSE(listener.mbAccepted);
    EXPECT_TRUE(body->IsEnabled());
    // A refusal must leave nothing behind: the body is still enabled and was not filed under the
    // key.
    EXPECT_EQ(CBodyManager::GetABody(1), nullptr);
}

TEST_F(Physics, LeavingTheLevelEmptiesThePool)
{
    b2BodyDef def;
    ASSERT_TRUE(CBodyManager::DeABody(CBodyManager::CreateBody(&def), 40, 80));
    // Pooled bodies belong to the world and die with it. Emptying the pool at the same time
    // prevents a later GetABody from returning a dead body.
    mpLayer->release();
    EXPECT_EQ(CBodyManager::mpWorld, nullptr);
    EXPECT_TRUE(CBodyManager::mmBodys.empty());
    EXPECT_EQ(CBodyManager::CreateBody(&def), nullptr) << "no world, no body";
    mpLayer = new CGameLayer();
    EXPECT_EQ(CBodyManager::GetABody(40, 80), nullptr) << "the next level starts fresh";
}

TEST_F(Physics, TheRayStopsAtTheNearestStaticBody)
{
    // A dynamic body stands in front of two static ones. Box2D may report fixtures in any order
    // along a ray, so the callback has to skip the first and settle on the nearer wall instead of
    // the last one reported.
    Box(mpWorld, b2_dynamicBody, 3.f, 0.f, 0.5f, 2.f, 0, nullptr);
    b2Body* wall = Box(mpWorld, b2_staticBody, 6.f, 0.f, 0.5f, 2.f, 0, nullptr);
    Box(mpWorld, b2_staticBody, 9.f, 0.f, 0.5f, 2.f, 0, nullptr);
    CRayCastStaticCallback ray;
    mpWorld->RayCast(&ray, b2Vec2(0.f, 0.f), b2Vec2(12.f, 0.f));
    ASSERT_TRUE(ray.mbHit);
    EXPECT_EQ(ray.mpHitBody, wall);
    // The wall's near face is at 6 - 0.5 = 5.5, and its normal points back towards the start of
    // the ray.
    EXPECT_NEAR(ray.mHitPoint.x, 5.5f, 1e-4f);
    EXPECT_NEAR(ray.mHitNormal.x, -1.f, 1e-4f);

    CRayCastStaticCallback miss;
    // This ray ends at 4, beyond the dynamic box, which spans 2.5 to 3.5, but short of the wall at
    // 5.5.
    mpWorld->RayCast(&miss, b2Vec2(0.f, 0.f), b2Vec2(4.f, 0.f));
    EXPECT_FALSE(miss.mbHit) << "a dynamic body alone is looked through";
}

} // namespace
