#pragma once

#include "engine/scene/Node.h"
#include "engine/ui/ControlEvent.h"

#include <functional>
#include <string>
#include <vector>

namespace qe {

class EventListenerTouchOneByOne;
class Label;
class Scale9Sprite;
class Touch;

// A touchable widget that sends control events to target/handler pairs. It claims and
// swallows a touch that starts inside it while it is enabled and visible (with all its
// parents), so nothing below it sees that touch.
class Control : public Node {
public:
    enum class State { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 3 };

    bool init() override;
    ~Control() override;
    const char* getTraceName() const override { return "Control"; }

    void addTargetWithActionForControlEvents(Ref* target, ControlFn action, uint32_t events);
    void addTargetWithActionForControlEvents(Ref* target, ControlFn action, ControlEvent event)
    {
        addTargetWithActionForControlEvents(target, action, uint32_t(event));
    }
    void removeTargetWithActionForControlEvents(Ref* target, ControlFn action, uint32_t events);
    // Calls every handler registered for the event (in registration order).
    void sendActionsForControlEvents(ControlEvent event);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    State getState() const;

    // What a touch that starts and ends on the control does, without a finger: the same
    // events, in order, to the same handlers, refused as a touch would be (disabled,
    // hidden, not in the running scene, paused). False when refused.
    bool tap();
    // Whether a handler of the control is `action` (on any target).
    bool hasAction(ControlFn action) const;

    // The touch point is inside the node's content rectangle.
    bool isTouchInside(Touch* touch) const;
    // Called for every touch a control takes (its click sound, say); none by default.
    using PressHook = std::function<void(Control*)>;
    static void setPressHook(PressHook hook);
    // This node and all its parents are visible.
    bool hasVisibleParents() const;

    void onEnter() override;
    void onExit() override;

protected:
    virtual void needsLayout() {}
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);

    struct Handler {
        Ref* target;
        ControlFn action;
        uint32_t events;
    };
    std::vector<Handler> handlers_;
    EventListenerTouchOneByOne* listener_ = nullptr;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

// A button: a stretchable background per state, a title, and the usual touch events.
// While highlighted it zooms to 1.1 times its scale when zoomOnTouchDown is on.
class ControlButton : public Control {
public:
    // The title may be empty; the normal background is required.
    static ControlButton* create(const std::string& title, const std::string& fontName, float fontSize,
                                 Scale9Sprite* normalBackground);
    static ControlButton* create(Scale9Sprite* normalBackground);
    using Control::init;
    bool init(const std::string& title, const std::string& fontName, float fontSize, Scale9Sprite* background);
    ~ControlButton() override;
    const char* getTraceName() const override { return "ControlButton"; }

    void setBackgroundSpriteForState(Scale9Sprite* sprite, State state);
    Scale9Sprite* getBackgroundSpriteForState(State state) const;
    // The background showing now.
    Scale9Sprite* getBackgroundSprite() const { return current_; }
    void setTitleForState(const std::string& title, State state);
    const std::string& getTitleForState(State state) const;
    void setTitleColorForState(Color3B color, State state);
    Label* getTitleLabel() const { return title_; }

    // The size it lays out at; the backgrounds stretch to it. A zero axis follows the title.
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return preferredSize_; }
    bool getZoomOnTouchDown() const { return zoomOnTouchDown_; }
    void setZoomOnTouchDown(bool on) { zoomOnTouchDown_ = on; }

    void setHighlighted(bool highlighted) override;

protected:
    void needsLayout() override;

private:
    Scale9Sprite* backgrounds_[4] = {};
    std::string titles_[4];
    Color3B titleColors_[4];
    bool hasTitleColor_[4] = {};
    Scale9Sprite* current_ = nullptr;
    Label* title_ = nullptr;
    Size preferredSize_;
    bool zoomOnTouchDown_ = true;
    float baseScaleX_ = 1.f, baseScaleY_ = 1.f;
    bool zoomed_ = false;
};

} // namespace qe
