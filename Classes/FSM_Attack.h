#pragma once

#include "FSM_Cache.h"

// A timed attack with one skill: it strikes on the animation's "onfire" event.
class CFSM_Attack : public CFSM_Cache {
public:
    CFSM_Attack(CActionPlayer* owner, int index) : CFSM_Cache(owner), mnIndex(index) {}
    int GetFlag() const override { return FSMS_ATTACK; }
    CFSM_Base* Clone() const override { return new CFSM_Attack(mpOwner, mnIndex); }
    void ResumeOld() override;
    void OnEnter() override;
    void OnCompelete(int, int) override { CFSM_Cache::ResumeOld(); }
    void OnEvent(int track, const qe::AnimationEvent& event) override;

    int mnIndex;
};
