/*
 * Performs one-off effects on a node, such as showing, hiding, placing or removing it, or calls
 * back into game code. Run alone, an action fires from step, which marks it done and calls update.
 * Inside a Sequence, Spawn or Repeat the parent calls update directly, which works because the
 * duration is 0. The update methods here ignore their argument and fire on every call, so a caller
 * must call them once per run.
 */
#include "engine/scene/ActionInstant.h"

#include "engine/scene/Node.h"

namespace qe {

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    // Lets the same object fire again when it is restarted.
    done_ = false;
}

void ActionInstant::step(float)
{
    // Set before update, so that if the effect restarts this action, the reset made by
    // startWithTarget is not overwritten.
    done_ = true;
    update(1.f);
}

namespace {

template <class T>
T* makeInstant()
{
    T* a = new T();
    a->autorelease();
    return a;
}

} // namespace

Show* Show::create() { return makeInstant<Show>(); }
Show* Show::clone() const { return create(); }
ActionInstant* Show::reverse() const { return Hide::create(); }
void Show::update(float)
{
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() { return makeInstant<Hide>(); }
Hide* Hide::clone() const { return create(); }
ActionInstant* Hide::reverse() const { return Show::create(); }
void Hide::update(float)
{
    if (target_) target_->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create() { return makeInstant<ToggleVisibility>(); }
ToggleVisibility* ToggleVisibility::clone() const { return create(); }
// Toggling twice restores the first state, so the action is its own reverse.
ToggleVisibility* ToggleVisibility::reverse() const { return create(); }
void ToggleVisibility::update(float)
{
    if (target_) target_->setVisible(!target_->isVisible());
}

RemoveSelf* RemoveSelf::create(bool cleanup) { return makeAutoreleased<RemoveSelf>(cleanup); }
bool RemoveSelf::init(bool cleanup)
{
    cleanup_ = cleanup;
    return true;
}
RemoveSelf* RemoveSelf::clone() const { return create(cleanup_); }
// A removal cannot be undone from here, so the reverse simply removes again.
RemoveSelf* RemoveSelf::reverse() const { return create(cleanup_); }
void RemoveSelf::update(float)
{
    // Removal with clean-up can stop this action and clear target_, so nothing may use the node
    // after this call.
    if (target_) target_->removeFromParentAndCleanup(cleanup_);
}

Place* Place::create(const Vec2& position) { return makeAutoreleased<Place>(position); }
bool Place::init(const Vec2& position)
{
    position_ = position;
    return true;
}
Place* Place::clone() const { return create(position_); }
// The node's earlier position is not recorded, so the reverse places it at the same point.
Place* Place::reverse() const { return create(position_); }
void Place::update(float)
{
    if (target_) target_->setPosition(position_);
}

CallFunc* CallFunc::create(std::function<void()> fn) { return makeAutoreleased<CallFunc>(std::move(fn)); }
CallFunc* CallFunc::create(Ref* target, CallFn fn) { return makeAutoreleased<CallFunc>(target, fn); }

bool CallFunc::init(std::function<void()> fn)
{
    // An empty std::function would throw when called, so it is refused here.
    if (!fn) return false;
    fn_ = std::move(fn);
    return true;
}

bool CallFunc::init(Ref* target, CallFn fn)
{
    if (!target || !fn) return false;
    // Keeps the object alive until this action is destroyed, even if the action never runs.
    target->retain();
    selectorTarget_ = target;
    selector_ = fn;
    return true;
}

CallFunc::~CallFunc()
{
    if (selectorTarget_) selectorTarget_->release();
}

// selectorTarget_ tells which of the two forms was set up. A clone retains the same object and
// does not copy it.
CallFunc* CallFunc::clone() const { return selectorTarget_ ? create(selectorTarget_, selector_) : create(fn_); }
CallFunc* CallFunc::reverse() const { return clone(); }

void CallFunc::update(float)
{
    // After stop, or before any start, the call is skipped even when a selector target is held.
    if (!target_) return;
    if (selectorTarget_) {
        (selectorTarget_->*selector_)();
    } else {
        fn_();
    }
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) { return makeAutoreleased<CallFuncN>(std::move(fn)); }

bool CallFuncN::init(std::function<void(Node*)> fn)
{
    if (!fn) return false;
    fn_ = std::move(fn);
    return true;
}

CallFuncN* CallFuncN::clone() const { return create(fn_); }
// The reverse makes the same call again, so a reversed Sequence still calls it, at the mirrored
// place.
CallFuncN* CallFuncN::reverse() const { return clone(); }
void CallFuncN::update(float)
{
    if (target_) fn_(target_);
}

} // namespace qe
