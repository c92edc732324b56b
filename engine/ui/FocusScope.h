#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/ui/ControlEvent.h"

#include <functional>
#include <string>
#include <vector>

namespace qe {

class Control;
class DrawNode;
class TableView;

// A screen's keyboard (and so gamepad) use. One widget has the focus, shown by a ring
// around it; the direction keys move the focus to the nearest widget that way on screen,
// "menu_next" (Tab) to the next in reading order; "menu_press" (Enter) presses the focused
// widget exactly as a tap does (same handlers, same refusals: a disabled, hidden or
// off-screen widget cannot be pressed, a busy screen's handler refuses the key as it
// refuses the touch), "menu_back" (Escape) presses the screen's back or close button.
//
// A screen attaches one scope to its root and says where its widgets are; the scope in
// the running scene attached last (a dialog over the screen that opened it) takes the
// keys. A modal scope takes every key press while it is on top, as the touch-swallowing
// layer under a dialog takes every touch; another scope only the keys it uses. Key
// releases always go on, so a key held before the scope came up is let go below it.
// The ring shows while keys are in use: from a key press to the next touch.
class FocusScope : public Node {
public:
    // Defines the actions the scopes answer to in KeyBindings, with their default keys.
    static void defineKeys();

    // A scope added to `root` above all it holds, with every control under `root` focusable.
    static FocusScope* attach(Node* root, bool modal);
    // The same, with the main and the back buttons by their handlers (see below).
    static FocusScope* attach(Node* root, bool modal, std::vector<ControlFn> main, std::vector<ControlFn> back);
    static FocusScope* create(bool modal);
    using Node::init;
    bool init(bool modal);
    ~FocusScope() override;
    const char* getTraceName() const override { return "FocusScope"; }

    // Every control under `root` is focusable while a touch could press it: enabled, shown
    // with all its parents, and on screen. Looked up at each key, so controls added later
    // count too. `root` must outlive the scope (the scope's parent, or an ancestor).
    void addControlsUnder(Node* root);
    // Each row of the list that is in view is focusable; a press taps it. Along the list,
    // the direction keys step row by row and scroll.
    void addList(TableView* list);
    // Any node (shown and on screen), with what a press on it does.
    void addWidget(Node* node, std::function<void()> press);
    // The control that has the focus when nothing else has: the first focusable one with
    // the first of these handlers that has one, else the first row of a list, else the
    // first widget in reading order.
    void setMainActions(std::vector<ControlFn> actions) { mainActions_ = std::move(actions); }
    // What "menu_back" presses: the first focusable control with the first of these
    // handlers that has one.
    void setBackActions(std::vector<ControlFn> actions) { backActions_ = std::move(actions); }
    bool isModal() const { return modal_; }
    // The actions that press the focused widget; "menu_press" unless a screen takes more
    // (the title also starts with Space).
    void setPressActions(std::vector<std::string> actions) { pressActions_ = std::move(actions); }
    // An inactive scope takes no keys and shows no ring (a panel that is closed).
    void setActive(bool on) { active_ = on; }
    bool isActive() const { return active_; }
    // Told of the widget (a list for its rows) before each press, as a touch on it would
    // be seen by what watches touches (a tutorial step waiting for that widget).
    static void setPressObserver(std::function<void(Node*)> fn);

    // One key press, for the scope on top. True when the key was used.
    bool handleKey(const std::string& key);
    // The scope that takes keys now, or nullptr.
    static FocusScope* top();
    static bool keysInUse();
    static void setKeysInUse(bool on);

    // What has the focus: a control, a widget, or a list (then with its row); nullptr when
    // nothing has it.
    Node* getFocusedNode() const { return focused_.get(); }
    ssize_t getFocusedRow() const { return focusedRow_; }
    // Gives the focus to a focusable control, widget or list row; false when it is not one.
    bool focus(Node* node, ssize_t row = -1);
    // The focused widget's rectangle in world space; empty when nothing has the focus.
    Rect focusedRect() const;
    // Whether the ring is drawn now.
    bool isRingShown() const;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

private:
    enum class Kind { Control, Widget, Row };
    struct Item {
        Kind kind = Kind::Control;
        Node* node = nullptr;
        ssize_t row = -1;
        int widget = -1;
        int order = 0; // as collected, so that equal places keep an order
        Rect rect;     // world space
    };
    struct Widget {
        RefPtr<Node> node;
        std::function<void()> press;
    };
    void collect();
    void collectControls(Node* node);
    bool rectOf(Kind kind, Node* node, ssize_t row, Rect& out) const;
    bool onScreen(const Rect& r) const;
    int findFocused() const;
    void focusItem(const Item& item, bool byDefault = false);
    bool focusDefault();
    bool move(Vec2 direction);
    bool next();
    bool pressFocused();
    bool pressBack();
    bool press(const Item& item);
    void drawRing(const Rect& worldRect);

    bool modal_ = false;
    bool active_ = true;
    std::vector<Node*> roots_; // the screen the scope sits on: they outlive it
    std::vector<RefPtr<TableView>> lists_;
    std::vector<Widget> widgets_;
    std::vector<std::string> pressActions_{"menu_press"};
    std::vector<ControlFn> mainActions_;
    std::vector<ControlFn> backActions_;
    std::vector<Item> items_; // scratch, kept for its capacity
    RefPtr<Node> focused_;
    ssize_t focusedRow_ = -1;
    bool byDefault_ = false; // the focus was not chosen by the player
    DrawNode* ring_ = nullptr;
    Rect ringRect_;
};

} // namespace qe
