#pragma once

#include "FSM_Base.h"

// The sentinel at the end of an actor's effect list.
class CFSM_None : public CFSM_Base {
public:
    using CFSM_Base::CFSM_Base;
    int GetFlag() const override { return FSMS_NONE; }
    CFSM_Base* Clone() const override { return new CFSM_None(mpOwner); }
};
