/*
 * Latches the hero's touch in OnHit; Tick then starts the timeline and retires the trigger.
 */
#include "TimeLineObj.h"

#include "engine/ui/AnimationManager.h"

void CTimeLineObj::OnHit(b2Contact*, CCollObject* other)
{
    if (IsHero(other)) mbFired = true;
}

void CTimeLineObj::Tick(b2Body* body, float)
{
    if (!mbFired) return;
    if (mpAnimationManager) mpAnimationManager->runTimeline(mstrTimeline);
    Retire(body);
}
