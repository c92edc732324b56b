/*
 * Declares interval actions that run another interval action along a curve instead of at an even
 * pace. The base class owns the inner action and does the starting, stopping and updating, while a
 * concrete class supplies ease and its own clone and reverse. Curves with an adjustable exponent
 * share one rate field through an intermediate class.
 */
#pragma once

#include "engine/scene/ActionInterval.h"

namespace qe {

// Wraps an action and bends its progress curve.
class ActionEase : public ActionInterval {
public:
    bool initWithAction(ActionInterval* action);
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_; }

protected:
    // Called with t below 1 only, because update handles the end itself. The result may go beyond
    // 1, as EaseBackOut's does.
    virtual float ease(float t) const = 0;
    // Retained from initWithAction until the destructor. Starting, stopping and updating use it
    // unchecked, so a successful init has to come first.
    ActionInterval* inner_ = nullptr;
};

class EaseRateAction : public ActionEase {
public:
    // Hides the one-argument version, so a rate has to be given along with the action.
    bool initWithAction(ActionInterval* action, float rate);
    float getRate() const { return rate_; }

protected:
    float rate_ = 2.f;
};

// t^rate: slow start.
class EaseIn : public EaseRateAction {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    EaseIn* clone() const override;
    EaseIn* reverse() const override;

protected:
    float ease(float t) const override;
};

// t^(1/rate): slow end.
class EaseOut : public EaseRateAction {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    EaseOut* clone() const override;
    EaseOut* reverse() const override;

protected:
    float ease(float t) const override;
};

// Slow at both ends: t^rate up to the middle, then the same curve mirrored.
class EaseInOut : public EaseRateAction {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    EaseInOut* clone() const override;
    EaseInOut* reverse() const override;

protected:
    float ease(float t) const override;
};

class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* action);
    EaseSineOut* clone() const override;
    ActionInterval* reverse() const override;

protected:
    float ease(float t) const override;
};

// Runs past the end value and comes back to it.
class EaseBackOut : public ActionEase {
public:
    static EaseBackOut* create(ActionInterval* action);
    EaseBackOut* clone() const override;
    ActionInterval* reverse() const override;

protected:
    float ease(float t) const override;
};

} // namespace qe
