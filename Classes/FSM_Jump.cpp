/*
 * Tracks a jump in the owner's mnJumpPhase: OnEnter takes 0 to 1, Repeat takes 1 to 2, and Detach
 * clears it on landing. Entering or resuming with the phase above 0 restores an air animation
 * without a second push.
 */
#include "FSM_Jump.h"

#include "ActionPlayer.h"
#include "FSM_Fallen.h"
#include "GameInfo.h"
#include "engine/base/Random.h"

void CFSM_Jump::OnEnter()
{
    CActionPlayer* owner = mpOwner;
    if (owner->mnJumpPhase == 0) {
        owner->mnJumpPhase = 1;
        owner->Jumpup();
        owner->HeroSound(SOUND_JUMP);
        owner->ActAnim("jumpup", CompleteListener(), nullptr, false);
    } else {
        owner->ActAnim("zhikong", nullptr, nullptr, false);
    }
}

void CFSM_Jump::OnCompelete(int, int)
{
    mpOwner->ActAnim("zhikong", nullptr, nullptr, false);
    // An AI owner draws even odds on whether Tick goes on moving it.
    if (mpOwner->mbAI) mpOwner->mbMoveHeld = (qe::Random::next() & 1) != 0;
}

void CFSM_Jump::Repeat(CFSM_Base*)
{
    CActionPlayer* owner = mpOwner;
    // Phase 2 refuses a third jump.
    if (owner->mnJumpPhase != 1) return;
    owner->mnJumpPhase = 2;
    owner->Jumpup();
    owner->HeroSound(SOUND_JUMP);
    owner->ActAnim("fangun", nullptr, nullptr, true);
}

void CFSM_Jump::Tick(float)
{
    if (mpOwner->mbMoveHeld) mpOwner->Move();
}

void CFSM_Jump::ResumeOld()
{
    CActionPlayer* owner = mpOwner;
    if (owner->mpState == this) {
        if (owner->mnJumpPhase == 1) {
            owner->ActAnim("zhikong", nullptr, nullptr, false);
            return;
        }
        if (owner->mnJumpPhase == 2) {
            owner->ActAnim("fangun", nullptr, nullptr, true);
            return;
        }
    }
    CFSM_Cache::ResumeOld();
}

void CFSM_Jump::Detach()
{
    CActionPlayer* owner = mpOwner;
    // Cleared before the base Detach, so a state resumed there already finds the owner grounded.
    owner->mnJumpPhase = 0;
    owner->Jumpdown();
    CFSM_Cache::Detach();
    CFSM_Fallen(owner).Attach();
}
