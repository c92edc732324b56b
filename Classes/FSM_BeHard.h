/*
 * A stun whose flag has the highest class among the actions, so it covers the others and they
 * cannot interrupt it.
 */
#pragma once

#include "FSM_Cache.h"

class CCEffect;

// Stunned for a time, stars circling above the head.
class CFSM_BeHard : public CFSM_Cache {
public:
    CFSM_BeHard(CActionPlayer* owner, float duration) : CFSM_Cache(owner), mfTimeLeft(duration) {}
    int GetFlag() const override { return FSMS_BEHARD; }
    // Passes on the time only; the installed state loads its own effect.
    CFSM_Base* Clone() const override { return new CFSM_BeHard(mpOwner, mfTimeLeft); }
    void OnEnter() override;
    void OnExit() override;
    void Tick(float dt) override;

    float mfTimeLeft;
    CCEffect* mpEffect = nullptr;
};
