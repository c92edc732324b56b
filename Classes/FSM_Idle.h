#pragma once

#include "FSM_Base.h"

// Standing: the bottom of every action stack. A monster thinks here.
class CFSM_Idle : public CFSM_Base {
public:
    using CFSM_Base::CFSM_Base;
    int GetFlag() const override { return FSMS_IDLE; }
    CFSM_Base* Clone() const override { return new CFSM_Idle(mpOwner); }
    void ResumeOld() override;
    void OnEnter() override;
    void Tick(float dt) override;

    // Seconds a monster waits before it decides again (written by the monster brain).
    float mfThinkDelay = 0.f;
};
