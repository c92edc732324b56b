/*
 * Entry and Repeat both start the animation here; its completion pops the state.
 */
#include "FSM_BeAttack.h"

#include "ActionPlayer.h"

void CFSM_BeAttack::OnEnter() { mpOwner->ActAnim(kAnim, CompleteListener(), nullptr, false); }
