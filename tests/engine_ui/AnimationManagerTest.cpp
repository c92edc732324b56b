/*
 * Plays timelines from a small layout and checks node properties, completion callbacks and run
 * state after counted frames. The fixture writes the layout to a file, reads it into a running
 * scene and takes the manager from the same reader, so every test starts with a loaded but idle
 * manager. Time moves only through step(), sixty frames to the second, which makes each expected
 * value a matter of frame counting. Later tests stop, replace or chain timelines, and take the
 * root away while the manager is held by a reference of its own.
 */
#include "UiFixture.h"

#include "engine/ui/AnimationManager.h"

namespace {

// The numbers are picked for frame counting: "move" shifts the box by 1 and 2 units a frame over
// 60 frames. "loop" names itself as next, so it repeats until something stops it. "grow" has no
// position track, which lets a test see that untouched properties stay put.
const char* kTimelines = R"({
  "root": {"kind": "node", "id": "root", "children": [{"kind": "node", "id": "box"}]},
  "timelines": [
    {"name": "move", "length": 1, "tracks": [
      {"node": "box", "property": "position", "keys": [{"time": 0, "value": [0, 0]}, {"time": 1, "value": [60, 120]}]},
      {"node": "box", "property": "visible", "keys": [{"time": 0, "value": false}, {"time": 0.5, "value": true}]},
      {"node": "box", "property": "color", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [255, 100, 50]}]}
    ]},
    {"name": "intro", "length": 0.5, "next": "loop", "tracks": [
      {"node": "root", "property": "opacity", "keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 255}]}]},
    {"name": "loop", "length": 0.25, "next": "loop", "tracks": [
      {"node": "box", "property": "rotation", "keys": [{"time": 0, "value": 0}, {"time": 0.25, "value": 90}]}]},
    {"name": "grow", "length": 1, "tracks": [
      {"node": "box", "property": "scale", "keys": [{"time": 0, "value": 1, "ease": "easeIn", "rate": 2},
                                                    {"time": 1, "value": 3}]}]}
  ]
})";

struct Listener : qe::Ref {
    void done() { ++calls; }
    int calls = 0;
};

class AnimationManagerTest : public UiFixture {
protected:
    // The file has to exist before the reader looks for it, and the manager is fetched after the
    // read. If the read fails, the assertion leaves SetUp early and googletest skips the test
    // body, so the null pointers are not used.
    void SetUp() override
    {
        UiFixture::SetUp();
        writeFile("anim.ccbi", kTimelines);
        scene_ = runScene();
        qe::LayoutReader* reader = qe::LayoutReader::create();
        root_ = reader->readNodeGraphFromFile("anim");
        ASSERT_NE(root_, nullptr) << reader->getLastError();
        scene_->addChild(root_);
        manager_ = reader->getAnimationManager();
        box_ = root_->getChildByName("box");
        manager_->setCompletedCallback(&listener_, qe::callFn(&Listener::done));
    }
    qe::Scene* scene_ = nullptr;
    qe::Node* root_ = nullptr;
    qe::Node* box_ = nullptr;
    qe::AnimationManager* manager_ = nullptr;
    Listener listener_;
};

TEST_F(AnimationManagerTest, InterpolatesEveryPropertyAndCompletesOncePerRun)
{
    EXPECT_FALSE(manager_->isRunning()); // no Default Timeline, nothing marked
    ASSERT_TRUE(manager_->runTimeline("move"));
    EXPECT_FALSE(box_->isVisible()); // the first keys apply at once
    // A quarter of the way: 60 * 0.25 = 15 and 120 * 0.25 = 30.
    step(15);                        // 0.25 s
    EXPECT_NEAR(box_->getPositionX(), 15.f, 0.01f);
    EXPECT_NEAR(box_->getPositionY(), 30.f, 0.01f);
    EXPECT_FALSE(box_->isVisible());
    step(15); // 0.5 s: visibility switches, it does not blend
    EXPECT_TRUE(box_->isVisible());
    // Halfway the red channel is 127.5 and is expected rounded up to 128; the others are exactly
    // 50 and 25.
    EXPECT_EQ(box_->getColor(), (qe::Color3B{128, 50, 25}));
    // Frame 59 of 60, one short of the end, so neither the callback nor the last completed name
    // may have changed yet.
    step(29);
    EXPECT_EQ(listener_.calls, 0);
    EXPECT_EQ(manager_->getLastCompletedTimeline(), "");
    step(1); // 1.0 s
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(manager_->getLastCompletedTimeline(), "move");
    EXPECT_EQ(box_->getPosition(), qe::Vec2(60, 120));
    EXPECT_FALSE(manager_->isRunning());
    // Two further seconds show that a finished timeline does not complete a second time.
    step(120);
    EXPECT_EQ(listener_.calls, 1);
}

TEST_F(AnimationManagerTest, ChainedTimelinesCompleteEachRunAndLoop)
{
    manager_->runTimeline("intro");
    // 30 frames are the 0.5 s of "intro". Its completion is reported in the frame in which "loop"
    // already counts as the running timeline.
    step(30); // intro ends, loop starts
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(manager_->getLastCompletedTimeline(), "intro");
    EXPECT_EQ(manager_->getRunningTimeline(), "loop");
    EXPECT_EQ(root_->getOpacity(), 255);
    step(15); // one loop
    EXPECT_EQ(listener_.calls, 2);
    EXPECT_EQ(manager_->getLastCompletedTimeline(), "loop");
    // 45 frames are three runs of 15, so the count goes from 2 to 5: a loop reports each pass, not
    // just its first.
    step(45); // three more
    EXPECT_EQ(listener_.calls, 5);
    EXPECT_EQ(manager_->getRunningTimeline(), "loop");
}

TEST_F(AnimationManagerTest, ReplacingTheRunningTimelineDoesNotCompleteIt)
{
    manager_->runTimeline("move");
    step(30);
    manager_->runTimeline("grow");
    // Read after the switch but before any further frame, so a change made later by "grow" would
    // show up against it.
    qe::Vec2 kept = box_->getPosition();
    // Rate 2 squares the progress: 0.5 * 0.5 = 0.25, and 1 + (3 - 1) * 0.25 = 1.5.
    step(30); // ease-in at half: a quarter of the way
    EXPECT_NEAR(box_->getScaleX(), 1.5f, 0.01f);
    EXPECT_EQ(box_->getPosition(), kept); // not animated by "grow": left alone
    step(30);
    // The one call belongs to "grow"; the replaced "move" must add none.
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(manager_->getLastCompletedTimeline(), "grow");
    EXPECT_FLOAT_EQ(box_->getScaleY(), 3.f);
}

TEST_F(AnimationManagerTest, CallbackMayStartAnotherTimelineAndUnknownNamesAreReported)
{
    int calls = 0;
    manager_->setCompletedCallback([&] {
        // Only the first completion starts "grow". Without the guard, the end of "grow" would
        // start it again, and the count would not settle at 2.
        if (++calls == 1) manager_->runTimeline("grow");
    });
    manager_->runTimeline("move");
    step(60);
    EXPECT_EQ(manager_->getRunningTimeline(), "grow");
    step(60);
    EXPECT_EQ(calls, 2);

    EXPECT_FALSE(manager_->runTimeline("nope"));
    // Exactly one report is expected, so the runs before the unknown name must not have raised
    // any.
    ASSERT_EQ(asserts_.size(), 1u);
    EXPECT_NE(asserts_[0].find("anim.ccbi has no timeline \"nope\""), std::string::npos) << asserts_[0];
}

TEST_F(AnimationManagerTest, HoldsStillWhileTheRootIsPausedAndStopsWhenTheRootDies)
{
    // The test's own reference keeps the manager usable for the checks made after the root is
    // gone.
    qe::RefPtr<qe::AnimationManager> keep(manager_);
    manager_->runTimeline("move");
    step(15);
    root_->pause();
    float x = box_->getPositionX();
    step(30);
    EXPECT_EQ(box_->getPositionX(), x);
    root_->resume();
    step(1);
    EXPECT_GT(box_->getPositionX(), x);

    root_->removeFromParent();
    step(1); // the pool lets the root go
    EXPECT_FALSE(keep->isRunning());
    EXPECT_EQ(keep->getRootNode(), nullptr);
    // Running it again touches no freed node (the sanitizer would see it).
    EXPECT_TRUE(keep->runTimeline("move"));
    step(5);
}

} // namespace

namespace {

// A level moves a section layout's layers under its own node, lets the layout root go
// and keeps playing the layout's timelines on the layers it moved. The root may go
// before or after the new root is set, at once or with the pool.
TEST_F(AnimationManagerTest, KeepsAnimatingUnderANewRootAfterTheLayoutRootIsGone)
{
    for (bool rootGoesFirst : {false, true}) {
        SCOPED_TRACE(rootGoesFirst ? "root destroyed before the new root is set" : "new root set first");
        // The first pass ended with its layout root destroyed, so the tree, the manager and the
        // call count are all set up afresh.
        if (rootGoesFirst) { // a fresh layout for the second order
            qe::LayoutReader* reader = qe::LayoutReader::create();
            root_ = reader->readNodeGraphFromFile("anim");
            ASSERT_NE(root_, nullptr);
            scene_->addChild(root_);
            manager_ = reader->getAnimationManager();
            box_ = root_->getChildByName("box");
            manager_->setCompletedCallback(&listener_, qe::callFn(&Listener::done));
            listener_.calls = 0;
        }
        qe::RefPtr<qe::AnimationManager> keep(manager_);
        qe::Node* stage = qe::Node::create();
        scene_->addChild(stage);
        qe::Node* box = box_;
        // Holds the box while it has no parent, between leaving the layout and joining the stage.
        qe::RefPtr<qe::Node> moved(box);
        box->removeFromParentAndCleanup(false);
        stage->addChild(box);
        if (rootGoesFirst) {
            // With this extra reference the root outlives the pool's turn, and the release below
            // then destroys it on the spot, before the new root is set.
            root_->retain();
            root_->removeFromParent();
            step(1); // only our reference is left
            ASSERT_EQ(root_->referenceCount(), 1);
            root_->release();
            keep->setRootNode(stage);
        } else {
            root_->removeFromParent();
            // Here the new root is set first, so the old root's end in the next frame must not
            // clear it.
            keep->setRootNode(stage);
            step(1); // the pool lets the layout root go
        }

        EXPECT_EQ(keep->getRootNode(), stage);
        ASSERT_TRUE(keep->runTimeline("move"));
        step(30);
        EXPECT_NEAR(box->getPositionX(), 30.f, 0.01f);
        stage->pause(); // the new root's pause holds the timeline
        step(30);
        EXPECT_NEAR(box->getPositionX(), 30.f, 0.01f);
        stage->resume();
        // 30 frames before the pause and 30 after make the full 60; the paused ones do not count.
        step(30);
        EXPECT_EQ(listener_.calls, 1);
        EXPECT_EQ(box->getPosition(), qe::Vec2(60, 120));
    }
}

TEST_F(AnimationManagerTest, AnEndPoseIsShownAtOnceWithoutPlayingOrCompleting)
{
    ASSERT_TRUE(manager_->runTimeline("grow"));
    step(10);
    ASSERT_TRUE(manager_->showEndPose("move"));
    EXPECT_EQ(box_->getPosition(), qe::Vec2(60, 120)) << "the last keys, at once";
    EXPECT_TRUE(box_->isVisible());
    EXPECT_EQ(box_->getColor(), (qe::Color3B{255, 100, 50}));
    EXPECT_FALSE(manager_->isRunning()) << "what ran is stopped";
    // Taken part way through "grow". The 90 frames that follow are more than the 50 it had left,
    // so a timeline still running would change the scale and complete.
    const float scale = box_->getScaleX();
    step(90);
    EXPECT_EQ(box_->getPosition(), qe::Vec2(60, 120)) << "nothing plays";
    EXPECT_FLOAT_EQ(box_->getScaleX(), scale) << "the stopped timeline stays where it was";
    EXPECT_EQ(listener_.calls, 0) << "nothing completes";
    EXPECT_EQ(manager_->getLastCompletedTimeline(), "");

    // A chained timeline's end pose does not start the chain.
    ASSERT_TRUE(manager_->showEndPose("intro"));
    EXPECT_EQ(root_->getOpacity(), 255);
    // Long enough for "intro" to have finished and "loop" to be running, had the pose started
    // either.
    step(30);
    EXPECT_FALSE(manager_->isRunning());
    EXPECT_EQ(listener_.calls, 0);

    EXPECT_FALSE(manager_->showEndPose("nothing")) << "an unknown name changes nothing";
    EXPECT_EQ(box_->getPosition(), qe::Vec2(60, 120));
}

} // namespace
