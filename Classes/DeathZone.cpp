/*
 * Reports an actor's death to the game layer with the zone's respawn point; other objects are
 * ignored.
 */
#include "DeathZone.h"

#include "GameLayer.h"

void CDeathZone::OnHit(b2Contact*, CCollObject* other)
{
    if (other && other->IsActor() && mpGameLayer) mpGameLayer->ActorDied(other, mRespawn);
}
