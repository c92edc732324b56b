/*
 * Declares zero-length actions that change a node or call a function in a single moment. They
 * count as finite actions, so they can stand between timed ones in a Sequence and fire when their
 * start time is reached. Each subclass puts its effect in update, while the base class handles
 * stepping and the done flag.
 */
#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Action.h"

#include <functional>

namespace qe {

// Done on its first step; its effect happens in update(1).
class ActionInstant : public FiniteTimeAction {
public:
    // Ignores dt: the effect happens on the first step, however short the frame is.
    void step(float dt) override;
    bool isDone() const override { return done_; }
    void startWithTarget(Node* target) override;
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override = 0;

protected:
    // Set by step only. A parent that calls update directly leaves it false and keeps its own
    // record of finished children.
    bool done_ = false;
};

class Show : public ActionInstant {
public:
    static Show* create();
    bool init() { return true; }
    Show* clone() const override;
    ActionInstant* reverse() const override;
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    bool init() { return true; }
    Hide* clone() const override;
    ActionInstant* reverse() const override;
    void update(float t) override;
};

// Flips whatever visibility the node has when the action fires, not when it was created or
// started.
class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    bool init() { return true; }
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override;
    void update(float t) override;
};

// Removes the node from its parent (with clean-up unless told otherwise).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup);
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;
    void update(float t) override;

private:
    // Passed on to the node's removal, and carried over by clone and reverse.
    bool cleanup_ = true;
};

// Sets the position in one go, where MoveTo would take time over it.
class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    bool init(const Vec2& position);
    Place* clone() const override;
    Place* reverse() const override;
    void update(float t) override;

private:
    Vec2 position_;
};

// Calls a function, or a member function of a Ref (retained while the action lives).
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    // Neither pointer may be null. The member function is called on `target`, which need not be
    // the node running the action.
    static CallFunc* create(Ref* target, CallFn fn);
    bool init(std::function<void()> fn);
    bool init(Ref* target, CallFn fn);
    ~CallFunc() override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override;
    void update(float t) override;

private:
    // Used only when selectorTarget_ is null; the two forms exclude each other.
    std::function<void()> fn_;
    Ref* selectorTarget_ = nullptr;
    // Meaningful only together with selectorTarget_; init sets both or neither.
    CallFn selector_ = nullptr;
};

// Calls a function with the node that runs the action.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> fn);
    bool init(std::function<void(Node*)> fn);
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;
    void update(float t) override;

private:
    // Receives target_ at the moment of firing, so a clone run on another node is given that node.
    std::function<void(Node*)> fn_;
};

} // namespace qe
