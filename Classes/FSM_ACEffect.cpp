/*
 * Starts the effect on entry, moves it with the actor on each tick, and leaves the effect list
 * when the timeline completes.
 */
#include "FSM_ACEffect.h"

#include "ActionPlayer.h"
#include "CEffect.h"
#include "engine/scene/Node.h"
#include "engine/ui/AnimationManager.h"

void CFSM_ACEffect::OnEnter()
{
    if (mpEffect) return;
    mpEffect = CCEffect::LoadFile(mstrEffectFile.c_str(), mpOwner->GetEffectLayer());
    if (!mpEffect) return;
    // Placed before the callback is set, which leads back here through TimelineEnded and
    // OnCompelete.
    mpEffect->StartAtPos(mpOwner->GetPos(), true);
    if (mpEffect->mpAnimMgr) mpEffect->mpAnimMgr->setCompletedCallback(this, qe::callFn(&CFSM_ACEffect::TimelineEnded));
}

void CFSM_ACEffect::OnCompelete(int, int) { RemoveSelf(); }

void CFSM_ACEffect::Tick(float dt)
{
    if (mpEffect) mpEffect->mpNode->setPosition(mpOwner->GetPos());
    // Effects form a chain, so the tick has to be handed on to the next one.
    if (mpOld) mpOld->Tick(dt);
}

void CFSM_ACEffect::OnExit()
{
    if (!mpEffect) return;
    // Stopping clears the callback, so the timeline's end never reaches a gone state.
    mpEffect->StopAnim(true);
    mpEffect = nullptr;
}
