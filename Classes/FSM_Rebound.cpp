/*
 * Adds the mbRebound flag to the timed effect's entry and exit.
 */
#include "FSM_Rebound.h"

#include "ActionPlayer.h"

void CFSM_Rebound::OnEnter()
{
    CFSM_TimeEffect::OnEnter();
    mpOwner->mbRebound = true;
}

void CFSM_Rebound::OnExit()
{
    CFSM_TimeEffect::OnExit();
    mpOwner->mbRebound = false;
}
