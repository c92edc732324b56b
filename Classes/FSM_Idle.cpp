/*
 * Shows the idle animation and, for a monster, decides the next step: at once when resumed,
 * otherwise when the think delay has run out or an enemy comes into view.
 */
#include "FSM_Idle.h"

#include "ActionPlayer.h"

void CFSM_Idle::OnEnter() { mpOwner->ActAnim(mpOwner->IdleAnim(), nullptr, nullptr, true); }

void CFSM_Idle::Tick(float dt)
{
    CActionPlayer* owner = mpOwner;
    owner->DropDeadTarget();
    if (!owner->mbAI) return;
    if (mfThinkDelay > 0.f) {
        mfThinkDelay -= dt;
        // A monster that already has a target waits out the full delay.
        if (owner->mpTarget) return;
        owner->mpTarget = owner->GetNearestEnemy(owner->GetPos(), owner->mfViewRange);
        // An enemy coming into view cuts the wait short.
        if (owner->mpTarget) owner->DecideNextStep();
        return;
    }
    owner->DecideNextStep();
}

void CFSM_Idle::ResumeOld()
{
    mpOwner->ActAnim(mpOwner->IdleAnim(), nullptr, nullptr, true);
    if (mpOwner->mbAI) mpOwner->DecideNextStep();
}
