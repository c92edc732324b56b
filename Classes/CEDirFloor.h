#pragma once

#include "CollObject.h"

struct b2Vec2;

// A one-way floor: actors jump up through it and land on it; walking into its side
// passes through. Moving floors share the rule.
class CCEDirFloor : public CCollObject {
public:
    CCEDirFloor() : CCollObject(COBY_FLOOR) {}
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void OnUnHit(b2Contact* contact, CCollObject* other) override;
    void OnThrough(b2Contact* contact, CCollObject* other) override;

    // The contact normal seen from `floor` towards the other body. Box2D's local normal
    // belongs to whichever face it took as reference (the floor's top or the actor's
    // bottom), so it is turned to point away from the floor first.
    static b2Vec2 NormalFromFloor(b2Contact* contact, const CCollObject* floor);
    // Only a normal pointing straight up holds an actor; any other contact lets it pass.
    static bool LetsThrough(b2Contact* contact, const CCollObject* floor);
    // The one-way rule and the landing, for any floor object.
    static void FloorThrough(b2Contact* contact, const CCollObject* floor, CCollObject* other);
    static void FloorHit(b2Contact* contact, const CCollObject* floor, CCollObject* other);
    static void FloorUnHit(CCollObject* other);
};
