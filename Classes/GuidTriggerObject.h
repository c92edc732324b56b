#pragma once

#include <string>

#include "TriggerObject.h"
#include "engine/base/Math.h"

// Where a tutorial step begins: the hero walking in announces the step's event once.
// A trigger with conditions announces it while the hero is inside its area and the level
// stands where the step makes sense (the hero hurt, monsters close), after some play since
// the last step was done.
class CGuidTriggerObject : public CTriggerObject {
public:
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;

    // Whether the trigger waits for more than the hero's touch.
    bool HasConditions() const { return mfHurtBelow > 0.f || mnMonstersNear > 0 || mfRest > 0.f; }
    // Whether the hero is in the area, and it and the monsters around it are as the
    // conditions ask, now.
    bool ConditionsHold() const;

    std::string mstrGuideId;
    // The area, in the level's pixels (y up).
    qe::Rect mArea;
    // The hero's hit points below this share of its maximum (0: any).
    float mfHurtBelow = 0.f;
    // At least this many living monsters within mfNear pixels of the hero (0: any).
    int mnMonstersNear = 0;
    float mfNear = 0.f;
    // Seconds of play since the last tutorial step was done.
    float mfRest = 0.f;

    float mfQuiet = 0.f;  // seconds of play since a step was last done
    int mnStepsSeen = -1; // the count of done steps mfQuiet runs from
};
