/*
 * Drives a button with made-up touches through the event dispatcher and checks the events it
 * sends, its look and its size. The fixture puts the button above a layer that counts the touches
 * reaching it, so each test can tell a swallowed touch from one that passed through. A recorder
 * registered for the touch events keeps them in order of arrival.
 */
#include "UiFixture.h"

#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/Scale9Sprite.h"

namespace {

// Keeps the events as a list because the tests compare their order as well as their number.
struct Recorder : qe::Ref {
    void on(qe::Ref*, qe::ControlEvent e) { events.push_back(e); }
    std::vector<qe::ControlEvent> events;
};

class ControlButtonTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        writeImage("btn.png", 40, 40, {10, 120, 200, 255});
        writeImage("btn_on.png", 40, 40, {250, 200, 20, 255});
        scene_ = runScene();
        // Something under the button that also wants touches.
        under_ = qe::Layer::create();
        scene_->addChild(under_, 0);
        // Returning true claims the touch, so the counter goes up once for each touch that gets
        // past the button.
        auto* listener = qe::EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](qe::Touch*, qe::Event*) {
            ++underTouches_;
            return true;
        };
        under_->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, under_);

        button_ = qe::ControlButton::create("Go", "Arial", 20, qe::Scale9Sprite::create("btn.png"));
        ASSERT_NE(button_, nullptr);
        // Only Highlighted gets a background of its own; Disabled has none, which the fallback
        // check relies on.
        button_->setBackgroundSpriteForState(qe::Scale9Sprite::create("btn_on.png"), qe::Control::State::Highlighted);
        button_->setPreferredSize({100, 50});
        button_->setPosition(200, 100); // covers x 150..250, y 75..125
        scene_->addChild(button_, 1);
        button_->addTargetWithActionForControlEvents(
            &rec_, qe::controlFn(&Recorder::on),
            qe::ControlEvent::TouchDown | qe::ControlEvent::DragInside | qe::ControlEvent::DragOutside |
                qe::ControlEvent::DragEnter | qe::ControlEvent::DragExit | qe::ControlEvent::TouchUpInside |
                qe::ControlEvent::TouchUpOutside | qe::ControlEvent::TouchCancel);
        step(1);
    }
    qe::EventDispatcher* events() { return qe::Director::getInstance()->getEventDispatcher(); }

    qe::Scene* scene_ = nullptr;
    qe::Layer* under_ = nullptr;
    qe::ControlButton* button_ = nullptr;
    Recorder rec_;
    int underTouches_ = 0;
};

using E = qe::ControlEvent;

TEST_F(ControlButtonTest, SendsTheTouchEventsInOrderAndSwallowsItsTouches)
{
    events()->handleTouchBegan(1, {200, 100});
    EXPECT_TRUE(button_->isHighlighted());
    EXPECT_EQ(button_->getBackgroundSprite(), button_->getBackgroundSpriteForState(qe::Control::State::Highlighted));
    EXPECT_FLOAT_EQ(button_->getScaleX(), 1.1f); // zooms while held
    // A move that crosses the edge sends two events: (400, 100) gives DragExit and DragOutside,
    // and coming back to (220, 110) gives DragEnter and DragInside. The four moves make six
    // events, and the press and release bring the list to eight. The points lie well away from the
    // edge, so the zoom to 1.1 does not change which side they are on.
    events()->handleTouchMoved(1, {210, 100});
    events()->handleTouchMoved(1, {400, 100});
    events()->handleTouchMoved(1, {400, 300});
    events()->handleTouchMoved(1, {220, 110});
    events()->handleTouchEnded(1, {220, 110});
    std::vector<E> expected = {E::TouchDown,   E::DragInside, E::DragExit,   E::DragOutside,
                               E::DragOutside, E::DragEnter,  E::DragInside, E::TouchUpInside};
    EXPECT_EQ(rec_.events, expected);
    EXPECT_FALSE(button_->isHighlighted());
    EXPECT_FLOAT_EQ(button_->getScaleX(), 1.f);
    EXPECT_EQ(underTouches_, 0);

    rec_.events.clear();
    // Close to the corner but still inside 150..250 by 75..125. The release comes far outside with
    // no move between, so no drag event is expected.
    events()->handleTouchBegan(2, {240, 120});
    events()->handleTouchEnded(2, {10, 10});
    EXPECT_EQ(rec_.events, (std::vector<E>{E::TouchDown, E::TouchUpOutside}));

    rec_.events.clear();
    events()->handleTouchBegan(3, {200, 100});
    events()->handleTouchCancelled(3, {200, 100});
    EXPECT_EQ(rec_.events, (std::vector<E>{E::TouchDown, E::TouchCancel}));
    EXPECT_EQ(underTouches_, 0);
}

TEST_F(ControlButtonTest, TouchesOutsideDisabledOrHiddenPassThrough)
{
    struct Case {
        const char* name;
        std::function<void(qe::ControlButton*, qe::Node*)> prepare;
        qe::Vec2 at;
    } cases[] = {
        {"outside", [](qe::ControlButton*, qe::Node*) {}, {300, 100}},
        {"disabled", [](qe::ControlButton* b, qe::Node*) { b->setEnabled(false); }, {200, 100}},
        {"hidden", [](qe::ControlButton* b, qe::Node*) { b->setVisible(false); }, {200, 100}},
    };
    // Each case uses a new touch id, so no touch is taken for a continuation of the one before.
    int id = 10;
    for (const auto& c : cases) {
        button_->setEnabled(true);
        button_->setVisible(true);
        // Both flags are put back before this call, so a case does not inherit the state left by
        // the previous one.
        c.prepare(button_, scene_);
        rec_.events.clear();
        int before = underTouches_;
        events()->handleTouchBegan(id, c.at);
        events()->handleTouchEnded(id, c.at);
        ++id;
        EXPECT_TRUE(rec_.events.empty()) << c.name;
        EXPECT_EQ(underTouches_, before + 1) << c.name;
    }
    // Disabled shows its own background when it has one, else the normal one.
    button_->setEnabled(false);
    EXPECT_EQ(button_->getState(), qe::Control::State::Disabled);
    EXPECT_EQ(button_->getBackgroundSprite(), button_->getBackgroundSpriteForState(qe::Control::State::Normal));
}

TEST_F(ControlButtonTest, AHandlerMayRemoveTheButton)
{
    // The sender is the button itself, so the cast to Node holds. The removal happens while the
    // button is still sending TouchDown.
    struct Remover : qe::Ref {
        void on(qe::Ref* sender, qe::ControlEvent) { static_cast<qe::Node*>(sender)->removeFromParent(); }
    } remover;
    button_->addTargetWithActionForControlEvents(&remover, qe::controlFn(&Remover::on), qe::ControlEvent::TouchDown);
    events()->handleTouchBegan(1, {200, 100});
    // The touch ends after its button has left the scene, and this too has to go through without
    // harm.
    events()->handleTouchEnded(1, {200, 100});
    step(1);
    // Only the layer under the button is left.
    EXPECT_EQ(scene_->getChildrenCount(), 1u);
}

TEST_F(ControlButtonTest, LaysOutToThePreferredSizeOrItsContent)
{
    EXPECT_EQ(button_->getContentSize(), qe::Size(100, 50));
    EXPECT_EQ(button_->getBackgroundSprite()->getContentSize(), qe::Size(100, 50));
    // An empty size turns the preferred size off, and the button is then measured by its content.
    button_->setPreferredSize({});
    // The title is "Go" at 20: the 40 x 40 background is larger.
    EXPECT_EQ(button_->getContentSize(), qe::Size(40, 40));
    button_->setTitleForState("A much longer title", qe::Control::State::Normal);
    EXPECT_GT(button_->getContentSize().width, 40.f);
}

} // namespace
