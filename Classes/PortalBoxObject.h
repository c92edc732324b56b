#pragma once

#include "TriggerObject.h"

// The way to the next section of the level (or, in the last one, the win).
class CPortalBoxObject : public CTriggerObject {
public:
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;
};
