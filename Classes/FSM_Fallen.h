#pragma once

#include "FSM_Cache.h"

// The landing crouch; only over a standing actor.
class CFSM_Fallen : public CFSM_Cache {
public:
    using CFSM_Cache::CFSM_Cache;
    int GetFlag() const override { return FSMS_FALLEN; }
    CFSM_Base* Clone() const override { return new CFSM_Fallen(mpOwner); }
    void OnEnter() override;
    void OnCompelete(int, int) override { ResumeOld(); }
};
