#pragma once

#include "SkillShot.h"

// A double shot: two rounds 0.1 s apart, from the first tick after the trigger.
class CSkillND1 : public CSkillShot {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void Tick(float dt) override;

    qe::Vec2 mFirePoint;
    qe::Vec2 mDirection;
    int mnPhase = 0;
    float mfTimer = 0.f;
};
