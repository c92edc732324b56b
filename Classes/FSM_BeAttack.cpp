/*
 * Plays the flinch animation and listens for its completion, which calls ResumeOld.
 */
#include "FSM_BeAttack.h"

#include "ActionPlayer.h"

void CFSM_BeAttack::OnEnter() { mpOwner->ActAnim("yingzhi", CompleteListener(), nullptr, false); }
