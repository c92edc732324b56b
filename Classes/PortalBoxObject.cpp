#include "PortalBoxObject.h"

#include "GameInfo.h"
#include "GameLayer.h"

void CPortalBoxObject::OnHit(b2Contact*, CCollObject* other)
{
    if (IsHero(other)) mbFired = true;
}

void CPortalBoxObject::Tick(b2Body* body, float)
{
    if (!mbFired) return;
    CGameLayer* layer = mpGameLayer;
    if (g_pGameinfo) g_pGameinfo->PlaySound(SOUND_PORTAL);
    Retire(body);
    if (layer) layer->NextSection();
}
