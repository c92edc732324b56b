/*
 * Drives a floor body to and fro by choosing its velocity from its position on each tick, then
 * draws its effect at the body's place. The contact callbacks pass on to the floor code shared
 * with CCEDirFloor.
 */
#include "MoveDirFloor.h"

#include <box2d/box2d.h>

#include "CEDirFloor.h"
#include "Units.h"
#include "CEffect.h"
#include "engine/scene/Node.h"

CMoveDirFloor::~CMoveDirFloor()
{
    if (mpEffect) mpEffect->release();
}

void CMoveDirFloor::SetInfo(const qe::Vec2& centre, bool vertical, float lowOffset, float highOffset)
{
    mbVertical = vertical;
    const float base = vertical ? centre.y : centre.x;
    mfLow = base + lowOffset;
    mfHigh = base + highOffset;
}

void CMoveDirFloor::SetEffect(CCEffect* effect)
{
    // The effect is taken over without a retain, so setting the held one again must not release
    // it.
    if (mpEffect == effect) return;
    if (mpEffect) mpEffect->release();
    mpEffect = effect;
}

void CMoveDirFloor::Tick(b2Body* body, float)
{
    const b2Vec2 pos = body->GetPosition();
    const float p = ToPixels(mbVertical ? pos.y : pos.x);
    // The direction changes only past a bound: with 100 and 300 the floor turns back at 301 and
    // keeps its direction in between.
    if (p > mfHigh) mnDir = -1;
    if (p < mfLow) mnDir = 1;
    const float v = ToMetres(mnDir * mfSpeed);
    if (body->GetType() != b2_staticBody) {
        if (v != 0.f && !body->IsAwake()) body->SetAwake(true);
        body->SetLinearVelocity(mbVertical ? b2Vec2(0.f, v) : b2Vec2(v, 0.f));
    }
    if (mpEffect && mpEffect->mpNode) mpEffect->mpNode->setPosition(ToPixels(pos));
}

void CMoveDirFloor::OnHit(b2Contact* contact, CCollObject* other) { CCEDirFloor::FloorHit(contact, this, other); }
void CMoveDirFloor::OnUnHit(b2Contact*, CCollObject* other) { CCEDirFloor::FloorUnHit(other); }
void CMoveDirFloor::OnThrough(b2Contact* contact, CCollObject* other)
{
    CCEDirFloor::FloorThrough(contact, this, other);
}
