#pragma once

#include "FSM_Cache.h"

// Jump and double jump; ended by landing.
class CFSM_Jump : public CFSM_Cache {
public:
    using CFSM_Cache::CFSM_Cache;
    // Landing: the phase drops to 0, the dust plays, the jump pops and a crouch may follow.
    void Detach() override;
    int GetFlag() const override { return FSMS_JUMP; }
    CFSM_Base* Clone() const override { return new CFSM_Jump(mpOwner); }
    void ResumeOld() override;
    void OnEnter() override;
    // Jump pressed again: the air jump, once.
    void Repeat(CFSM_Base* other) override;
    void Tick(float dt) override;
    void OnCompelete(int track, int loopCount) override;
};
