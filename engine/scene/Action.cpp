/*
 * Keeps the node an action runs on and implements two wrappers around an interval action: one
 * restarts it whenever it ends, the other scales the time it receives. Both retain the inner
 * action and pass their own start, step and stop on to it. startWithTarget has to come before
 * step, because RepeatForever begins a new round only while target_ is set.
 */
#include "engine/scene/Action.h"

#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"

namespace qe {

void Action::startWithTarget(Node* target) { originalTarget_ = target_ = target; }

// originalTarget_ is kept. A null target_ is how a running wrapper notices that it was stopped in
// the middle of a step.
void Action::stop() { target_ = nullptr; }

// ---------------------------------------------------------------- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) { return makeAutoreleased<RepeatForever>(action); }

bool RepeatForever::init(ActionInterval* action)
{
    if (!action) return false;
    action->retain();
    inner_ = action;
    return true;
}

RepeatForever::~RepeatForever()
{
    if (inner_) inner_->release();
}

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

RepeatForever* RepeatForever::reverse() const
{
    ActionInterval* r = inner_->reverse();
    return r ? create(r) : nullptr;
}

void RepeatForever::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop()
{
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt)
{
    inner_->step(dt);
    // Keep the time past the end so that the rhythm does not drift.
    int guard = 0;
    // A step that stopped us (its node removed with clean-up) starts no new round.
    while (target_ && inner_->isDone() && guard++ < 64) {
        // With a duration of 1 and 1.3 elapsed, the next round starts at once and is stepped by
        // the remaining 0.3. One very long frame runs at most 64 rounds.
        const double over = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        inner_->startWithTarget(target_);
        // An inner action without a duration would be done again immediately, so it gets one
        // restart per step.
        if (over <= 0.0 || inner_->getDuration() <= 0.f) break;
        inner_->step(float(over));
    }
}

// ---------------------------------------------------------------- Speed

Speed* Speed::create(ActionInterval* action, float rate) { return makeAutoreleased<Speed>(action, rate); }

bool Speed::init(ActionInterval* action, float rate)
{
    if (!action) return false;
    action->retain();
    inner_ = action;
    rate_ = rate;
    return true;
}

Speed::~Speed()
{
    if (inner_) inner_->release();
}

Speed* Speed::clone() const { return create(inner_->clone(), rate_); }

Speed* Speed::reverse() const
{
    ActionInterval* r = inner_->reverse();
    return r ? create(r, rate_) : nullptr;
}

void Speed::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void Speed::stop()
{
    inner_->stop();
    Action::stop();
}

void Speed::step(float dt) { inner_->step(dt * rate_); }

// The inner action counts scaled time: at rate 2 a duration of 3 is over after 1.5 of the caller's
// time.
bool Speed::isDone() const { return inner_->isDone(); }

} // namespace qe
