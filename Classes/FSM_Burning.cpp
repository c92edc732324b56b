#include "FSM_Burning.h"

#include "ActionPlayer.h"

void CFSM_Burning::Tick(float dt)
{
    CFSM_Base* old = mpOld;
    CActionPlayer* owner = mpOwner;
    if (mfTimeLeft > 0.f) {
        PlaceEffect();
        mfTimeLeft -= dt;
        if (mfTimeLeft <= 0.f) {
            RemoveSelf();
        } else {
            mfSecond += dt;
            if (mfSecond >= 1.f) {
                mfSecond -= 1.f;
                owner->BeAttack(mfDamage, 0, 0);
                // A killing burn has cleared the whole effect list, this state with it.
                if (!owner->IsLiving()) return;
            }
        }
    }
    PassOn(old, dt);
}
