// The round on-screen button every HUD control is made of: which touches it takes, what
// it tells its handlers, and its cool-down.
#include <string>
#include <vector>

#include "ActorsFixture.h"
#include "SimpleDPad.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/ui/ProgressTimer.h"

namespace {

// Turns each handler call into one string, such as "began@p:310,200", so a single vector
// comparison checks the phase, the pad, the position and the order.
class Recorder : public qe::Ref {
public:
    void Began(CSimpleDPad* pad) { calls.push_back("began@" + Where(pad)); }
    void Moved(CSimpleDPad* pad) { calls.push_back("moved@" + Where(pad)); }
    void Ended(CSimpleDPad* pad) { calls.push_back("ended@" + Where(pad)); }
    // The position is asked of the pad while its handler runs, not taken from the event, so the
    // log shows what a handler would see. The int casts drop fractions, so expected strings hold
    // whole pixels.
    static std::string Where(CSimpleDPad* pad)
    {
        const qe::Vec2 at = pad->GetTouchLocation();
        return pad->getName() + ":" + std::to_string(int(at.x)) + "," + std::to_string(int(at.y));
    }
    std::vector<std::string> calls;
};

class SimpleDPadTest : public ActorsFixture {
protected:
    // Puts a named pad with all three handlers attached into the running scene. A null return has
    // already been recorded as a failure, but the test goes on, so callers wrap the result in
    // ASSERT_TRUE before using it.
    CSimpleDPad* Pad(const char* name, qe::Vec2 at, float radius, float cd = 0.f)
    {
        CSimpleDPad* pad = CSimpleDPad::dPadWithFile("ress/ui/icon/tiao.png", "ress/ui/icon/jineng_cd.png", radius, cd);
        // EXPECT and a plain return, because ASSERT_TRUE returns void and does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(pad);
        if (!pad) return nullptr;
        pad->setName(name);
        pad->setPosition(at);
        pad->AttachTouchBegan(&rec_, &Recorder::Began);
        pad->AttachTouchMoved(&rec_, &Recorder::Moved);
        pad->AttachTouchEnded(&rec_, &Recorder::Ended);
        scene_->addChild(pad);
        return pad;
    }
    qe::EventDispatcher* Events() { return director_->getEventDispatcher(); }

    // Shared by all pads of a test, so calls from two pads land in one list in the order they were
    // made.
    Recorder rec_;
};

TEST_F(SimpleDPadTest, ATouchStartsOnThePadOnlyWithinItsRadius)
{
    ASSERT_TRUE(Pad("p", {300, 200}, 60.f));
    struct Case {
        qe::Vec2 at;
        bool claimed;
    };
    // The edge belongs to the pad: (360,200) is exactly 60 from the centre and is claimed. On the
    // diagonal, 42 px each way is 59.4 away and inside, while 43 px is 60.8 and outside, though
    // both would fit a 120 px square.
    const Case cases[] = {
        {{300, 200}, true},  {{360, 200}, true},  {{300, 140}, true},     {{342, 242}, true},
        {{361, 200}, false}, {{343, 243}, false}, {{300, 260.5f}, false}, {{0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        rec_.calls.clear();
        Events()->handleTouchBegan(1, c.at);
        Events()->handleTouchMoved(1, c.at + qe::Vec2(1, 0));
        Events()->handleTouchEnded(1, c.at + qe::Vec2(1, 0));
        // Three calls are one each of began, moved and ended. For the touch at (360,200) the move
        // to 361 is already outside the radius and still counts.
        EXPECT_EQ(rec_.calls.size(), c.claimed ? 3u : 0u);
    }
}

TEST_F(SimpleDPadTest, AClaimedTouchIsFollowedOffThePadAndItsEndAlwaysArrives)
{
    ASSERT_TRUE(Pad("p", {300, 200}, 60.f));
    Events()->handleTouchBegan(1, {310, 200});
    Events()->handleTouchMoved(1, {500, 400});
    Events()->handleTouchEnded(1, {900, 600});
    // The finger lifts at (900,600), yet the end reports (500,400): the pad keeps the position of
    // the last move, and lifting does not update it.
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"began@p:310,200", "moved@p:500,400", "ended@p:500,400"}));
}

TEST_F(SimpleDPadTest, ATouchThatStartsOutsideNeverReachesThePad)
{
    ASSERT_TRUE(Pad("p", {300, 200}, 60.f));
    Events()->handleTouchBegan(1, {450, 200});
    Events()->handleTouchMoved(1, {300, 200}); // onto the pad's centre
    Events()->handleTouchEnded(1, {300, 200});
    EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(SimpleDPadTest, EachFingerBelongsToThePadItStartedOn)
{
    ASSERT_TRUE(Pad("a", {100, 100}, 60.f));
    ASSERT_TRUE(Pad("b", {600, 100}, 60.f));
    Events()->handleTouchBegan(1, {100, 100});
    Events()->handleTouchBegan(2, {600, 100});
    Events()->handleTouchMoved(1, {600, 100}); // finger 1 slides onto b: still a's
    // The fingers lift in the opposite order to their landing, so a pad cannot pass by simply
    // matching the latest touch.
    Events()->handleTouchEnded(2, {600, 100});
    Events()->handleTouchEnded(1, {600, 100});
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"began@a:100,100", "began@b:600,100", "moved@a:600,100",
                                                    "ended@b:600,100", "ended@a:600,100"}));
}

TEST_F(SimpleDPadTest, APadOffTheScreenHearsNoTouches)
{
    CSimpleDPad* pad = Pad("p", {300, 200}, 60.f);
    ASSERT_TRUE(pad);
    // The test's own reference keeps the pad alive while no parent holds it; it is given back once
    // the scene has the pad again.
    pad->retain();
    pad->removeFromParent();
    Events()->handleTouchBegan(1, {300, 200});
    Events()->handleTouchEnded(1, {300, 200});
    EXPECT_TRUE(rec_.calls.empty());
    scene_->addChild(pad); // back on: heard again, once
    pad->release();
    Events()->handleTouchBegan(1, {300, 200});
    // Exactly one call, the began: a pad registered twice by its return would log two.
    EXPECT_EQ(rec_.calls.size(), 1u);
}

// The HUD moves to the next section's scene without cleanup: a finger that stayed down
// presses the pad again there, one lifted in between does not.
TEST_F(SimpleDPadTest, AFingerHeldWhileThePadIsAwayPressesItAgainOnItsReturn)
{
    CSimpleDPad* held = Pad("held", {100, 100}, 60.f);
    CSimpleDPad* lifted = Pad("lifted", {600, 100}, 60.f);
    ASSERT_TRUE(held && lifted);
    held->retain();
    lifted->retain();
    Events()->handleTouchBegan(1, {110, 100});
    Events()->handleTouchBegan(2, {600, 100});
    // Lets the press zoom reach full size, so that the scale check on the lifted pad below starts
    // from an enlarged pad.
    frames(6);
    held->removeFromParentAndCleanup(false);
    lifted->removeFromParentAndCleanup(false);
    Events()->handleTouchMoved(1, {120, 100}); // unheard while away
    Events()->handleTouchEnded(2, {600, 100}); // unheard, but the finger is gone
    // Drops the two began calls from before the removal, so what is left comes from putting the
    // pads back.
    rec_.calls.clear();
    scene_->addChild(held);
    scene_->addChild(lifted);
    held->release();
    lifted->release();
    // Pressed again where the finger is now.
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"began@held:120,100"}));
    // No frame has run since the return, so the scale is already back at 1 without a shrinking
    // animation having had time to play.
    EXPECT_FLOAT_EQ(lifted->getScale(), 1.f);
    Events()->handleTouchEnded(1, {120, 100});
    EXPECT_EQ(rec_.calls.back(), "ended@held:120,100");
}

TEST_F(SimpleDPadTest, APadWithoutItsPictureIsNotMade)
{
    EXPECT_FALSE(CSimpleDPad::dPadWithFile("ress/ui/icon/no_such_pad.png", "ress/ui/icon/jineng_cd.png", 50.f, 0.f));
}

TEST_F(SimpleDPadTest, ATouchZoomsThePadUntilItLifts)
{
    CSimpleDPad* pad = Pad("p", {300, 200}, 60.f);
    ASSERT_TRUE(pad);
    Events()->handleTouchBegan(1, {300, 200});
    frames(6);
    EXPECT_FLOAT_EQ(pad->getScale(), 1.2f);
    Events()->handleTouchEnded(1, {300, 200});
    frames(6);
    EXPECT_FLOAT_EQ(pad->getScale(), 1.f);
}

TEST_F(SimpleDPadTest, TheCoolDownRunsDownPausesAndEndsWithItsEffect)
{
    CSimpleDPad* pad = Pad("p", {300, 200}, 60.f, 1.f);
    ASSERT_TRUE(pad);
    pad->setCDEffect("ress/effect/jineng_cd.ccbi", qe::Vec2(50, 50));
    qe::ProgressTimer* bar = pad->GetCDBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getTag(), CSimpleDPad::CD_BAR_TAG);
    EXPECT_EQ(bar->getLocalZOrder(), 10);
    EXPECT_EQ(bar->getPosition(), qe::Vec2(50, 50));
    EXPECT_FALSE(pad->IsCoolingDown());
    EXPECT_FLOAT_EQ(bar->getPercentage(), 0.f);

    pad->startCDAction();
    EXPECT_TRUE(pad->IsCoolingDown());
    // The bar starts at 99, not 100, and runs down to 0.
    EXPECT_FLOAT_EQ(bar->getPercentage(), 99.f);
    frames(31);
    const float half = bar->getPercentage();
    // Half of the one-second cool-down leaves 99 / 2 = 49.5. The tolerance of 2 absorbs about one
    // frame, which at 60 frames a second takes off 1.65.
    EXPECT_NEAR(half, 49.5f, 2.f);
    pad->pauseCDAction();
    // Far more frames than the rest of the cool-down needs, so a pause that did not hold would
    // show as an empty bar.
    frames(120);
    EXPECT_FLOAT_EQ(bar->getPercentage(), half);
    EXPECT_TRUE(pad->IsCoolingDown());
    // Counted while the cool-down is still running, so the one extra child found later is the
    // effect that its end adds.
    const size_t children = scene_->getChildrenCount();
    pad->resumeCDAction();
    frames(40);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 0.f);
    EXPECT_FALSE(pad->IsCoolingDown());
    // The effect plays in the pad's parent, at the pad's lower-left corner plus the offset.
    ASSERT_EQ(scene_->getChildrenCount(), children + 1);
    const qe::Size size = pad->getContentSize();
    // The pad's position is its centre, hence half the size is taken off to reach the corner the
    // offset counts from.
    const qe::Vec2 expected = pad->getPosition() - qe::Vec2(size.width * 0.5f, size.height * 0.5f) + qe::Vec2(50, 50);
    qe::Node* effect = scene_->getChildren().back();
    EXPECT_EQ(effect->getPosition(), expected);
    EXPECT_TRUE(effect->isVisible());
}

TEST_F(SimpleDPadTest, AZeroCoolDownIsOverWithTheNextFrame)
{
    CSimpleDPad* pad = Pad("p", {300, 200}, 60.f, 0.f);
    ASSERT_TRUE(pad);
    pad->setCDEffect("ress/effect/skill_button.ccbi", qe::Vec2(60, 60));
    pad->startCDAction();
    // Even a cool-down of zero length is reported as running until a frame has passed; it does not
    // end inside startCDAction.
    EXPECT_TRUE(pad->IsCoolingDown());
    frames(1);
    EXPECT_FALSE(pad->IsCoolingDown());
    EXPECT_FLOAT_EQ(pad->GetCDBar()->getPercentage(), 0.f);
    frames(30); // the effect played once and waits in the cache
    EXPECT_EQ(Cached("ress/effect/skill_button.ccbi"), 1u);
}

} // namespace
