#pragma once

#include <cstddef>

#include "engine/base/Ref.h"
#include "engine/skeleton/AnimationState.h"

class CActionPlayer;

// State flags. flag / 100 is the priority class: 1..99 death, 101..2099 actions,
// 2101 and above timed effects.
enum E_FSMS {
    FSMS_NONE = 0,
    FSMS_DIED = 1,
    FSMS_IDLE = 101,
    FSMS_FALLEN = 201,
    FSMS_MOVE = 301,
    FSMS_JUMP = 401,
    FSMS_MOVEATTACK = 402,
    FSMS_ATTACK = 501,
    FSMS_BEATTACK = 601,
    FSMS_BEHARD = 701,
    FSMS_ACEFFECT = 2101,
    FSMS_NOTBEHARD = 2102,
    FSMS_REBOUND = 2103,
    FSMS_BURNING = 2104,
    FSMS_FROZEN = 2105,
    FSMS_EXCHBULLET = 2106,
};

// One thing an actor does (action stack) or undergoes (effect list). Callers build a
// throw-away state and ask with Attach/Detach; the machine installs a Clone.
class CFSM_Base : public qe::Ref {
public:
    explicit CFSM_Base(CActionPlayer* owner) : mpOwner(owner) {}
    ~CFSM_Base() override = default;

    virtual bool Attach();
    virtual void Detach();
    virtual int GetFlag() const = 0;
    virtual CFSM_Base* Clone() const = 0;
    // Covered by a stronger state.
    virtual void BeCache() {}
    // Uncovered again, or its kind detached.
    virtual void ResumeOld() {}
    virtual void OnEnter() {}
    // A state of the same flag was attached while this one runs.
    virtual void Repeat(CFSM_Base* /*other*/) {}
    virtual void OnExit() {}
    virtual void Tick(float /*dt*/) {}
    // Animation listeners of the states that play with them.
    virtual void OnCompelete(int /*track*/, int /*loopCount*/) {}
    virtual void OnEvent(int /*track*/, const qe::AnimationEvent& /*event*/) {}

    bool ReplaceWith();
    // Unlinks this state from its owner's effect list, ends and releases it.
    void RemoveSelf();
    // On the head of one of the owner's chains: ends and releases every state of that
    // chain whose flag is at least `limit`, in chain order.
    void RemoveAll(int limit);

    // Listeners that reach this state only while it is still in one of its owner's chains.
    qe::TrackEntry::CompleteListener CompleteListener();
    qe::TrackEntry::EventListener EventListener();

    // The class of a flag: its hundreds.
    static int PriorityClass(int flag) { return flag / 100; }

    // Clones come and go with every change of state: their memory is kept for the next.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    CActionPlayer* mpOwner;
    CFSM_Base* mpOld = nullptr;

protected:
    // Copies the owner only; chains and run-time fields start empty.
    CFSM_Base(const CFSM_Base& other) : qe::Ref(), mpOwner(other.mpOwner) {}
};
