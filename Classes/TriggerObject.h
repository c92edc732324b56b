#pragma once

#include "CollObject.h"

class CGameLayer;

// Base of the triggers: nothing collides with one physically, but touching it is
// reported. A trigger acts on the hero's touch in its next Tick, then leaves the world.
class CTriggerObject : public CCollObject {
public:
    CTriggerObject() : CCollObject(COBY_TRIGGER) {}
    void OnThrough(b2Contact* contact, CCollObject* other) override;

    // Whether `other` is the level's hero itself (allies and monsters fire nothing).
    bool IsHero(const CCollObject* other) const;
    // Takes the trigger off its body for good and gives up the body's reference.
    void Retire(b2Body* body);

    bool mbFired = false;
    CGameLayer* mpGameLayer = nullptr;
};
