#pragma once

#include "FSM_Cache.h"

// Running: the hero while the move pad is held, a monster toward a point or its target.
class CFSM_Move : public CFSM_Cache {
public:
    CFSM_Move(CActionPlayer* owner, float destX = 0.f);
    bool Attach() override;
    void Detach() override;
    int GetFlag() const override { return FSMS_MOVE; }
    CFSM_Base* Clone() const override;
    void ResumeOld() override;
    void OnEnter() override;
    void Tick(float dt) override;

    float mfDestX;
};
