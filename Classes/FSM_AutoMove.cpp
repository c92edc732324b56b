/*
 * Walks the actor towards a point's x, then runs the callback and ends the move.
 */
#include "FSM_AutoMove.h"

#include "ActionPlayer.h"
#include "FSM_Move.h"

void CFSM_AutoMove::Detach()
{
    mpOwner->mbMoveHeld = false;
    CFSM_Cache::Detach();
}

void CFSM_AutoMove::OnEnter()
{
    mpOwner->SetDir(mDest.x - mpOwner->GetPos().x > 0.f ? 1.f : -1.f);
    mpOwner->ActAnim(mpOwner->MoveAnim(), nullptr, nullptr, true);
}

void CFSM_AutoMove::Tick(float)
{
    CActionPlayer* owner = mpOwner;
    owner->Move();
    // The sign follows the facing: going right to x 100, position 98 gives -2 and walks on, while
    // 100 or 103 counts as arrived.
    if ((owner->GetPos().x - mDest.x) * owner->GetDir() < 0.f) return;
    // The callback may end this state itself; take what is needed first.
    qe::Ref* target = mpTarget;
    qe::CallFn callback = mpCallback;
    if (target && callback) (target->*callback)();
    if (owner->mpState == this) CFSM_Move(owner).Detach();
}

void CFSM_AutoMove::ResumeOld()
{
    if (mpOwner->mpState == this) mpOwner->Stop();
    CFSM_Cache::ResumeOld();
}
