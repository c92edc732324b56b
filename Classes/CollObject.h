#pragma once

#include "engine/base/Ref.h"

class b2Body;
class b2Contact;
class b2Fixture;

// Who an object is when it touches something. The higher kind handles a contact.
enum E_COBYTYPE {
    COBY_NONE = 0,
    COBY_MONSTER = 1, // monsters
    COBY_HERO = 2,    // the hero and allied monsters
    COBY_FLOOR = 3,   // one-way and moving floors
    COBY_SHOT = 5,    // bullets, missiles, coins
    COBY_TRIGGER = 6, // triggers and death zones
};

// Collision group indices. Fixtures sharing a negative group never touch.
enum {
    COLL_GROUP_WORLD = 0,       // bounds, ground, boxes, floors, timelines, death zones, pickups
    COLL_GROUP_NO_MONSTER = -1, // portals, lock areas, tutorial triggers: monsters pass
};

// The contact phases Box2D reports.
enum E_CONTACT_EVENT {
    CONTACT_BEGIN = 0,
    CONTACT_END = 1,
    CONTACT_PRESOLVE = 2,
};

// Base of every object that rides on a physics body as its user data.
class CCollObject : public qe::Ref {
public:
    explicit CCollObject(int kind = COBY_NONE) : mnCobyType(kind) {}
    ~CCollObject() override = default;

    virtual void Tick(b2Body* /*body*/, float /*dt*/) {}
    virtual void OnHit(b2Contact* /*contact*/, CCollObject* /*other*/) {}
    virtual void OnUnHit(b2Contact* /*contact*/, CCollObject* /*other*/) {}
    // Once per step while touching; disabling the contact lets the bodies pass.
    virtual void OnThrough(b2Contact* /*contact*/, CCollObject* /*other*/) {}

    // The group an actor (or a shot fired by one) of this kind collides in.
    static int GroupOfKind(int kind) { return -kind; }
    bool IsActor() const { return mnCobyType == COBY_MONSTER || mnCobyType == COBY_HERO; }

    // The object a body carries, or nullptr.
    static CCollObject* FromBody(b2Body* body);
    static CCollObject* FromFixture(b2Fixture* fixture);
    // Sets the body's object without touching reference counts.
    static void SetBodyObject(b2Body* body, CCollObject* object);

    // Picks which of the two objects of a contact handles it and which is the other:
    // the higher kind handles, fixture A's object on a tie, a lone object handles alone.
    // False when neither fixture's body carries an object.
    static bool PickHandler(CCollObject* a, CCollObject* b, CCollObject*& handler, CCollObject*& other);
    // Routes one reported contact to its handler.
    static void RouteContact(b2Contact* contact, E_CONTACT_EVENT event);

    int mnCobyType;
    // Set for the level objects a map parse makes: the body's user data holds their one
    // reference, which the level gives up with its world.
    bool mbBodyOwned = false;
};
