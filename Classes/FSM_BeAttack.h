#pragma once

#include "FSM_Cache.h"

// The flinch of a hit.
class CFSM_BeAttack : public CFSM_Cache {
public:
    using CFSM_Cache::CFSM_Cache;
    static constexpr const char* kAnim = "yingzhi";
    int GetFlag() const override { return FSMS_BEATTACK; }
    CFSM_Base* Clone() const override { return new CFSM_BeAttack(mpOwner); }
    void OnEnter() override;
    // Hit again while flinching: the flinch starts over.
    void Repeat(CFSM_Base*) override { OnEnter(); }
    void OnCompelete(int, int) override { ResumeOld(); }
};
