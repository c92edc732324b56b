/*
 * Checks what actions do to a node frame by frame: fades, moves, scales and turns, alone or
 * combined in sequences, spawns and repeats. A test starts actions with runAction, steps the
 * fixture's clock with frames(n) at 60 frames a second, and reads the node back. Expected values
 * follow from the frame count, so several checks sit one frame before an end and again on it.
 * Later tests stop actions or remove their node from inside a running step, where the remaining
 * steps must not run. Callbacks write to locals by reference, so those locals must outlive the
 * frames that are stepped.
 */
#include "SceneFixture.h"

#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"

#include <vector>

using namespace qe;

using ActionTest = SceneFixture;

TEST_F(ActionTest, FadeInThenItsReverseThenACallLandOnExactFrames)
{
    Node* logo = Node::create();
    scene->addChild(logo);
    // The fade starts from the node's current opacity, which is why half way is 128 and not 127.
    logo->setOpacity(1);
    const uint64_t start = director->getTotalFrames();
    uint64_t calledAt = 0;
    FadeIn* in = FadeIn::create(2.f);
    logo->runAction(
        Sequence::create(in, in->reverse(), CallFunc::create([&] { calledAt = director->getTotalFrames(); })));

    frames(60);
    EXPECT_NEAR(logo->getOpacity(), 128, 1); // half way from 1 to 255
    frames(59);
    EXPECT_LT(logo->getOpacity(), 255);
    frames(1); // 2 s
    EXPECT_EQ(logo->getOpacity(), 255);
    // One frame before the end about 255 / 120, or 2, is left of the opacity, so the fade must not
    // have reached zero yet.
    frames(119);
    EXPECT_GT(logo->getOpacity(), 0);
    EXPECT_EQ(calledAt, 0u);
    frames(1); // 4 s
    EXPECT_EQ(logo->getOpacity(), 0);
    // The call takes no time of its own and runs in the very frame in which the second fade ends:
    // 120 + 120 frames after the start.
    EXPECT_EQ(calledAt, start + 240);
    EXPECT_EQ(logo->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ASequencePassesLeftoverTimeOn)
{
    Node* n = Node::create();
    scene->addChild(n);
    // 0.04 s ends inside frame 3; the rest of that frame goes to the move.
    n->runAction(Sequence::create(DelayTime::create(0.04f), MoveBy::create(1.f, {60, 0})));
    // Three frames are 0.05 s, so the move has had 0.01 s and stands at 0.6. Had the leftover been
    // dropped, it would still be at 0.
    frames(3);
    EXPECT_NEAR(n->getPositionX(), 60.f * (3.f / 60.f - 0.04f), 1e-3);
    frames(57);
    EXPECT_NEAR(n->getPositionX(), 60.f * (1.f - 0.04f), 1e-3);
    // The sequence lasts 1.04 s, or 62.4 frames, so it ends inside frame 63 and the move stops at
    // its full distance.
    frames(3);
    EXPECT_FLOAT_EQ(n->getPositionX(), 60.f);
}

TEST_F(ActionTest, MoveWithEaseOutEndsExactlyAndLeadsEarly)
{
    Node* n = Node::create();
    scene->addChild(n);
    n->setPosition(10, 10);
    n->runAction(EaseOut::create(MoveTo::create(1.f, {110, 210}), 2.f));
    // Rate 2 turns the elapsed share t into t to the power 1/2, which puts x near 80.7 where an
    // even move would be at 60.
    frames(30);
    // Half the time, sqrt(0.5) of the way.
    EXPECT_NEAR(n->getPositionX(), 10 + 100 * std::sqrt(0.5f), 0.05);
    frames(30);
    EXPECT_EQ(n->getPosition(), Vec2(110, 210));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ScaleSpawnAndRepeat)
{
    Node* n = Node::create();
    scene->addChild(n);
    // The spawn lasts as long as its longer part: the scale is done at frame 30 while the turn is
    // only half way.
    n->runAction(Spawn::create(ScaleTo::create(0.5f, 3.f), RotateBy::create(1.f, 90.f)));
    frames(30);
    EXPECT_FLOAT_EQ(n->getScale(), 3.f);
    EXPECT_NEAR(n->getRotation(), 45.f, 1e-3);
    frames(30);
    EXPECT_NEAR(n->getRotation(), 90.f, 1e-3);

    Node* m = Node::create();
    scene->addChild(m);
    int calls = 0;
    // Rounds of 0.1 s end on frames 6, 12 and 18, so the third call is missing at 17 and there at
    // 18. Rounding in the summed times must not push it a frame later.
    m->runAction(Repeat::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++calls; })), 3));
    frames(17);
    EXPECT_EQ(calls, 2);
    frames(1);
    EXPECT_EQ(calls, 3);
    frames(30);
    EXPECT_EQ(calls, 3);
}

TEST_F(ActionTest, RepeatForeverKeepsItsRhythm)
{
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    n->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.2f), CallFunc::create([&] { ++calls; }))));
    // Each round is 12 frames. If a round lost a single frame, 600 frames would hold only 46
    // calls.
    frames(12 * 50);
    EXPECT_EQ(calls, 50);
}

TEST_F(ActionTest, ActionsPauseAndStopWithTheirNode)
{
    Node* n = Node::create();
    scene->addChild(n);
    // The move covers one unit per frame, so the position counts the frames in which it ran; the
    // 20 paused ones add nothing and are not caught up after resume.
    Action* move = n->runAction(MoveBy::create(1.f, {60, 0}));
    move->setTag(7);
    EXPECT_EQ(n->getActionByTag(7), move);
    frames(10);
    n->pause();
    frames(20);
    EXPECT_NEAR(n->getPositionX(), 10.f, 1e-3);
    n->resume();
    frames(10);
    EXPECT_NEAR(n->getPositionX(), 20.f, 1e-3);
    n->stopActionByTag(7);
    frames(10);
    EXPECT_NEAR(n->getPositionX(), 20.f, 1e-3);
    EXPECT_EQ(n->getActionByTag(7), nullptr);
}

TEST_F(ActionTest, AnActionCanRemoveAndDestroyItsOwnNode)
{
    bool after = false;
    {
        Node* n = Node::create();
        scene->addChild(n);
        // The removal falls on frame 6. The node may be gone after that, so the test looks only at
        // the scene and the flag.
        n->runAction(
            Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { after = true; })));
    }
    frames(10);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // Removal with clean-up stopped the rest of the sequence.
    EXPECT_FALSE(after);
}

TEST_F(ActionTest, ACallbackMayStopAllActionsOfItsNode)
{
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    n->runAction(MoveBy::create(5.f, {100, 0}));
    // The first callback stops the very sequence that is running it, along with the move. The
    // second callback must then stay silent, which leaves the count at 1.
    n->runAction(Sequence::create(CallFunc::create([&] {
                                      ++calls;
                                      n->stopAllActions();
                                  }),
                                  CallFunc::create([&] { ++calls; })));
    frames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ReversesUndo)
{
    Node* n = Node::create();
    scene->addChild(n);
    n->setPosition(5, 5);
    MoveBy* by = MoveBy::create(0.5f, {30, -20});
    ScaleBy* sc = ScaleBy::create(0.5f, 2.f);
    // Both reverses are made before anything has run, so they come from the stored offset and
    // factor: back by (-30, 20) and scaled by a half.
    n->runAction(Sequence::create(Spawn::create(by, sc), Spawn::create(by->reverse(), sc->reverse())));
    frames(60);
    EXPECT_NEAR(n->getPositionX(), 5.f, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 5.f, 1e-3);
    EXPECT_NEAR(n->getScale(), 1.f, 1e-5);
    // An absolute move does not know where it will start, so it has no reverse and callers get
    // null.
    EXPECT_EQ(MoveTo::create(1.f, {0, 0})->reverse(), nullptr);
}

TEST_F(ActionTest, ActionsOnANodeNotYetRunningWaitForIt)
{
    // No parent holds the node during the first ten frames, so the RefPtr keeps it alive.
    RefPtr<Node> n = Node::create();
    n->runAction(MoveBy::create(1.f, {60, 0}));
    frames(10);
    EXPECT_FLOAT_EQ(n->getPositionX(), 0.f);
    scene->addChild(n.get());
    frames(10);
    // Time spent waiting is not made up: ten frames after joining the scene the move is at 10, not
    // 20.
    EXPECT_NEAR(n->getPositionX(), 10.f, 1e-3);
}

TEST_F(ActionTest, ARepeatOrSpawnWhoseStepRemovesItsNodeStopsThere)
{
    // The removal stops the repeat from inside its own step; the next round must not
    // start on a node that is gone.
    int calls = 0;
    Node* n = Node::create();
    scene->addChild(n);
    // Twenty frames would fit all three rounds of 0.1 s, so a repeat that carried on would count 3
    // here instead of 1.
    n->runAction(Repeat::create(
        Sequence::create(MoveBy::create(0.1f, {10, 0}), CallFunc::create([&] { ++calls; }), RemoveSelf::create()), 3));
    Node* m = Node::create();
    scene->addChild(m);
    m->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.05f, 2.f), CallFunc::create([&] { ++calls; }), RemoveSelf::create())));
    Node* k = Node::create();
    scene->addChild(k);
    // The removal comes first in this spawn, so the sequence beside it never reaches its call. The
    // expected total of 2 is one call each from the two repeats.
    k->runAction(Spawn::create(RemoveSelf::create(),
                               Sequence::create(MoveBy::create(0.1f, {10, 0}), CallFunc::create([&] { ++calls; }))));
    frames(20);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}
