/*
 * Turns touches into highlight changes and control events, and dresses a button to match the state
 * that results. While a control is entered, its listener feeds the four touch handlers, which set
 * flags and send events through the handler list; a tap from code takes the same path without a
 * finger. The flag setters end in needsLayout, a virtual that does nothing in the base, while the
 * button there picks title, colour and background again and recomputes its size. Handlers run in
 * the middle of these methods and may change the control, so flags are read again after a send.
 */
#include "engine/ui/ControlButton.h"

#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/scene/Touch.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>

namespace qe {

// ---------------------------------------------------------------- Control

bool Control::init()
{
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    listener_ = EventListenerTouchOneByOne::create();
    // This reference is held until the destructor, so one listener serves repeated enters and
    // exits. Its callbacks capture a bare this, so it must never stay registered after the control
    // is gone.
    listener_->retain();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    listener_->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    listener_->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    listener_->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
    return true;
}

Control::~Control()
{
    // Null when init failed before the listener was made.
    if (listener_) {
        if (listener_->isRegistered()) eventDispatcher_->removeEventListener(listener_);
        listener_->release();
    }
}

void Control::onEnter()
{
    Node::onEnter();
    if (listener_ && !listener_->isRegistered())
        eventDispatcher_->addEventListenerWithSceneGraphPriority(listener_, this);
}

void Control::onExit()
{
    // Leaving the scene ends touch delivery but keeps the listener for the next onEnter.
    if (listener_ && listener_->isRegistered()) eventDispatcher_->removeEventListener(listener_);
    Node::onExit();
}

void Control::addTargetWithActionForControlEvents(Ref* target, ControlFn action, uint32_t events)
{
    // One entry per target and action pair: adding it again merges the event bits, so an event bit
    // registered twice still calls the action once. Masks 1 and then 4 leave one entry with 5.
    for (auto& h : handlers_) {
        if (h.target == target && h.action == action) {
            h.events |= events;
            return;
        }
    }
    handlers_.push_back({target, action, events});
}

void Control::removeTargetWithActionForControlEvents(Ref* target, ControlFn action, uint32_t events)
{
    // A null action matches every action of the target. Only the given bits are cleared, so an
    // entry with mask 5 that loses 1 stays with 4; entries left at 0 are erased below.
    for (auto& h : handlers_)
        if (h.target == target && (!action || h.action == action)) h.events &= ~events;
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [](const Handler& h) { return h.events == 0; }),
                    handlers_.end());
}

void Control::sendActionsForControlEvents(ControlEvent event)
{
    RefPtr<Control> keep(this); // a handler may remove the control
    // Index loop over a copy-free list: handlers added meanwhile wait for the next event.
    const size_t count = handlers_.size();
    // The second bound matters when a handler removes entries and the list becomes shorter than
    // count.
    for (size_t i = 0; i < count && i < handlers_.size(); ++i) {
        // Copied because the call may add a handler, and a growing vector would leave a reference
        // dangling.
        Handler h = handlers_[i];
        if ((h.events & uint32_t(event)) && h.target && h.action) (h.target->*h.action)(this, event);
    }
}

void Control::setEnabled(bool enabled)
{
    enabled_ = enabled;
    needsLayout();
}

void Control::setSelected(bool selected)
{
    selected_ = selected;
    needsLayout();
}

void Control::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    needsLayout();
}

Control::State Control::getState() const
{
    // The order is the priority: a control both disabled and selected reports Disabled, and a
    // press hides Selected until it ends.
    if (!enabled_) return State::Disabled;
    if (highlighted_) return State::Highlighted;
    if (selected_) return State::Selected;
    return State::Normal;
}

bool Control::isTouchInside(Touch* touch) const
{
    // In the node's own space the content rectangle starts at 0, 0 whatever the anchor point.
    Vec2 p = convertToNodeSpace(touch->getLocation());
    return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

bool Control::hasVisibleParents() const
{
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

namespace {
Control::PressHook& pressHook()
{
    // One hook shared by every control, built on first use. It starts empty, so callers test it
    // before calling.
    static Control::PressHook hook;
    return hook;
}
} // namespace

void Control::setPressHook(PressHook hook) { pressHook() = std::move(hook); }

bool Control::tap()
{
    if (!enabled_ || !hasVisibleParents() || !isRunning() || isPaused()) return false;
    Director* director = Director::getInstance();
    if (getScene() != director->getRunningScene()) return false;
    // The reference inside sendActionsForControlEvents ends when that call returns, and the
    // members are still used after it.
    RefPtr<Control> keep(this);
    if (pressHook()) pressHook()(this);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
    // A control that left the scene or was paused by its own press hears no more of the
    // touch, as its listener would not.
    if (!isRunning() || isPaused()) {
        setHighlighted(false);
        return true;
    }
    setHighlighted(false);
    // Tested again because a TouchDown handler may have disabled the control. The tap still
    // returns true, since the press was taken.
    if (enabled_) sendActionsForControlEvents(ControlEvent::TouchUpInside);
    return true;
}

bool Control::hasAction(ControlFn action) const
{
    for (const Handler& h : handlers_)
        if (h.action == action && h.events != 0) return true;
    return false;
}

bool Control::onTouchBegan(Touch* touch)
{
    if (!enabled_ || !hasVisibleParents() || !isTouchInside(touch)) return false;
    if (pressHook()) pressHook()(this);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
    return true;
}

void Control::onTouchMoved(Touch* touch)
{
    if (!enabled_) return;
    // The highlight doubles as the memory of which side the last move was on. Dragging out sends
    // DragExit and then DragOutside; further moves outside send only DragOutside.
    bool inside = isTouchInside(touch);
    if (inside && !highlighted_) {
        setHighlighted(true);
        sendActionsForControlEvents(ControlEvent::DragEnter);
    } else if (!inside && highlighted_) {
        setHighlighted(false);
        sendActionsForControlEvents(ControlEvent::DragExit);
    }
    sendActionsForControlEvents(inside ? ControlEvent::DragInside : ControlEvent::DragOutside);
}

void Control::onTouchEnded(Touch* touch)
{
    // Cleared before the enabled test, so a control disabled during the press does not stay
    // highlighted.
    setHighlighted(false);
    if (!enabled_) return;
    sendActionsForControlEvents(isTouchInside(touch) ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::onTouchCancelled(Touch*)
{
    setHighlighted(false);
    if (enabled_) sendActionsForControlEvents(ControlEvent::TouchCancel);
}

// ---------------------------------------------------------------- ControlButton

ControlButton* ControlButton::create(const std::string& title, const std::string& fontName, float fontSize,
                                     Scale9Sprite* normalBackground)
{
    return makeAutoreleased<ControlButton>(title, fontName, fontSize, normalBackground);
}

ControlButton* ControlButton::create(Scale9Sprite* normalBackground)
{
    return create("", "Arial", 24.f, normalBackground);
}

bool ControlButton::init(const std::string& title, const std::string& fontName, float fontSize,
                         Scale9Sprite* background)
{
    if (!background || !Control::init()) return false;
    title_ =
        Label::createWithSystemFont(title, fontName, fontSize, Size(), TextHAlignment::Center, TextVAlignment::Center);
    if (!title_) return false;
    // The button's own reference besides the child list's, given back in the destructor.
    title_->retain();
    title_->setAnchorPoint({0.5f, 0.5f});
    addChild(title_, 1);
    titles_[int(State::Normal)] = title;
    setBackgroundSpriteForState(background, State::Normal);
    needsLayout();
    return true;
}

ControlButton::~ControlButton()
{
    for (auto* b : backgrounds_)
        if (b) b->release();
    if (title_) title_->release();
}

void ControlButton::setBackgroundSpriteForState(Scale9Sprite* sprite, State state)
{
    Scale9Sprite*& slot = backgrounds_[int(state)];
    if (sprite == slot) return;
    // The old sprite leaves the child list before the slot's reference is released.
    if (slot) {
        if (slot->getParent() == this) removeChild(slot, true);
        slot->release();
    }
    slot = sprite;
    if (sprite) {
        sprite->retain();
        // Hidden until needsLayout decides which background shows.
        sprite->setVisible(false);
        sprite->setAnchorPoint({0.5f, 0.5f});
        addChild(sprite, 0);
    }
    needsLayout();
}

Scale9Sprite* ControlButton::getBackgroundSpriteForState(State state) const { return backgrounds_[int(state)]; }

void ControlButton::setTitleForState(const std::string& title, State state)
{
    titles_[int(state)] = title;
    needsLayout();
}

const std::string& ControlButton::getTitleForState(State state) const
{
    const std::string& t = titles_[int(state)];
    // An empty title means not set, so a state cannot show a blank title while Normal has text.
    return t.empty() ? titles_[int(State::Normal)] : t;
}

void ControlButton::setTitleColorForState(Color3B color, State state)
{
    titleColors_[int(state)] = color;
    // A separate flag, since no colour value could stand for not set.
    hasTitleColor_[int(state)] = true;
    needsLayout();
}

void ControlButton::setPreferredSize(const Size& size)
{
    preferredSize_ = size;
    needsLayout();
}

void ControlButton::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    if (!zoomOnTouchDown_) return;
    // zoomed_ lets the base scale be taken only once per press. Without it a second highlight
    // would zoom the zoomed scale, 1.1 * 1.1 = 1.21; with it, scale 2 goes to 2.2 and back to 2.
    if (highlighted && !zoomed_) {
        baseScaleX_ = scaleX_, baseScaleY_ = scaleY_;
        setScale(baseScaleX_ * 1.1f, baseScaleY_ * 1.1f);
        zoomed_ = true;
    } else if (!highlighted && zoomed_) {
        setScale(baseScaleX_, baseScaleY_);
        zoomed_ = false;
    }
}

void ControlButton::needsLayout()
{
    // Setters can arrive before init has made the label.
    if (!title_) return;
    const int s = int(getState());
    // The text is set before the label is measured below, because the size depends on it.
    title_->setString(getTitleForState(getState()));
    title_->setColor(hasTitleColor_[s] ? titleColors_[s] : hasTitleColor_[0] ? titleColors_[0] : Color3B::white());
    // A state without its own background borrows the Normal one, as titles and colours do.
    Scale9Sprite* bg = backgrounds_[s] ? backgrounds_[s] : backgrounds_[0];
    for (auto* b : backgrounds_)
        if (b) b->setVisible(b == bg);
    current_ = bg;
    Size titleSize = title_->getString().empty() ? Size() : title_->getContentSize();
    Size size = preferredSize_;
    // Each axis not set above zero takes the larger of the title and the background's original
    // size. Title 80x20 on a 60x40 background gives 80x40; a preferred size of 200x0 gives 200x40.
    if (size.width <= 0) size.width = std::max(titleSize.width, bg ? bg->getOriginalSize().width : 0.f);
    if (size.height <= 0) size.height = std::max(titleSize.height, bg ? bg->getOriginalSize().height : 0.f);
    setContentSize(size);
    for (auto* b : backgrounds_) {
        if (!b) continue;
        b->setPreferredSize(size);
        b->setPosition(size.width * 0.5f, size.height * 0.5f);
    }
    title_->setPosition(size.width * 0.5f, size.height * 0.5f);
}

} // namespace qe
