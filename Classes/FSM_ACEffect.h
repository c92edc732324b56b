#pragma once

#include <string>

#include "FSM_Base.h"

class CCEffect;

// A layout animation pinned to the actor; the state ends when its timeline first ends.
class CFSM_ACEffect : public CFSM_Base {
public:
    CFSM_ACEffect(CActionPlayer* owner, const std::string& effectFile) : CFSM_Base(owner), mstrEffectFile(effectFile) {}
    int GetFlag() const override { return FSMS_ACEFFECT; }
    CFSM_Base* Clone() const override { return new CFSM_ACEffect(*this); }
    void OnEnter() override;
    void OnExit() override;
    void Tick(float dt) override;
    void OnCompelete(int track, int loopCount) override;

    CCEffect* mpEffect = nullptr;
    std::string mstrEffectFile;

private:
    CFSM_ACEffect(const CFSM_ACEffect& other) : CFSM_Base(other), mstrEffectFile(other.mstrEffectFile) {}
    // The timeline's end, as a callback of this state.
    void TimelineEnded() { OnCompelete(0, 1); }
};
