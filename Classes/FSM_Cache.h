#pragma once

#include "FSM_Base.h"

// Base of the interruptible actions: covered, they stop their side work; uncovered, they
// pop unless their kind continues.
class CFSM_Cache : public CFSM_Base {
public:
    using CFSM_Base::CFSM_Base;
    void BeCache() override { OnExit(); }
    // When this is the top: pops it and resumes the state below.
    void ResumeOld() override;
};
