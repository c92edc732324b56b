#pragma once

#include "SkillShot.h"

// Climb and rain: five shots rise, then five strikes fall at once on the target.
class CSkillND2 : public CSkillShot {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void Tick(float dt) override;

    qe::Vec2 mFirePoint;
    qe::Vec2 mAimPoint;
    qe::Vec2 mDirection;
    int mnPhase = 0;
    float mfTimer = 0.f;

protected:
    // Phases 1 to 6 of a barrage; false when the phase is beyond them.
    bool Climb();
    // One projectile falling on the owner's target from 500 pixels above, with the
    // warning marker where it will land.
    void Strike();
};
