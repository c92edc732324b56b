/*
 * Reshapes the progress of a wrapped interval action: the wrapper keeps the clock, update passes t
 * through the subclass's ease curve, and the result goes to the inner action's update. The inner
 * action is started and stopped along with the wrapper but never stepped, so its own elapsed time
 * plays no part. Cloning and reversing build a new wrapper, or a new plain action, around a copy
 * of the inner one, so that no running state is shared.
 */
#include "engine/scene/ActionEase.h"

#include <cmath>

namespace qe {

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) return false;
    action->retain();
    inner_ = action;
    // The duration is copied here, so a later setDuration on the inner action does not change how
    // long the wrapper runs.
    return initWithDuration(action->getDuration());
}

ActionEase::~ActionEase()
{
    if (inner_) inner_->release();
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop()
{
    inner_->stop();
    ActionInterval::stop();
}

// The end is passed as exactly 1, since a curve may round to slightly less and a wrapped Sequence
// would then leave its last child unfinished.
void ActionEase::update(float t) { inner_->update(t >= 1.f ? 1.f : ease(t)); }

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    rate_ = rate;
    return ActionEase::initWithAction(action);
}

namespace {

template <class E>
E* makeEase(ActionInterval* action, float rate)
{
    E* e = new E();
    if (!e->initWithAction(action, rate)) {
        // The failed object never reached autorelease, so it is deleted here; inner_ is still null
        // and the destructor releases nothing.
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}

template <class E>
E* makeEase(ActionInterval* action)
{
    E* e = new E();
    if (!e->initWithAction(action)) {
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}

} // namespace

EaseIn* EaseIn::create(ActionInterval* action, float rate) { return makeEase<EaseIn>(action, rate); }
EaseIn* EaseIn::clone() const { return create(inner_->clone(), rate_); }
EaseIn* EaseIn::reverse() const
{
    ActionInterval* r = inner_->reverse();
    // A rate of 2 becomes 0.5, which gives the inverse curve.
    return r ? create(r, 1.f / rate_) : nullptr;
}
// At rate 2, half the time gives a quarter of the progress.
float EaseIn::ease(float t) const { return std::pow(t, rate_); }

EaseOut* EaseOut::create(ActionInterval* action, float rate) { return makeEase<EaseOut>(action, rate); }
EaseOut* EaseOut::clone() const { return create(inner_->clone(), rate_); }
EaseOut* EaseOut::reverse() const
{
    ActionInterval* r = inner_->reverse();
    return r ? create(r, 1.f / rate_) : nullptr;
}
float EaseOut::ease(float t) const { return std::pow(t, 1.f / rate_); }

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) { return makeEase<EaseInOut>(action, rate); }
EaseInOut* EaseInOut::clone() const { return create(inner_->clone(), rate_); }
EaseInOut* EaseInOut::reverse() const
{
    ActionInterval* r = inner_->reverse();
    // The curve is symmetric about its middle, so the same rate serves in both directions.
    return r ? create(r, rate_) : nullptr;
}
float EaseInOut::ease(float t) const
{
    // Each half is a power curve of its own, and they meet at 0.5. At rate 2, t = 0.25 gives 0.125
    // and t = 0.75 gives 0.875.
    t *= 2.f;
    if (t < 1.f) return 0.5f * std::pow(t, rate_);
    return 1.f - 0.5f * std::pow(2.f - t, rate_);
}

EaseSineOut* EaseSineOut::create(ActionInterval* action) { return makeEase<EaseSineOut>(action); }
EaseSineOut* EaseSineOut::clone() const { return create(inner_->clone()); }
// The reverse is the plain reversed inner action, without a curve.
ActionInterval* EaseSineOut::reverse() const { return inner_->reverse(); }
float EaseSineOut::ease(float t) const { return std::sin(t * kPi / 2.f); }

EaseBackOut* EaseBackOut::create(ActionInterval* action) { return makeEase<EaseBackOut>(action); }
EaseBackOut* EaseBackOut::clone() const { return create(inner_->clone()); }
ActionInterval* EaseBackOut::reverse() const { return inner_->reverse(); }
float EaseBackOut::ease(float t) const
{
    const float overshoot = 1.70158f;
    // With t shifted to -1..0 the curve starts at 0 and ends at 1, but rises above 1 on the way: t
    // = 0.5 gives about 1.088.
    t -= 1.f;
    return t * t * ((overshoot + 1.f) * t + overshoot) + 1.f;
}

} // namespace qe
