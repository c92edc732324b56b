#include "FSM_Frozen.h"

#include "ActionPlayer.h"

void CFSM_Frozen::OnEnter()
{
    CFSM_TimeEffect::OnEnter();
    mpOwner->mfSpeedScale = 0.5f;
}

void CFSM_Frozen::OnExit()
{
    CFSM_TimeEffect::OnExit();
    // Back to full speed, not to whatever another effect had set meanwhile.
    mpOwner->mfSpeedScale = 1.f;
}
