#pragma once

#include "engine/base/Ref.h"

namespace qe {

class Node;

// Something a node does over time. The action manager steps it once a frame with the
// frame's dt until it is done.
class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    virtual Action* clone() const = 0;
    // A new action that undoes this one (nullptr when there is no sensible reverse).
    virtual Action* reverse() const = 0;

    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt) = 0;
    // t: progress from 0 to 1.
    virtual void update(float t) = 0;
    virtual bool isDone() const { return true; }

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = kInvalidTag;
};

// An action with a duration (possibly 0).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override = 0;

protected:
    float duration_ = 0.f;
};

// Repeats an action until stopped.
class RepeatForever : public Action {
public:
    static RepeatForever* create(class ActionInterval* action);
    bool init(ActionInterval* action);
    ~RepeatForever() override;

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override { return false; }
    ActionInterval* getInnerAction() const { return inner_; }

private:
    ActionInterval* inner_ = nullptr;
};

// Changes the speed of an action (rate 2 = twice as fast).
class Speed : public Action {
public:
    static Speed* create(class ActionInterval* action, float rate);
    bool init(ActionInterval* action, float rate);
    ~Speed() override;

    Speed* clone() const override;
    Speed* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override;
    float getSpeed() const { return rate_; }
    void setSpeed(float rate) { rate_ = rate; }

private:
    ActionInterval* inner_ = nullptr;
    float rate_ = 1.f;
};

} // namespace qe
