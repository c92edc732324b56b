/*
 * Lets bodies pass through triggers, recognises the hero by pointer identity and detaches a spent
 * trigger.
 */
#include "TriggerObject.h"

#include <box2d/box2d.h>

#include "GameLayer.h"

void CTriggerObject::OnThrough(b2Contact* contact, CCollObject*) { contact->SetEnabled(false); }

bool CTriggerObject::IsHero(const CCollObject* other) const
{
    return other && mpGameLayer && other == mpGameLayer->mpHeroObject;
}

void CTriggerObject::Retire(b2Body* body)
{
    if (body) {
        body->SetEnabled(false);
        if (CCollObject::FromBody(body) == this) CCollObject::SetBodyObject(body, nullptr);
    }
    // May destroy this object, so it comes last.
    release();
}
