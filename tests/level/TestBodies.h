#pragma once

#include <box2d/box2d.h>

#include "CollObject.h"

// A bare collision object of a kind, standing in for an actor in contact tests.
class ContactStandIn : public CCollObject {
public:
    explicit ContactStandIn(int kind = COBY_HERO) : CCollObject(kind) {}
};

// A box body of half sizes hw x hh metres at `at`, routed to `object`.
inline b2Body* TestBox(b2World* world, b2BodyType type, b2Vec2 at, float hw, float hh, int group, CCollObject* object,
                       float friction = 0.2f)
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
    fix.friction = friction;
    fix.filter.groupIndex = static_cast<int16>(group);
    body->CreateFixture(&fix);
    CCollObject::SetBodyObject(body, object);
    return body;
}
