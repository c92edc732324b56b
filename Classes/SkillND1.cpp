/*
 * OnFire only stores the shot; Tick fires it in phases 1 and 2, then returns the phase to 0, which
 * is idle.
 */
#include "SkillND1.h"

void CSkillND1::OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    mFirePoint = firePoint;
    mDirection = direction;
    mnPhase = 1;
    PlayFireSound();
}

void CSkillND1::Tick(float dt)
{
    if (mnPhase <= 0) return;
    if (mfTimer > 0.f) {
        mfTimer -= dt;
        return;
    }
    CSkillShot::OnFire(mFirePoint, mDirection);
    mfTimer = 0.1f;
    if (mnPhase > 1) {
        mnPhase = -1;
        mfTimer = 0.f;
    }
    ++mnPhase;
}
