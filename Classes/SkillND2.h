#pragma once

#include "SkillShot.h"

// Climb and rain: five shots rise, then five strikes fall at once on the target.
class CSkillND2 : public CSkillShot {
public:
    // A pull while a run lasts starts the next run when this one has ended: restarted, the
    // climb would begin again before the strikes fall.
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void Tick(float dt) override;
    // A run lasts past the pull that started it, and a pull that waits starts another.
    bool IsBusy() const override { return mnPhase > 0 || mbQueued; }

    qe::Vec2 mFirePoint;
    qe::Vec2 mAimPoint;
    qe::Vec2 mDirection;
    int mnPhase = 0;
    float mfTimer = 0.f;
    bool mbQueued = false;
    qe::Vec2 mQueuedPoint;

protected:
    void StartRun(const qe::Vec2& firePoint);
    // After a step that brought the phase back to 0: the pull that waited, if rounds remain.
    void EndRun();
    // Phases 1 to 6 of a barrage; false when the phase is beyond them.
    bool Climb();
    // One projectile falling on the owner's target from 500 pixels above, with the
    // warning marker where it will land.
    void Strike();
};
