#include "FSM_Base.h"

#include <new>
#include <vector>

#include "ActionPlayer.h"

namespace {

// Freed state memory by size in steps of 16 bytes. The sanitizer builds allocate plainly,
// so that a state used after its release is still caught.
constexpr std::size_t kPoolStep = 16;
constexpr std::size_t kPoolBuckets = 16;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
std::vector<void*>& PoolBucket(std::size_t size)
{
    // Never destroyed: a state may still be released while the program exits.
    static std::vector<void*>* const buckets = new std::vector<void*>[kPoolBuckets];
    return buckets[(size + kPoolStep - 1) / kPoolStep - 1];
}
// Blocks made for each bucket: its list keeps room for all of them, so that a release
// never grows it (a steady frame allocates nothing).
std::size_t& MadeCount(std::size_t size)
{
    static std::size_t made[kPoolBuckets] = {};
    return made[(size + kPoolStep - 1) / kPoolStep - 1];
}

// Unlinks the states of a chain whose flag is at least `limit`, then ends and releases
// them in chain order. Unlinking first keeps the chain whole for whatever an exit touches.
void RemoveFromChain(CFSM_Base*& head, int limit)
{
    CFSM_Base* removed = nullptr;
    CFSM_Base** removedTail = &removed;
    CFSM_Base** link = &head;
    while (*link) {
        CFSM_Base* state = *link;
        if (state->GetFlag() >= limit) {
            *link = state->mpOld;
            state->mpOld = nullptr;
            *removedTail = state;
            // Appending at the tail keeps the removed states in their chain order.
            removedTail = &state->mpOld;
        } else {
            link = &state->mpOld;
        }
    }
    while (removed) {
        CFSM_Base* state = removed;
        // The next state is read before the release, which may free this one.
        removed = state->mpOld;
        state->mpOld = nullptr;
        state->OnExit();
        state->release();
    }
}

// Unlinks `state` from the chain at `head`; false when it is not there.
bool Unlink(CFSM_Base*& head, CFSM_Base* state)
{
    for (CFSM_Base** link = &head; *link; link = &(*link)->mpOld) {
        if (*link == state) {
            *link = state->mpOld;
            state->mpOld = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace

void* CFSM_Base::operator new(std::size_t size)
{
    if (kPooled && size > 0 && size <= kPoolStep * kPoolBuckets) {
        std::vector<void*>& bucket = PoolBucket(size);
        if (!bucket.empty()) {
            void* p = bucket.back();
            bucket.pop_back();
            return p;
        }
        const std::size_t made = ++MadeCount(size);
        if (bucket.capacity() < made) bucket.reserve(made * 2);
        return ::operator new((size + kPoolStep - 1) / kPoolStep * kPoolStep);
    }
    return ::operator new(size);
}

void CFSM_Base::operator delete(void* p, std::size_t size)
{
    if (!p) return;
    // Must be the same test as in operator new, or a block would land in a bucket it does not fit.
    if (kPooled && size > 0 && size <= kPoolStep * kPoolBuckets) {
        PoolBucket(size).push_back(p);
        return;
    }
    ::operator delete(p);
}

bool CFSM_Base::Attach()
{
    CActionPlayer* owner = mpOwner;
    CFSM_Base* cur = owner->mpState;
    const int cf = cur ? cur->GetFlag() : FSMS_NONE;
    const int f = GetFlag();
    // This also turns away timed effects, not only actions.
    if (cf <= 99) return false; // dead (or never given a state): nothing starts
    // Death clears both chains before its own state goes in; the limits 0 and 1 lie below the
    // flags of all actions and effects.
    if (f >= 1 && f <= 99) {
        if (owner->mpState) owner->mpState->RemoveAll(0);
        if (owner->mpEffects) owner->mpEffects->RemoveAll(1);
        CFSM_Base* clone = Clone();
        owner->mpState = clone;
        clone->OnEnter();
        return true;
    }
    if (f >= 101 && f <= 2099) {
        if (f == cf) {
            cur->Repeat(this);
            return false;
        }
        const int cls = PriorityClass(f);
        const int curCls = PriorityClass(cf);
        // A weaker action is refused: idle (101, class 1) cannot interrupt an attack (501, class
        // 5).
        if (cls < curCls) return false;
        CFSM_Base* clone = Clone();
        // The same class replaces and inherits what lay beneath: a move attack (402) takes the
        // place of a jump (401). A higher class covers the current state and keeps it for later.
        if (cls == curCls) {
            clone->mpOld = cur->mpOld;
            cur->mpOld = nullptr;
            owner->mpState = clone;
            cur->OnExit();
            cur->release();
        } else {
            clone->mpOld = cur;
            cur->BeCache();
            owner->mpState = clone;
        }
        // Entered only once it is linked, since its listeners work only for states the owner
        // holds.
        clone->OnEnter();
        return true;
    }
    if (f >= 2101) return ReplaceWith();
    return false;
}

void CFSM_Base::Detach()
{
    CActionPlayer* owner = mpOwner;
    const int f = GetFlag();
    // Matched by flag, because the caller holds a throw-away state and not the installed one.
    if (owner->mpState && owner->mpState->GetFlag() == f) {
        owner->mpState->ResumeOld();
        return;
    }
    // An action that is covered by another is left alone; only effects are searched further down.
    if (f <= 2100) return;
    for (CFSM_Base* state = owner->mpEffects; state; state = state->mpOld) {
        if (state->GetFlag() == f) {
            Unlink(owner->mpEffects, state);
            state->OnExit();
            state->release();
            return;
        }
    }
}

bool CFSM_Base::ReplaceWith()
{
    CActionPlayer* owner = mpOwner;
    const int f = GetFlag();
    for (CFSM_Base* state = owner->mpEffects; state; state = state->mpOld) {
        // One effect per flag: a second request goes to the running one's Repeat.
        if (state->GetFlag() == f) {
            state->Repeat(this);
            return false;
        }
    }
    CFSM_Base* clone = Clone();
    clone->mpOld = owner->mpEffects;
    owner->mpEffects = clone;
    clone->OnEnter();
    return true;
}

void CFSM_Base::RemoveSelf()
{
    // A state no longer in the list has already been ended, so it must not exit or be released
    // twice.
    if (!Unlink(mpOwner->mpEffects, this)) return;
    OnExit();
    // May free this object; callers must not touch its members afterwards.
    release();
}

void CFSM_Base::RemoveAll(int limit)
{
    CActionPlayer* owner = mpOwner;
    if (owner->mpState == this)
        RemoveFromChain(owner->mpState, limit);
    else if (owner->mpEffects == this)
        RemoveFromChain(owner->mpEffects, limit);
}

qe::TrackEntry::CompleteListener CFSM_Base::CompleteListener()
{
    CActionPlayer* owner = mpOwner;
    CFSM_Base* self = this;
    return [owner, self](int track, int loops) {
        // The pointer is only compared until the owner confirms it, so a late callback does not
        // reach into a released state.
        if (owner->HoldsState(self)) self->OnCompelete(track, loops);
    };
}

qe::TrackEntry::EventListener CFSM_Base::EventListener()
{
    CActionPlayer* owner = mpOwner;
    CFSM_Base* self = this;
    return [owner, self](int track, const qe::AnimationEvent& event) {
        if (owner->HoldsState(self)) self->OnEvent(track, event);
    };
}
