#include "PortalBoxObject.h"

#include "GameLayer.h"

void CPortalBoxObject::OnHit(b2Contact*, CCollObject* other)
{
    if (IsHero(other)) mbFired = true;
}

void CPortalBoxObject::Tick(b2Body* body, float)
{
    if (!mbFired) return;
    CGameLayer* layer = mpGameLayer;
    Retire(body);
    if (layer) layer->NextSection();
}
