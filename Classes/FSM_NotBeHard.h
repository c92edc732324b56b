/*
 * A condition that its own Tick counts down and removes when the time is used up.
 */
#pragma once

#include "FSM_Base.h"

// For a while, hits do not make the owner flinch.
class CFSM_NotBeHard : public CFSM_Base {
public:
    CFSM_NotBeHard(CActionPlayer* owner, float duration) : CFSM_Base(owner), mfDuration(duration) {}
    int GetFlag() const override { return FSMS_NOTBEHARD; }
    CFSM_Base* Clone() const override { return new CFSM_NotBeHard(*this); }
    void OnEnter() override;
    void OnExit() override;
    void Tick(float dt) override;

    // Seconds left; a value of 0 or less at the start never runs out.
    float mfDuration;

private:
    // Serves Clone, so the copy starts with the time still left.
    CFSM_NotBeHard(const CFSM_NotBeHard& other) : CFSM_Base(other), mfDuration(other.mfDuration) {}
};
