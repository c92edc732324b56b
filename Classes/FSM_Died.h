#pragma once

#include "FSM_Base.h"
#include "engine/base/Math.h"

// Death: the death animation, then the level removes the actor.
class CFSM_Died : public CFSM_Base {
public:
    // `deathAnim` 0 plays kAnims[0], 1 kAnims[1]; `deathPos` becomes the hero's start point.
    static constexpr const char* kAnims[2] = {"death1", "death2"};
    CFSM_Died(CActionPlayer* owner, int deathAnim, const qe::Vec2& deathPos)
        : CFSM_Base(owner), mnDeathAnim(deathAnim), mDeathPos(deathPos)
    {
    }
    int GetFlag() const override { return FSMS_DIED; }
    CFSM_Base* Clone() const override { return new CFSM_Died(mpOwner, mnDeathAnim, mDeathPos); }
    void OnEnter() override;
    void Tick(float dt) override;
    void OnCompelete(int track, int loopCount) override;

    int mnDeathAnim;
    qe::Vec2 mDeathPos;
    bool mbBodyReturned = false;
};
