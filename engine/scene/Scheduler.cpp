#include "engine/scene/Scheduler.h"

#include <algorithm>

namespace qe {
namespace {

// 0.2 s at 60 fps must fire on frame 12, not 13, whatever rounding the sum of frame times
// picked up on the way.
constexpr double kEpsilon = 1e-6;

} // namespace

Scheduler::Scheduler()
{
    updates_.reserve(256);
    pendingUpdates_.reserve(64);
    timers_.reserve(256);
    pendingTimers_.reserve(64);
}

Scheduler::~Scheduler() = default;

// ---------------------------------------------------------------- updates

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, UpdateFn fn)
{
    if (!target) return;
    for (auto* list : {&updates_, &pendingUpdates_})
        for (Update& u : *list)
            if (u.target == target && !u.removed) {
                // Already there: keep its place and callback (it may be running right
                // now), take the new priority.
                if (u.priority != priority) {
                    u.priority = priority;
                    dirty_ = true;
                }
                return;
            }
    if (paused) paused_[target] = true;
    Update u{target, priority, nextOrder_++, std::move(fn), false};
    if (ticking_) {
        pendingUpdates_.push_back(std::move(u));
    } else {
        auto pos = std::upper_bound(updates_.begin(), updates_.end(), u, [](const Update& a, const Update& b) {
            return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
        });
        updates_.insert(pos, std::move(u));
    }
}

void Scheduler::unscheduleUpdate(void* target)
{
    for (auto* list : {&updates_, &pendingUpdates_})
        for (Update& u : *list)
            if (u.target == target && !u.removed) {
                u.removed = true;
                dirty_ = true;
            }
    if (!ticking_) compact();
}

bool Scheduler::isUpdateScheduled(void* target) const
{
    for (auto* list : {&updates_, &pendingUpdates_})
        for (const Update& u : *list)
            if (u.target == target && !u.removed) return true;
    return false;
}

// ---------------------------------------------------------------- timers

Scheduler::Timer* Scheduler::findTimer(void* target, ScheduleFn fn, const std::string* key)
{
    for (auto* list : {&timers_, &pendingTimers_})
        for (Timer& t : *list) {
            if (t.removed || t.target != target) continue;
            if (key ? (!t.selector && t.key == *key) : (t.selector == fn)) return &t;
        }
    return nullptr;
}

const Scheduler::Timer* Scheduler::findTimer(void* target, ScheduleFn fn, const std::string* key) const
{
    return const_cast<Scheduler*>(this)->findTimer(target, fn, key);
}

void Scheduler::addTimer(Timer&& t)
{
    if (ticking_) {
        pendingTimers_.push_back(std::move(t));
    } else {
        timers_.push_back(std::move(t));
    }
}

void Scheduler::schedule(ScheduleFn fn, Ref* target, float interval, unsigned repeat, float delay, bool paused)
{
    if (!target || !fn) return;
    if (paused) paused_[target] = true;
    if (Timer* t = findTimer(target, fn, nullptr)) {
        // Scheduling again changes the interval and keeps the accumulated time.
        t->interval = interval;
        return;
    }
    addTimer(Timer{target, target, fn, {}, {}, interval, delay, 0.0, repeat, 0, delay > 0.f, false});
}

void Scheduler::schedule(TimerFn fn, void* target, float interval, unsigned repeat, float delay, bool paused,
                         const std::string& key)
{
    if (!target || !fn || key.empty()) return;
    if (paused) paused_[target] = true;
    if (Timer* t = findTimer(target, nullptr, &key)) {
        t->interval = interval;
        return;
    }
    addTimer(Timer{target, nullptr, nullptr, key, std::move(fn), interval, delay, 0.0, repeat, 0, delay > 0.f, false});
}

void Scheduler::unschedule(ScheduleFn fn, Ref* target)
{
    if (Timer* t = findTimer(target, fn, nullptr)) {
        t->removed = true;
        dirty_ = true;
    }
    if (!ticking_) compact();
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (Timer* t = findTimer(target, nullptr, &key)) {
        t->removed = true;
        dirty_ = true;
    }
    if (!ticking_) compact();
}

bool Scheduler::isScheduled(ScheduleFn fn, Ref* target) const { return findTimer(target, fn, nullptr) != nullptr; }

bool Scheduler::isScheduled(const std::string& key, void* target) const
{
    return findTimer(target, nullptr, &key) != nullptr;
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    for (auto* list : {&timers_, &pendingTimers_})
        for (Timer& t : *list)
            if (t.target == target && !t.removed) {
                t.removed = true;
                dirty_ = true;
            }
    for (auto* list : {&updates_, &pendingUpdates_})
        for (Update& u : *list)
            if (u.target == target && !u.removed) {
                u.removed = true;
                dirty_ = true;
            }
    paused_.erase(target);
    if (!ticking_) compact();
}

void Scheduler::unscheduleAll()
{
    for (auto* list : {&timers_, &pendingTimers_})
        for (Timer& t : *list) t.removed = true;
    for (auto* list : {&updates_, &pendingUpdates_})
        for (Update& u : *list) u.removed = true;
    dirty_ = true;
    paused_.clear();
    if (!ticking_) compact();
}

void Scheduler::pauseTarget(void* target)
{
    if (target) paused_[target] = true;
}

void Scheduler::resumeTarget(void* target) { paused_.erase(target); }

bool Scheduler::isTargetPaused(void* target) const { return paused_.count(target) != 0; }

size_t Scheduler::getTimerCount() const
{
    size_t n = 0;
    for (auto* list : {&timers_, &pendingTimers_})
        for (const Timer& t : *list) n += t.removed ? 0 : 1;
    return n;
}

// ---------------------------------------------------------------- tick

bool Scheduler::runTimer(Timer& t, double dt)
{
    t.elapsed += dt;
    if (t.useDelay) {
        if (t.elapsed + kEpsilon < t.delay) return true;
        const double fired = t.elapsed;
        t.elapsed -= t.delay;
        t.useDelay = false;
        t.fired = 1;
        if (t.selector) {
            (t.refTarget->*t.selector)(float(fired));
        } else {
            t.fn(float(fired));
        }
        return !t.removed && t.repeat != 0;
    }
    // interval 0 (or shorter than a frame) fires once per frame, never more: a frame is
    // one call per timer.
    if (t.elapsed + kEpsilon < t.interval) return true;
    const double fired = t.elapsed;
    t.elapsed = t.interval > 0.0 ? t.elapsed - t.interval : 0.0;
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
    ++ticking_;
    for (size_t i = 0; i < updates_.size(); ++i) {
        Update& u = updates_[i];
        if (u.removed || paused_.count(u.target)) continue;
        u.fn(float(dt));
    }
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = timers_[i];
        if (t.removed || paused_.count(t.target)) continue;
        if (!runTimer(timers_[i], dt)) {
            timers_[i].removed = true;
            dirty_ = true;
        }
    }
    --ticking_;
    if (ticking_ == 0) {
        for (Update& u : pendingUpdates_) {
            if (u.removed) continue;
            auto pos = std::upper_bound(updates_.begin(), updates_.end(), u, [](const Update& a, const Update& b) {
                return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
            });
            updates_.insert(pos, std::move(u));
        }
        pendingUpdates_.clear();
        for (Timer& t : pendingTimers_)
            if (!t.removed) timers_.push_back(std::move(t));
        pendingTimers_.clear();
        compact();
    }
}

void Scheduler::compact()
{
    if (!dirty_) return;
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(), [](const Update& u) { return u.removed; }),
                   updates_.end());
    pendingUpdates_.erase(
        std::remove_if(pendingUpdates_.begin(), pendingUpdates_.end(), [](const Update& u) { return u.removed; }),
        pendingUpdates_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.removed; }),
                  timers_.end());
    pendingTimers_.erase(
        std::remove_if(pendingTimers_.begin(), pendingTimers_.end(), [](const Timer& t) { return t.removed; }),
        pendingTimers_.end());
    if (dirty_) {
        // A priority changed in place: restore the order.
        std::stable_sort(updates_.begin(), updates_.end(), [](const Update& a, const Update& b) {
            return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
        });
    }
    dirty_ = false;
}

} // namespace qe
