#pragma once

#include <string>

#include "TriggerObject.h"

// Where a tutorial step begins: the hero walking in announces the step's event once.
class CGuidTriggerObject : public CTriggerObject {
public:
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;

    std::string mstrGuideId;
};
