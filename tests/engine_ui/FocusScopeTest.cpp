// Keys on a screen: a focus moved by where the widgets stand, a press that is a tap on the
// focused widget (refused as a tap would be), the back key, lists, modal dialogs on top.
#include "UiFixture.h"

#include "engine/input/KeyBindings.h"
#include "engine/platform/View.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/TableView.h"

#include <map>

namespace {

using E = qe::ControlEvent;

// Target of the test buttons. Each event becomes one string of handler, sender tag and event, such
// as "A/1/down", so a single comparison checks who was pressed, in what order and through which
// handler.
struct Screen : qe::Node {
    void onA(qe::Ref* s, E e) { record("A", s, e); }
    void onB(qe::Ref* s, E e) { record("B", s, e); }
    void onBack(qe::Ref* s, E e) { record("back", s, e); }
    // The cast is unchecked: the sender has to be a node, as the buttons are. Any event besides
    // the two of a tap is written as "/other" and would fail a comparison.
    void record(const char* what, qe::Ref* sender, E e)
    {
        pressed.push_back(std::string(what) + "/" + std::to_string(static_cast<qe::Node*>(sender)->getTag()) +
                          (e == E::TouchDown       ? "/down"
                           : e == E::TouchUpInside ? "/up"
                                                   : "/other"));
    }
    std::vector<std::string> pressed;
};

// Eight rows of 50 make 400 units, far more than the 120 high table that shows them, so reaching
// the later rows needs scrolling.
struct Rows : qe::TableViewDataSource, qe::TableViewDelegate {
    ssize_t numberOfCellsInTableView(qe::TableView*) override { return 8; }
    qe::Size cellSizeForTable(qe::TableView*) override { return {200, 50}; }
    qe::TableViewCell* tableCellAtIndex(qe::TableView* table, ssize_t) override
    {
        // A used cell is taken back first and a new one made only when there is none; the row is
        // told later by the cell's own index.
        qe::TableViewCell* c = table->dequeueCell();
        return c ? c : qe::TableViewCell::create();
    }
    void tableCellTouched(qe::TableView*, qe::TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    std::vector<ssize_t> touched;
};

class FocusScopeTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Keys in use and the key bindings are shared by the whole process, so what an earlier
        // test left there is put back before anything is attached.
        qe::FocusScope::setKeysInUse(false);
        qe::FocusScope::defineKeys();
        qe::KeyBindings::instance().resetToDefaults();
        writeImage("btn.png", 40, 40, {10, 120, 200, 255});
        // The view and the design resolution have the same size, so positions in the tests and
        // touch points need no scaling.
        view_ = qe::View::createWithRect("t", qe::Rect(0, 0, 960, 640));
        qe::Director::getInstance()->setView(view_);
        qe::Director::getInstance()->setDesignResolutionSize(960, 640, qe::ResolutionPolicy::ShowAll);
        scene_ = runScene();
        // Built by hand instead of through a create function, hence the explicit init and
        // autorelease; from then on its parent keeps it alive.
        screen_ = new Screen();
        screen_->init();
        screen_->autorelease();
        scene_->addChild(screen_);
    }
    void TearDown() override
    {
        // The fixture is torn down while the view is still set; the director lets go of the view
        // last.
        UiFixture::TearDown();
        qe::Director::getInstance()->setView(nullptr);
    }

    // A 100 x 50 button at (x, y) whose touch reaches `fn`.
    qe::ControlButton* button(qe::Node* parent, int tag, float x, float y, void (Screen::*fn)(qe::Ref*, E),
                              uint32_t events = uint32_t(E::TouchDown) | uint32_t(E::TouchUpInside))
    {
        auto* b = qe::ControlButton::create(qe::Scale9Sprite::create("btn.png"));
        b->setPreferredSize({100, 50});
        b->setPosition(x, y);
        b->setTag(tag);
        b->addTargetWithActionForControlEvents(screen_, qe::controlFn(fn), events);
        parent->addChild(b);
        return b;
    }
    // A whole keystroke: the press and its release, both within the same frame.
    void key(const std::string& name)
    {
        events()->handleKey(name, true);
        events()->handleKey(name, false);
    }
    // Gives -1 when nothing is focused, a tag that no button here uses.
    int focusedTag(qe::FocusScope* scope) const
    {
        return scope->getFocusedNode() ? scope->getFocusedNode()->getTag() : -1;
    }
    qe::EventDispatcher* events() { return qe::Director::getInstance()->getEventDispatcher(); }

    qe::View* view_ = nullptr;
    qe::Scene* scene_ = nullptr;
    Screen* screen_ = nullptr;
};

// Three buttons on a line and two below:   1   2   3
//                                           4       5
struct MoveCase {
    int from;
    const char* key;
    int to;
};

TEST_F(FocusScopeTest, DirectionKeysMoveTheFocusToTheNearestWidgetThatWay)
{
    button(screen_, 1, 200, 400, &Screen::onA);
    button(screen_, 2, 480, 400, &Screen::onA);
    button(screen_, 3, 760, 400, &Screen::onA);
    button(screen_, 4, 200, 200, &Screen::onA);
    button(screen_, 5, 760, 200, &Screen::onA);
    qe::FocusScope* scope = qe::FocusScope::attach(screen_, false);
    step(1);
    // A direction with nothing that way keeps the focus (3 Right, 1 Left). From 2, Down has 4 and
    // 5 both 280 units to the side, and the tie goes to 4. Tab goes row by row, left to right, and
    // wraps from 5 to 1.
    const MoveCase cases[] = {
        {1, "Right", 2}, {2, "Right", 3}, {3, "Right", 3}, {3, "Down", 5}, {5, "Left", 4}, {4, "Up", 1},
        {2, "Down", 4},  {1, "Left", 1},  {5, "Up", 3},    {4, "Tab", 5},  {5, "Tab", 1},  {3, "Tab", 4},
    };
    for (const MoveCase& c : cases) {
        // Each case sets its own starting point, so one wrong move does not spoil the cases after
        // it.
        ASSERT_TRUE(scope->focus(screen_->getChildByTag(c.from)));
        key(c.key);
        EXPECT_EQ(focusedTag(scope), c.to) << c.from << " " << c.key;
    }
    EXPECT_TRUE(screen_->pressed.empty()); // moving presses nothing
}

TEST_F(FocusScopeTest, EnterTapsTheFocusedWidgetAndEscapeTheBackButton)
{
    button(screen_, 1, 200, 400, &Screen::onA);
    button(screen_, 2, 480, 400, &Screen::onB);
    // Registered for the release alone, which is why its tap leaves a single "/up" in the record.
    button(screen_, 3, 760, 400, &Screen::onBack, uint32_t(E::TouchUpInside));
    qe::FocusScope* scope = qe::FocusScope::attach(screen_, false);
    // Buttons are picked out by the handler they call: onB makes 2 the main button and onBack
    // makes 3 the back button.
    scope->setMainActions({qe::controlFn(&Screen::onB)});
    scope->setBackActions({qe::controlFn(&Screen::onBack)});
    step(1);

    // Nothing focused yet: Enter presses the main button, with a tap's two events.
    key("Return");
    EXPECT_EQ(screen_->pressed, (std::vector<std::string>{"B/2/down", "B/2/up"}));
    EXPECT_EQ(focusedTag(scope), 2);
    screen_->pressed.clear();
    // Pressing the main button also gave it the focus, so Left starts from 2 and reaches 1.
    key("Left");
    key("return"); // any case
    EXPECT_EQ(screen_->pressed, (std::vector<std::string>{"A/1/down", "A/1/up"}));
    screen_->pressed.clear();
    key("Escape");
    EXPECT_EQ(screen_->pressed, (std::vector<std::string>{"back/3/up"}));
    EXPECT_EQ(focusedTag(scope), 1) << "the back key does not move the focus";
}

TEST_F(FocusScopeTest, WhatATouchCannotPressAKeyCannotEither)
{
    auto* disabled = button(screen_, 1, 200, 400, &Screen::onA);
    auto* hidden = button(screen_, 2, 480, 400, &Screen::onA);
    button(screen_, 3, 760, 400, &Screen::onA);
    // At x 1400 the button lies wholly outside the 960 wide screen, though it is visible and
    // enabled.
    button(screen_, 4, 1400, 400, &Screen::onA); // off the screen
    auto* panel = qe::Node::create();
    screen_->addChild(panel);
    // The button itself stays visible; only its parent is hidden, and that must be enough to rule
    // it out.
    button(panel, 5, 480, 200, &Screen::onA);
    disabled->setEnabled(false);
    hidden->setVisible(false);
    panel->setVisible(false);
    qe::FocusScope* scope = qe::FocusScope::attach(screen_, false);
    step(1);
    key("Tab");
    EXPECT_EQ(focusedTag(scope), 3);
    // With 3 the only reachable button, every direction, and Tab as well, has to come back to it.
    for (const char* k : {"Left", "Right", "Down", "Tab", "Up"}) {
        key(k);
        EXPECT_EQ(focusedTag(scope), 3) << k;
    }
    // Shown again: reachable again.
    panel->setVisible(true);
    // 5 is below and to the left of 3, not straight under it, and is still found.
    key("Down");
    EXPECT_EQ(focusedTag(scope), 5);
    // A control disabled while focused is not pressed.
    auto* five = static_cast<qe::Control*>(panel->getChildByTag(5));
    five->setEnabled(false);
    key("Return");
    EXPECT_TRUE(screen_->pressed.empty()) << "refused, as a tap on it is";
    EXPECT_EQ(focusedTag(scope), 5);
    // tap() called directly refuses as well, so the rule does not depend on the key route.
    EXPECT_FALSE(disabled->tap());
    EXPECT_FALSE(hidden->tap());
}

TEST_F(FocusScopeTest, APressThatClosesItsControlEndsThereAsATouchWould)
{
    // Removes the button during its own press. It lives on the stack as a separate target so that
    // the releases can be counted.
    struct Closer : qe::Ref {
        void onDown(qe::Ref* sender, E) { static_cast<qe::Node*>(sender)->removeFromParent(); }
        void onUp(qe::Ref*, E) { ++ups; }
        int ups = 0;
    } closer;
    auto* b = qe::ControlButton::create(qe::Scale9Sprite::create("btn.png"));
    b->setPreferredSize({100, 50});
    b->setPosition(480, 320);
    b->addTargetWithActionForControlEvents(&closer, qe::controlFn(&Closer::onDown), E::TouchDown);
    b->addTargetWithActionForControlEvents(&closer, qe::controlFn(&Closer::onUp), E::TouchUpInside);
    screen_->addChild(b);
    step(1);
    // Removal drops the parent's reference; this one lets the test look at the button afterwards.
    qe::RefPtr<qe::ControlButton> keep(b);
    // The tap counts as made even though the button left its parent on the way down, but the
    // release that would have followed is not sent.
    EXPECT_TRUE(b->tap());
    EXPECT_EQ(closer.ups, 0);
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(FocusScopeTest, AModalScopeOnTopTakesEveryKeyPressButNoRelease)
{
    std::vector<std::string> heard;
    auto* below = qe::EventListenerKeyboard::create();
    below->onKeyPressed = [&heard](const std::string& k, qe::Event*) { heard.push_back(k + " down"); };
    below->onKeyReleased = [&heard](const std::string& k, qe::Event*) { heard.push_back(k + " up"); };
    // Tied to the screen node, so the listener sits at the same level of the scene as the screen's
    // scope and shows what that scope lets through.
    events()->addEventListenerWithSceneGraphPriority(below, screen_);
    button(screen_, 1, 200, 400, &Screen::onA);
    qe::FocusScope* screenScope = qe::FocusScope::attach(screen_, false);
    step(1);

    // The screen's scope lets the keys it does not use go by.
    key("J");
    key("Return");
    // "Return down" is missing because the scope used it to press button 1, while its release
    // still goes by. With no main action set and nothing focused, Return went to the only button.
    EXPECT_EQ(heard, (std::vector<std::string>{"J down", "J up", "Return up"}));
    EXPECT_EQ(screen_->pressed.size(), 2u);

    // A dialog over it: its scope is on top and takes every press.
    auto* dialog = qe::Layer::create();
    // The higher z-order puts the dialog above the screen, and with it the scope attached next.
    scene_->addChild(dialog, 10);
    button(dialog, 7, 480, 320, &Screen::onB);
    qe::FocusScope* dialogScope = qe::FocusScope::attach(dialog, true);
    step(1);
    EXPECT_EQ(qe::FocusScope::top(), dialogScope);
    heard.clear();
    screen_->pressed.clear();
    key("J");
    key("Return");
    // Neither press gets through, not even that of J, which the dialog has no use for. The
    // releases do.
    EXPECT_EQ(heard, (std::vector<std::string>{"J up", "Return up"}));
    EXPECT_EQ(screen_->pressed, (std::vector<std::string>{"B/7/down", "B/7/up"}));

    // Closed: the screen below takes the keys again, its focus where it was.
    screen_->pressed.clear();
    dialog->removeFromParent();
    step(1);
    EXPECT_EQ(qe::FocusScope::top(), screenScope);
    // Button 1 still has the focus from before the dialog, so one Return taps it without any move
    // first.
    key("Return");
    EXPECT_EQ(screen_->pressed, (std::vector<std::string>{"A/1/down", "A/1/up"}));
}

TEST_F(FocusScopeTest, ListRowsAreSteppedScrolledAndTapped)
{
    Rows rows;
    qe::TableView* table = qe::TableView::create(&rows, {200, 120});
    table->setDelegate(&rows);
    // Row 0 is at the top, so Down leads to higher row numbers.
    table->setVerticalFillOrder(qe::TableView::FillOrder::TopDown);
    table->setPosition(100, 300);
    screen_->addChild(table);
    table->reloadData();
    button(screen_, 1, 600, 400, &Screen::onA);
    qe::FocusScope* scope = qe::FocusScope::attach(screen_, false);
    // The scope is told about the table explicitly, which lets the focus stand on one of its rows.
    scope->addList(table);
    step(1);

    ASSERT_TRUE(scope->focus(table, 0));
    for (int i = 0; i < 5; ++i) key("Down");
    EXPECT_EQ(scope->getFocusedNode(), table);
    EXPECT_EQ(scope->getFocusedRow(), 5);
    // Row 5 starts 250 units down the list, outside the 120 shown at first. It now has a cell, and
    // the bounds below check that the whole row is inside the table and not just an edge of it.
    EXPECT_NE(table->cellAtIndex(5), nullptr) << "scrolled into view";
    const qe::Rect r = table->rowRect(5);
    EXPECT_GE(r.minY(), 0.f);
    EXPECT_LE(r.maxY(), 120.f);
    key("Return");
    // A single entry also proves that the five steps on the way touched no row.
    EXPECT_EQ(rows.touched, (std::vector<ssize_t>{5}));
    key("Up");
    EXPECT_EQ(scope->getFocusedRow(), 4);
    // Beside the list: the button; and back to a row.
    key("Right");
    EXPECT_EQ(focusedTag(scope), 1);
    key("Left");
    EXPECT_EQ(scope->getFocusedNode(), table);
    // Twelve steps are more than the list has rows, so the focus must stop at row 7 wherever it
    // came back in, without wrapping or leaving the list.
    for (int i = 0; i < 12; ++i) key("Down");
    EXPECT_EQ(scope->getFocusedRow(), 7) << "the last row stays focused";
}

TEST_F(FocusScopeTest, TheRingShowsAroundTheFocusWhileKeysAreInUse)
{
    auto* b = button(screen_, 1, 200, 400, &Screen::onA);
    qe::FocusScope* scope = qe::FocusScope::attach(screen_, false);
    step(1);
    EXPECT_FALSE(scope->isRingShown()) << "no key pressed yet";
    // One key does two things here: it marks keys as in use and gives the only button the focus.
    key("Down");
    step(1);
    EXPECT_TRUE(scope->isRingShown());
    const qe::Rect r = scope->focusedRect();
    EXPECT_FLOAT_EQ(r.midX(), 200.f);
    EXPECT_FLOAT_EQ(r.midY(), 400.f);
    EXPECT_FLOAT_EQ(r.size.width, 100.f);
    // A touch puts keys away, and the ring with them.
    events()->handleTouchBegan(3, {900, 600});
    events()->handleTouchEnded(3, {900, 600});
    step(1);
    EXPECT_FALSE(scope->isRingShown());
    // The focused widget gone: the ring goes to what is left, here nothing.
    key("Down");
    b->removeFromParent();
    step(1);
    EXPECT_FALSE(scope->isRingShown());
    EXPECT_EQ(scope->getFocusedNode(), nullptr);
}

TEST_F(FocusScopeTest, RemappedKeysDriveTheFocus)
{
    button(screen_, 1, 200, 400, &Screen::onA);
    button(screen_, 2, 480, 400, &Screen::onA);
    qe::KeyBindings& keys = qe::KeyBindings::instance();
    Json::Value map(Json::objectValue), pad(Json::objectValue);
    // Each list replaces the action's default keys instead of adding to them, which the Right and
    // Return checks below rely on.
    map["menu_right"].append("L");
    map["menu_press"].append("F");
    std::vector<std::string> problems;
    bool changed = false;
    keys.apply(map, pad, problems, changed);
    EXPECT_TRUE(problems.empty());
    qe::FocusScope* scope = qe::FocusScope::attach(screen_, false);
    step(1);
    ASSERT_TRUE(scope->focus(screen_->getChildByTag(1)));
    key("Right");
    EXPECT_EQ(focusedTag(scope), 1) << "Right is not menu_right any more";
    key("L");
    EXPECT_EQ(focusedTag(scope), 2);
    key("Return");
    EXPECT_TRUE(screen_->pressed.empty());
    key("F");
    // The two entries are the press and release of one tap.
    EXPECT_EQ(screen_->pressed.size(), 2u);
    // The bindings are a single shared object that outlives this test, so the remapping has to be
    // undone.
    keys.resetToDefaults();
}

} // namespace
