#include "TimeLineObj.h"

#include "GameLayer.h"
#include "engine/ui/AnimationManager.h"

void CTimeLineObj::OnHit(b2Contact*, CCollObject* other)
{
    if (IsHero(other)) mbFired = true;
}

void CTimeLineObj::Tick(b2Body* body, float)
{
    if (!mbFired) return;
    if (mpAnimationManager) mpAnimationManager->runTimeline(mstrTimeline);
    // The gates the timeline draws opening open with it.
    if (mpGameLayer) mpGameLayer->OpenGates(mstrTimeline);
    Retire(body);
}
