/*
 * Runs the owner as long as mbMoveHeld is set. The hero just follows that flag, while a monster
 * steers toward its target, or toward mfDestX without one, and detaches on arrival. Attach sets
 * the flag, Detach clears it, and ResumeOld reads it to choose between running on and popping.
 */
#include "FSM_Move.h"

#include <cmath>

#include "ActionPlayer.h"

CFSM_Move::CFSM_Move(CActionPlayer* owner, float destX) : CFSM_Cache(owner), mfDestX(destX) {}

CFSM_Base* CFSM_Move::Clone() const { return new CFSM_Move(mpOwner, mpOwner->mbAI ? mfDestX : 0.f); }

bool CFSM_Move::Attach()
{
    // Held even when refused: a jumping hero steers in the air.
    mpOwner->mbMoveHeld = true;
    return CFSM_Cache::Attach();
}

void CFSM_Move::Detach()
{
    mpOwner->mbMoveHeld = false;
    CFSM_Cache::Detach();
}

void CFSM_Move::OnEnter() { mpOwner->ActAnim(mpOwner->MoveAnim(), nullptr, nullptr, true); }

void CFSM_Move::Tick(float)
{
    CActionPlayer* owner = mpOwner;
    owner->DropDeadTarget();
    if (!owner->mbMoveHeld) return;
    if (!owner->mbAI) {
        owner->Move();
        return;
    }
    if (!owner->mpTarget) owner->mpTarget = owner->GetNearestEnemy(owner->GetPos(), owner->mfViewRange);
    float stop = 6.f;
    if (owner->mpTarget) {
        mfDestX = owner->mpTarget->GetPos().x;
        stop = owner->mfAttackRange;
    }
    const float x = owner->GetPos().x;
    // Without a target, a monster at x 100 bound for 107 runs right; at 102 the distance of 5 is
    // within 6 and it stops.
    if (std::fabs(mfDestX - x) > stop) {
        owner->SetDir(mfDestX > x ? 1.f : -1.f);
        owner->Move();
    } else {
        CFSM_Move(owner).Detach();
    }
}

void CFSM_Move::ResumeOld()
{
    if (mpOwner->mpState == this && mpOwner->mbMoveHeld) {
        mpOwner->ActAnim(mpOwner->MoveAnim(), nullptr, nullptr, true);
        return;
    }
    if (mpOwner->mpState == this) mpOwner->Stop();
    CFSM_Cache::ResumeOld();
}
