/*
 * Keeps mbNoHurt set until mfDuration has run down.
 */
#include "FSM_NotBeHard.h"

#include "ActionPlayer.h"

void CFSM_NotBeHard::OnEnter() { mpOwner->mbNoHurt = true; }

void CFSM_NotBeHard::OnExit() { mpOwner->mbNoHurt = false; }

void CFSM_NotBeHard::Tick(float dt)
{
    // Read first, because RemoveSelf releases this state.
    CFSM_Base* old = mpOld;
    if (mfDuration > 0.f) {
        mfDuration -= dt;
        if (mfDuration <= 0.f) RemoveSelf();
    }
    if (old) old->Tick(dt);
}
