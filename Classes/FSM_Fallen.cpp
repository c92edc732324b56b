/*
 * Calls Jumpdown and plays the crouch, whose completion pops this state.
 */
#include "FSM_Fallen.h"

#include "ActionPlayer.h"

void CFSM_Fallen::OnEnter()
{
    mpOwner->Jumpdown();
    mpOwner->ActAnim("jumpdown", CompleteListener(), nullptr, false);
}
