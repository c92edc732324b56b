/*
 * Turns an AI owner toward its target, then plays the skill's animation, whose listeners drive the
 * strike and the end.
 */
#include "FSM_Attack.h"

#include "ActionPlayer.h"

void CFSM_Attack::OnEnter()
{
    CActionPlayer* owner = mpOwner;
    if (owner->mbAI && owner->mpTarget)
        owner->SetDir(owner->mpTarget->GetPos().x - owner->GetPos().x >= 0.f ? 1.f : -1.f);
    owner->ActAttack(mnIndex, CompleteListener(), EventListener());
}

void CFSM_Attack::OnEvent(int, const qe::AnimationEvent& event)
{
    if (event.data && event.name() == "onfire") mpOwner->Attack(mnIndex);
}

void CFSM_Attack::ResumeOld()
{
    // An interrupted monster attacks again; the hero's strike is over.
    if (mpOwner->mpState == this && mpOwner->mbAI) {
        OnEnter();
        // Falling through would pop the state that has just restarted.
        return;
    }
    CFSM_Cache::ResumeOld();
}
