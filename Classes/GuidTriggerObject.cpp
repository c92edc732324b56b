#include "GuidTriggerObject.h"

#include "GameInfo.h"

void CGuidTriggerObject::OnHit(b2Contact*, CCollObject* other)
{
    // The hero's fixtures may each begin a contact in one step: the event is told once.
    if (mbFired || !IsHero(other)) return;
    mbFired = true;
    if (g_pGameinfo) g_pGameinfo->ShowGuide(mstrGuideId.c_str());
}

void CGuidTriggerObject::Tick(b2Body* body, float)
{
    if (mbFired) Retire(body);
}
