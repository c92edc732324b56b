#pragma once

#include "FSM_Cache.h"

// Firing while free to move: attached every tick while the attack button is held.
class CFSM_MoveAttack : public CFSM_Cache {
public:
    using CFSM_Cache::CFSM_Cache;
    // Refused while a reload runs.
    bool Attach() override;
    int GetFlag() const override { return FSMS_MOVEATTACK; }
    CFSM_Base* Clone() const override { return new CFSM_MoveAttack(mpOwner); }
    void ResumeOld() override;
    void OnEnter() override;
    // Attached again: the next shot once the fire interval has passed.
    void Repeat(CFSM_Base* other) override;
    void OnExit() override;
    void Tick(float dt) override;
    void OnCompelete(int track, int loopCount) override;

    // Legs: 0 standing attack animation, 1 running, 2 in the air, 3 standing.
    enum { LEGS_ATTACK = 0, LEGS_RUN = 1, LEGS_AIR = 2, LEGS_STAND = 3 };
    float mfTimeLeft = 0.f;
    int mnLegs = LEGS_ATTACK;
};
