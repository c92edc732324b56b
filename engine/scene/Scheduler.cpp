/*
 * Calls per-target updates and timers once per tick. Each entry is a heap object owned by one list
 * and also found through a map from its target, so lookups use the maps and calls follow list
 * order. Removal marks the entry and drops it from its map at once; compact later moves it to a
 * spare pool, from which the next schedule call draws. While ticking_ is above zero the running
 * lists keep their shape, and new entries wait in the pending lists until the outermost tick ends.
 */
#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <type_traits>

namespace qe {
namespace {

// 0.2 s at 60 fps must fire on frame 12, not 13, whatever rounding the sum of frame times
// picked up on the way.
constexpr double kEpsilon = 1e-6;

} // namespace

Scheduler::Scheduler()
{
    // Starting capacities, not limits: the containers still grow past them.
    updates_.reserve(256);
    pendingUpdates_.reserve(64);
    timers_.reserve(256);
    pendingTimers_.reserve(64);
    updateOf_.map.reserve(512);
    timersOf_.map.reserve(512);
    paused_.map.reserve(64);
}

// ---------------------------------------------------------------- pools

template <class V>
V& Scheduler::RecyclingMap<V>::at(void* key)
{
    if (auto it = map.find(key); it != map.end()) return it->second;
    if (spare.empty()) return map.emplace(key, V{}).first->second;
    // A key may be changed only while its node is outside the map. The value needs no reset here,
    // as erase did that before storing the node.
    auto node = std::move(spare.back());
    spare.pop_back();
    node.key() = key;
    return map.insert(std::move(node)).position->second;
}

template <class V>
void Scheduler::RecyclingMap<V>::erase(typename Map::iterator it)
{
    // extract unlinks the node without freeing it, so a later at() can insert it again without
    // allocating.
    auto node = map.extract(it);
    if constexpr (std::is_same_v<V, std::vector<Timer*>>) {
        node.mapped().clear(); // keeps its capacity for the next target
    } else {
        node.mapped() = V{};
    }
    spare.push_back(std::move(node));
}

template <class V>
void Scheduler::RecyclingMap<V>::eraseKey(void* key)
{
    if (auto it = map.find(key); it != map.end()) erase(it);
}

template <class V>
void Scheduler::RecyclingMap<V>::clear()
{
    while (!map.empty()) erase(map.begin());
}

std::unique_ptr<Scheduler::Update> Scheduler::newUpdate()
{
    if (spareUpdates_.empty()) return std::make_unique<Update>();
    // A spare still carries the fields of its last use, so whoever takes one must set them all.
    UpdatePtr u = std::move(spareUpdates_.back());
    spareUpdates_.pop_back();
    return u;
}

std::unique_ptr<Scheduler::Timer> Scheduler::newTimer()
{
    if (spareTimers_.empty()) return std::make_unique<Timer>();
    TimerPtr t = std::move(spareTimers_.back());
    spareTimers_.pop_back();
    return t;
}

template <class T>
void Scheduler::sweep(std::vector<std::unique_ptr<T>>& list, std::vector<std::unique_ptr<T>>& spare)
{
    // Kept entries slide down over the gaps. The tail then holds only emptied pointers, which the
    // resize drops.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->removed) {
            list[i]->fn = nullptr; // lets go of what the callback holds now, not at reuse
            spare.push_back(std::move(list[i]));
        } else {
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        }
    }
    list.resize(kept);
}

Scheduler::~Scheduler() = default;

// ---------------------------------------------------------------- updates

void Scheduler::insertSorted(UpdatePtr u)
{
    auto less = [](const UpdatePtr& a, const UpdatePtr& b) {
        // order breaks ties, so equal priorities run in the order they were scheduled.
        return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
    };
    // The usual case, a new entry at the highest priority so far, goes at the end.
    if (updates_.empty() || !less(u, updates_.back())) {
        updates_.push_back(std::move(u));
        return;
    }
    // Needs updates_ to be sorted already. With priorities 0, 0, 5 in the list, a new 0 lands just
    // before the 5.
    updates_.insert(std::upper_bound(updates_.begin(), updates_.end(), u, less), std::move(u));
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, UpdateFn fn)
{
    if (!target) return;
    if (auto it = updateOf_.map.find(target); it != updateOf_.map.end()) {
        // Already there: keep its place and callback (it may be running right now), take
        // the new priority.
        Update* u = it->second;
        if (u->priority != priority) {
            u->priority = priority;
            resort_ = true;
            // During a tick the sort waits for its end, since moving entries under the running
            // loop could skip one or call it twice.
            if (!ticking_) compact(true);
        }
        return;
    }
    // The pause belongs to the target, so it holds back its timers as well. Passing false does not
    // lift a pause set earlier.
    if (paused) paused_.at(target) = true;
    UpdatePtr u = newUpdate();
    u->target = target;
    u->priority = priority;
    u->order = nextOrder_++;
    u->fn = std::move(fn);
    u->removed = false;
    // The map points at the heap object, so the pointer stays good when the owning pointer moves
    // between lists. Registered even while pending, so a second call in the same tick finds it.
    updateOf_.at(target) = u.get();
    if (ticking_) {
        pendingUpdates_.push_back(std::move(u));
    } else {
        insertSorted(std::move(u));
    }
}

void Scheduler::removeUpdate(Update* u)
{
    u->removed = true;
    // With the key gone at once, the target can be scheduled anew in the same tick and gets a
    // separate entry.
    updateOf_.eraseKey(u->target);
    ++removedCount_;
}

void Scheduler::unscheduleUpdate(void* target)
{
    auto it = updateOf_.map.find(target);
    if (it == updateOf_.map.end()) return;
    removeUpdate(it->second);
    if (!ticking_) compact(false);
}

bool Scheduler::isUpdateScheduled(void* target) const { return updateOf_.map.count(target) != 0; }

// ---------------------------------------------------------------- timers

Scheduler::Timer* Scheduler::findTimer(void* target, ScheduleFn fn, const std::string* key) const
{
    // A null key searches by member function. Otherwise the search goes by key and passes over
    // member-function timers.
    auto it = timersOf_.map.find(target);
    if (it == timersOf_.map.end()) return nullptr;
    for (Timer* t : it->second)
        if (key ? (!t->selector && t->key == *key) : (t->selector == fn)) return t;
    return nullptr;
}

void Scheduler::addTimer(TimerPtr t)
{
    timersOf_.at(t->target).push_back(t.get());
    ++timerCount_;
    if (ticking_) {
        pendingTimers_.push_back(std::move(t));
    } else {
        timers_.push_back(std::move(t));
    }
}

void Scheduler::removeTimer(Timer* t)
{
    t->removed = true;
    --timerCount_;
    ++removedCount_;
    auto it = timersOf_.map.find(t->target);
    if (it == timersOf_.map.end()) return;
    std::vector<Timer*>& mine = it->second;
    if (auto at = std::find(mine.begin(), mine.end(), t); at != mine.end()) mine.erase(at);
    // A target without live timers has no map entry. `mine` must not be used after this.
    if (mine.empty()) timersOf_.erase(it);
}

void Scheduler::schedule(ScheduleFn fn, Ref* target, float interval, unsigned repeat, float delay, bool paused)
{
    if (!target || !fn) return;
    // Done before the lookup, so it also pauses a target whose timer already exists.
    if (paused) paused_.at(target) = true;
    if (Timer* t = findTimer(target, fn, nullptr)) {
        // Scheduling again changes the interval and keeps the accumulated time.
        t->interval = interval;
        return;
    }
    TimerPtr t = newTimer();
    t->refTarget = target;
    t->selector = fn;
    // Clears what a recycled timer may still hold from a keyed use.
    t->key.clear();
    t->fn = nullptr;
    startTimer(*t, target, interval, repeat, delay);
    addTimer(std::move(t));
}

void Scheduler::schedule(TimerFn fn, void* target, float interval, unsigned repeat, float delay, bool paused,
                         const std::string& key)
{
    if (!target || !fn || key.empty()) return;
    if (paused) paused_.at(target) = true;
    if (Timer* t = findTimer(target, nullptr, &key)) {
        // Only the interval is taken over: the new callback, repeat and delay are dropped, and the
        // old callback stays in place even if it is running now.
        t->interval = interval;
        return;
    }
    TimerPtr t = newTimer();
    t->refTarget = nullptr;
    t->selector = nullptr;
    t->key = key; // reuses the spare's buffer
    t->fn = std::move(fn);
    startTimer(*t, target, interval, repeat, delay);
    addTimer(std::move(t));
}

void Scheduler::startTimer(Timer& t, void* target, float interval, unsigned repeat, float delay)
{
    t.target = target;
    t.interval = interval;
    t.delay = delay;
    t.elapsed = 0.0;
    t.repeat = repeat;
    t.fired = 0;
    // A zero or negative delay means none: the first call then comes after the interval.
    t.useDelay = delay > 0.f;
    t.removed = false;
}

void Scheduler::unschedule(ScheduleFn fn, Ref* target)
{
    if (Timer* t = findTimer(target, fn, nullptr)) removeTimer(t);
    if (!ticking_) compact(false);
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (Timer* t = findTimer(target, nullptr, &key)) removeTimer(t);
    if (!ticking_) compact(false);
}

bool Scheduler::isScheduled(ScheduleFn fn, Ref* target) const { return findTimer(target, fn, nullptr) != nullptr; }

bool Scheduler::isScheduled(const std::string& key, void* target) const
{
    return findTimer(target, nullptr, &key) != nullptr;
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (auto it = timersOf_.map.find(target); it != timersOf_.map.end()) {
        // Marked here rather than through removeTimer, which would erase from the very vector
        // being walked.
        for (Timer* t : it->second) {
            t->removed = true;
            --timerCount_;
            ++removedCount_;
        }
        timersOf_.erase(it);
    }
    if (auto it = updateOf_.map.find(target); it != updateOf_.map.end()) removeUpdate(it->second);
    // The pause is forgotten too, so a later schedule call for this target starts unpaused unless
    // it asks otherwise.
    paused_.eraseKey(target);
    if (!ticking_) compact(false);
}

void Scheduler::unscheduleAll()
{
    for (auto* list : {&timers_, &pendingTimers_})
        for (TimerPtr& t : *list)
            if (!t->removed) {
                // Entries marked earlier are already in removedCount_ and must not be counted
                // twice.
                t->removed = true;
                ++removedCount_;
            }
    for (auto* list : {&updates_, &pendingUpdates_})
        for (UpdatePtr& u : *list)
            if (!u->removed) {
                u->removed = true;
                ++removedCount_;
            }
    updateOf_.clear();
    timersOf_.clear();
    timerCount_ = 0;
    paused_.clear();
    if (!ticking_) compact(true);
}

void Scheduler::pauseTarget(void* target)
{
    if (target) paused_.at(target) = true;
}

void Scheduler::resumeTarget(void* target) { paused_.eraseKey(target); }

bool Scheduler::isTargetPaused(void* target) const { return paused_.map.count(target) != 0; }

size_t Scheduler::getTimerCount() const { return timerCount_; }

// ---------------------------------------------------------------- tick

bool Scheduler::runTimer(Timer& t, double dt)
{
    t.elapsed += dt;
    if (t.useDelay) {
        if (t.elapsed + kEpsilon < t.delay) return true;
        // The callback receives all the time gathered since the last call, so it is read before
        // the subtraction.
        const double fired = t.elapsed;
        // Time beyond the delay counts towards the first interval: a delay of 1.0 reached at 1.05
        // leaves 0.05.
        t.elapsed -= t.delay;
        t.useDelay = false;
        t.fired = 1;
        if (t.selector) {
            (t.refTarget->*t.selector)(float(fired));
        } else {
            t.fn(float(fired));
        }
        // With repeat 0 the delayed call was the only one. A timer removed by its own callback
        // also reports false.
        return !t.removed && t.repeat != 0;
    }
    // interval 0 (or shorter than a frame) fires once per frame, never more: a frame is
    // one call per timer.
    if (t.elapsed + kEpsilon < t.interval) return true;
    const double fired = t.elapsed;
    // The remainder carries over to keep the average rate: with interval 0.5, reaching 0.6 leaves
    // 0.1, but reaching 1.3 leaves 0.8, more than an interval, which is dropped to 0.
    t.elapsed = t.interval > 0.0 ? t.elapsed - t.interval : 0.0;
    // The tolerance lets a timer fire slightly early, which would leave a tiny negative rest.
    if (t.elapsed < 0.0) t.elapsed = 0.0;
    if (t.elapsed > t.interval) t.elapsed = 0.0; // a long frame does not queue up calls
    ++t.fired;
    if (t.selector) {
        (t.refTarget->*t.selector)(float(fired));
    } else {
        t.fn(float(fired));
    }
    if (t.removed) return false;
    // fired counts the first call; repeat counts those after it.
    if (t.repeat != kRepeatForever && t.fired > t.repeat) return false;
    return true;
}

void Scheduler::update(float rawDt)
{
    const double dt = double(rawDt) * timeScale_;
    // A counter, not a flag, so that an update called from inside a callback does not tidy the
    // lists while the outer loop is still on them.
    ++ticking_;
    // Nothing leaves or joins these lists during the tick: removals are marked, additions
    // wait in the pending lists.
    for (size_t i = 0; i < updates_.size(); ++i) {
        Update& u = *updates_[i];
        // Checked just before each call, so a removal or pause made by an earlier callback takes
        // effect in the same tick.
        if (u.removed || paused_.map.count(u.target)) continue;
        u.fn(float(dt));
    }
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = *timers_[i];
        if (t.removed || paused_.map.count(t.target)) continue;
        // A callback may have removed its own timer. Removing it again would lower timerCount_
        // twice.
        if (!runTimer(t, dt) && !t.removed) removeTimer(&t);
    }
    --ticking_;
    if (ticking_ == 0) {
        // Comes before the merge: insertSorted needs the sorted order restored, and entries both
        // added and removed during the tick are swept out of the pending lists here.
        compact(true);
        for (UpdatePtr& u : pendingUpdates_) insertSorted(std::move(u));
        pendingUpdates_.clear();
        for (TimerPtr& t : pendingTimers_) timers_.push_back(std::move(t));
        pendingTimers_.clear();
    }
}

void Scheduler::compact(bool force)
{
    const size_t total = updates_.size() + pendingUpdates_.size() + timers_.size() + pendingTimers_.size();
    // Unforced sweeps wait for at least 64 removed entries that make up half of all: 64 of 128 is
    // enough, 64 of 200 is not. This spreads the cost of a sweep over many removals.
    const bool worth = removedCount_ > 0 && (force || (removedCount_ >= 64 && removedCount_ * 2 >= total));
    if (!worth && !resort_) return;
    sweep(updates_, spareUpdates_);
    sweep(pendingUpdates_, spareUpdates_);
    sweep(timers_, spareTimers_);
    sweep(pendingTimers_, spareTimers_);
    // All four lists were swept, so no marked entry remains.
    removedCount_ = 0;
    if (resort_) {
        // order is unique: a total order, sorted without a buffer.
        std::sort(updates_.begin(), updates_.end(), [](const UpdatePtr& a, const UpdatePtr& b) {
            return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
        });
        resort_ = false;
    }
}

} // namespace qe
