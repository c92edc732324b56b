#include "FSM_Cache.h"

#include "ActionPlayer.h"

void CFSM_Cache::ResumeOld()
{
    CActionPlayer* owner = mpOwner;
    if (owner->mpState != this) return;
    owner->mpState = mpOld;
    mpOld = nullptr;
    OnExit();
    release(); // this is gone from here on
    if (owner->mpState) owner->mpState->ResumeOld();
}
