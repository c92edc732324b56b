/*
 * Ties the owner's speed scale to a timed effect: lowered on entry, set to 1 on exit.
 */
#pragma once

#include "FSM_TimeEffect.h"

// The owner runs at half speed.
class CFSM_Frozen : public CFSM_TimeEffect {
public:
    using CFSM_TimeEffect::CFSM_TimeEffect;
    int GetFlag() const override { return FSMS_FROZEN; }
    CFSM_Base* Clone() const override { return new CFSM_Frozen(*this); }
    void OnEnter() override;
    void OnExit() override;
};
