/*
 * A timed effect that hurts its owner at intervals, adding up tick times until a second is full.
 */
#pragma once

#include "FSM_TimeEffect.h"

// Damage once per full second while it lasts.
class CFSM_Burning : public CFSM_TimeEffect {
public:
    CFSM_Burning(CActionPlayer* owner, const std::string& effectFile, float duration, float damagePerSecond)
        : CFSM_TimeEffect(owner, effectFile, duration), mfDamage(damagePerSecond)
    {
    }
    int GetFlag() const override { return FSMS_BURNING; }
    CFSM_Base* Clone() const override { return new CFSM_Burning(*this); }
    void Tick(float dt) override;

    float mfDamage;
    // Time since the last damage; the remainder is kept, so 1.25 leaves 0.25 for the next second.
    float mfSecond = 0.f;

private:
    // The running second is not copied, so a clone starts at 0.
    CFSM_Burning(const CFSM_Burning& other) : CFSM_TimeEffect(other), mfDamage(other.mfDamage) {}
};
