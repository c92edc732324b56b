#pragma once

#include "FSM_TimeEffect.h"

// Armour: bullets that hit the owner are turned back.
class CFSM_Rebound : public CFSM_TimeEffect {
public:
    using CFSM_TimeEffect::CFSM_TimeEffect;
    int GetFlag() const override { return FSMS_REBOUND; }
    CFSM_Base* Clone() const override { return new CFSM_Rebound(*this); }
    void OnEnter() override;
    void OnExit() override;
};
