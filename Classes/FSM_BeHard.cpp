/*
 * Holds the actor in the stun pose and ends by its own clock, not by the animation's completion.
 */
#include "FSM_BeHard.h"

#include "ActionPlayer.h"
#include "CEffect.h"
#include "engine/scene/Node.h"

void CFSM_BeHard::OnEnter()
{
    CActionPlayer* owner = mpOwner;
    owner->ActAnim("yingzhi", nullptr, nullptr, false);
    // A repeated entry reuses the loaded effect and starts it again.
    if (!mpEffect) mpEffect = CCEffect::LoadFile("ress/effect/xuanyun.ccbi", owner->GetEffectLayer());
    if (mpEffect) mpEffect->StartAtPos(owner->GetHeadPos(), true);
}

void CFSM_BeHard::Tick(float dt)
{
    if (mfTimeLeft <= 0.f) return;
    if (mpEffect) mpEffect->mpNode->setPosition(mpOwner->GetHeadPos());
    mfTimeLeft -= dt;
    // Kept last, as resuming may release this state.
    if (mfTimeLeft <= 0.f) ResumeOld();
}

void CFSM_BeHard::OnExit()
{
    if (!mpEffect) return;
    mpEffect->StopAnim(true);
    mpEffect = nullptr;
}
