#pragma once

#include "CollObject.h"
#include "engine/base/Math.h"

class CGameLayer;

// A solid box that kills the actor landing on it; the hero comes back at the zone's
// respawn point.
class CDeathZone : public CCollObject {
public:
    CDeathZone() : CCollObject(COBY_TRIGGER) {}
    void OnHit(b2Contact* contact, CCollObject* other) override;

    CGameLayer* mpGameLayer = nullptr;
    qe::Vec2 mRespawn;
};
