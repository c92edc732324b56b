#pragma once

#include <string>

#include "FSM_Base.h"

class CCEffect;

// A condition that runs beside whatever the actor does, with a looping effect that follows
// it, until its time is up. A time of 0 or less never runs out.
class CFSM_TimeEffect : public CFSM_Base {
public:
    CFSM_TimeEffect(CActionPlayer* owner, const std::string& effectFile, float duration);

    void OnEnter() override;
    void OnExit() override;
    void Tick(float dt) override;
    // Starts the looping effect at the owner, once the owner is in a level: a state attached
    // before (a monster's armour, while it is created) shows it when the level places it.
    void ShowEffect();

    float mfTimeLeft;
    CCEffect* mpEffect = nullptr;
    std::string mstrEffectFile;

protected:
    CFSM_TimeEffect(const CFSM_TimeEffect& other);
    // Where the effect sits: the owner's skeleton position.
    virtual void PlaceEffect();
    // Passes the tick down the list.
    static void PassOn(CFSM_Base* old, float dt)
    {
        if (old) old->Tick(dt);
    }
};
