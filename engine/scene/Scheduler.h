#pragma once

#include "engine/base/Ref.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qe {

constexpr unsigned kRepeatForever = UINT_MAX - 1;

// Per-frame updates and interval timers on any Ref target. Targets are not retained:
// an owner must unschedule before it dies (Node does so itself).
//
// Updates run first, by priority (lower first), then in order of scheduling. Timers then
// run in order of scheduling. Anything may be (un)scheduled from inside a callback: an
// entry removed during a tick is never called again, entries added during a tick start
// with the next one, and no other entry is skipped or called twice.
class Scheduler {
public:
    static constexpr int kPrioritySystem = INT_MIN;
    using UpdateFn = std::function<void(float dt)>;
    using TimerFn = std::function<void(float dt)>;

    Scheduler();
    ~Scheduler();

    // One frame: dt is scaled by the time scale first.
    void update(float dt);

    float getTimeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale; }

    // --- per-frame updates (one per target)
    void scheduleUpdate(void* target, int priority, bool paused, UpdateFn fn);
    void unscheduleUpdate(void* target);
    bool isUpdateScheduled(void* target) const;

    // --- timers. interval 0 = every frame; the first call comes after `delay` when it is
    // positive, else after `interval`; repeat = how many calls follow the first one.
    void schedule(ScheduleFn fn, Ref* target, float interval, unsigned repeat, float delay, bool paused);
    void schedule(ScheduleFn fn, Ref* target, float interval, bool paused)
    {
        schedule(fn, target, interval, kRepeatForever, 0.f, paused);
    }
    void schedule(TimerFn fn, void* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    void schedule(TimerFn fn, void* target, float interval, bool paused, const std::string& key)
    {
        schedule(std::move(fn), target, interval, kRepeatForever, 0.f, paused, key);
    }
    void unschedule(ScheduleFn fn, Ref* target);
    void unschedule(const std::string& key, void* target);
    bool isScheduled(ScheduleFn fn, Ref* target) const;
    bool isScheduled(const std::string& key, void* target) const;

    // Timers and the update of one target.
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    // Paused targets keep their entries but are not called; elapsed time does not advance.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    size_t getTimerCount() const;

private:
    struct Update {
        void* target;
        int priority;
        uint64_t order;
        UpdateFn fn;
        bool removed;
    };
    struct Timer {
        void* target;
        Ref* refTarget;      // for member-function timers
        ScheduleFn selector; // or null with a key
        std::string key;
        TimerFn fn;
        double interval;
        double delay;
        double elapsed;
        unsigned repeat; // calls after the first
        unsigned fired;
        bool useDelay;
        bool removed;
    };
    using UpdatePtr = std::unique_ptr<Update>;
    using TimerPtr = std::unique_ptr<Timer>;
    Timer* findTimer(void* target, ScheduleFn fn, const std::string* key) const;
    void addTimer(TimerPtr t);
    static void startTimer(Timer& t, void* target, float interval, unsigned repeat, float delay);
    void removeTimer(Timer* t);
    void removeUpdate(Update* u);
    void insertSorted(UpdatePtr u);
    bool runTimer(Timer& t, double dt); // false once finished
    // Removed entries stay in the lists, skipped, until the end of a tick (or until they
    // are many): a removal costs the same however many entries there are.
    void compact(bool force);

    std::vector<UpdatePtr> updates_; // by priority, then order of scheduling
    std::vector<UpdatePtr> pendingUpdates_;
    std::vector<TimerPtr> timers_;
    std::vector<TimerPtr> pendingTimers_;
    // A map whose nodes are kept for reuse when their keys go: a steady game schedules and
    // unschedules every frame (effects, countdowns) and must not allocate for it.
    template <class V>
    struct RecyclingMap {
        using Map = std::unordered_map<void*, V>;
        Map map;
        std::vector<typename Map::node_type> spare;
        V& at(void* key); // inserts a value-initialised entry when missing
        void erase(typename Map::iterator it);
        void eraseKey(void* key);
        void clear();
    };
    std::unique_ptr<Update> newUpdate();
    std::unique_ptr<Timer> newTimer();
    // Moves removed entries out of `list` into the spares, keeping the order of the rest.
    template <class T>
    static void sweep(std::vector<std::unique_ptr<T>>& list, std::vector<std::unique_ptr<T>>& spare);

    RecyclingMap<Update*> updateOf_;             // the live update of a target
    RecyclingMap<std::vector<Timer*>> timersOf_; // the live timers of a target
    RecyclingMap<bool> paused_;
    std::vector<UpdatePtr> spareUpdates_;
    std::vector<TimerPtr> spareTimers_;
    size_t removedCount_ = 0;
    size_t timerCount_ = 0;
    uint64_t nextOrder_ = 0;
    float timeScale_ = 1.f;
    int ticking_ = 0;
    bool resort_ = false; // a priority changed in place
};

} // namespace qe
