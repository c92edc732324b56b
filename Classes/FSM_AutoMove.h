/*
 * An action state that carries a destination and an optional callback. It shares its flag with the
 * plain move, so attaching it while a state of that flag is current only calls that state's
 * Repeat.
 */
#pragma once

#include "FSM_Cache.h"
#include "engine/base/Math.h"

// Walks to a point, then calls back.
class CFSM_AutoMove : public CFSM_Cache {
public:
    CFSM_AutoMove(CActionPlayer* owner, const qe::Vec2& dest, qe::Ref* target = nullptr, qe::CallFn callback = nullptr)
        : CFSM_Cache(owner), mDest(dest), mpTarget(target), mpCallback(callback)
    {
    }
    void Detach() override;
    int GetFlag() const override { return FSMS_MOVE; }
    CFSM_Base* Clone() const override { return new CFSM_AutoMove(mpOwner, mDest, mpTarget, mpCallback); }
    void ResumeOld() override;
    void OnEnter() override;
    void Tick(float dt) override;

    qe::Vec2 mDest;
    // A plain pointer, not retained here; the callback runs only if both it and the target are
    // set.
    qe::Ref* mpTarget;
    qe::CallFn mpCallback;
};
