/*
 * Swaps the single volley for one strike in each of phases 7 to 11, then ends the run.
 */
#include "SkillND3.h"

void CSkillND3::Tick(float dt)
{
    if (mnPhase <= 0) return;
    if (mfTimer > 0.f) {
        mfTimer -= dt;
        return;
    }
    if (!Climb()) {
        Strike();
        mfTimer = 0.2f;
        if (mnPhase > 10) {
            mnPhase = -1;
            mfTimer = 0.f;
        }
    }
    if (++mnPhase == 0) EndRun();
}
