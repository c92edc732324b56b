/*
 * Attacks once per OnEnter, then lets Tick run mfTimeLeft down from the fire interval. Repeat
 * enters again once that time is used up, while OnCompelete either waits it out or ends the state.
 * mnLegs remembers the animation last started, so Tick changes it only when movement starts or
 * stops.
 */
#include "FSM_MoveAttack.h"

#include "ActionPlayer.h"

bool CFSM_MoveAttack::Attach()
{
    if (mpOwner->mbReloading) return false;
    return CFSM_Cache::Attach();
}

void CFSM_MoveAttack::OnEnter()
{
    CActionPlayer* owner = mpOwner;
    if (!owner->mbMoveHeld) {
        owner->ActMoveAttack(1, CompleteListener(), nullptr);
        mnLegs = LEGS_ATTACK;
    } else if (mnLegs != LEGS_RUN) {
        // Legs already running keep their stride; restarting the animation on each shot would make
        // it stutter.
        owner->ActAnim(owner->MoveAnim(), CompleteListener(), nullptr, false);
        mnLegs = LEGS_RUN;
    }
    owner->MoveAttack(1);
    mfTimeLeft = owner->mfFireInterval;
}

void CFSM_MoveAttack::Tick(float dt)
{
    CActionPlayer* owner = mpOwner;
    if (owner->mbAI) owner->DropDeadTarget();
    if (owner->mbMoveHeld) {
        owner->Move();
        if (mnLegs != LEGS_RUN) {
            owner->ActAnim(owner->MoveAnim(), CompleteListener(), nullptr, false);
            mnLegs = LEGS_RUN;
        }
    } else if (mnLegs == LEGS_RUN) {
        if (owner->mnJumpPhase > 0) {
            owner->ActAnim("zhikong", nullptr, nullptr, false);
            mnLegs = LEGS_AIR;
        } else {
            owner->ActAnim(owner->IdleAnim(), CompleteListener(), nullptr, false);
            mnLegs = LEGS_STAND;
        }
    }
    // The gun itself is ticked by its owner, also after the attack ends.
    if (mfTimeLeft > 0.f) mfTimeLeft -= dt;
}

void CFSM_MoveAttack::OnCompelete(int, int)
{
    // With an interval of 0.5 and an animation ending after 0.3, about 0.2 remains: the owner
    // stands until a later completion finds the time spent.
    if (mfTimeLeft > 0.f) {
        mpOwner->ActAnim(mpOwner->IdleAnim(), CompleteListener(), nullptr, false);
        mnLegs = LEGS_STAND;
        return;
    }
    ResumeOld();
}

void CFSM_MoveAttack::Repeat(CFSM_Base*)
{
    if (mfTimeLeft <= 0.f) OnEnter();
}

void CFSM_MoveAttack::ResumeOld()
{
    // An AI owner still in this state attacks again at once, whatever mfTimeLeft holds.
    if (mpOwner->mpState == this && mpOwner->mbAI) {
        OnEnter();
        return;
    }
    CFSM_Cache::ResumeOld();
}

void CFSM_MoveAttack::OnExit() { mpOwner->MoveAttackEnd(1); }
