#include "CEDirFloor.h"

#include <box2d/box2d.h>

#include "GameLayer.h"

b2Vec2 CCEDirFloor::NormalFromFloor(b2Contact* contact, const CCollObject* floor)
{
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    // Box2D's normal points from fixture A to fixture B.
    if (CCollObject::FromFixture(contact->GetFixtureA()) == floor) return world.normal;
    return -world.normal;
}

bool CCEDirFloor::LetsThrough(b2Contact* contact, const CCollObject* floor)
{
    const b2Vec2 n = NormalFromFloor(contact, floor);
    return n.y < 0.5f || n.x != 0.f;
}

void CCEDirFloor::FloorThrough(b2Contact* contact, const CCollObject* floor, CCollObject* other)
{
    if (other && other->IsActor() && LetsThrough(contact, floor)) contact->SetEnabled(false);
}

void CCEDirFloor::FloorHit(b2Contact* contact, const CCollObject* floor, CCollObject* other)
{
    if (!other || !other->IsActor()) return;
    // Only a contact the one-way rule holds is ground: brushing the floor's side or passing
    // up through it must not end the jump (or show the shadow) in mid-air.
    CGameLayer::ActorLanded(other, !LetsThrough(contact, floor));
}

void CCEDirFloor::FloorUnHit(CCollObject* other)
{
    if (other && other->IsActor()) CGameLayer::ActorLeftGround(other);
}

void CCEDirFloor::OnHit(b2Contact* contact, CCollObject* other) { FloorHit(contact, this, other); }
void CCEDirFloor::OnUnHit(b2Contact*, CCollObject* other) { FloorUnHit(other); }
void CCEDirFloor::OnThrough(b2Contact* contact, CCollObject* other) { FloorThrough(contact, this, other); }
