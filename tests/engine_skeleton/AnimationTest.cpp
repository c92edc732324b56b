/*
 * Plays the animations of a small test skeleton in steps of a sixtieth of a second and checks when
 * listeners are called and which pose results. run does what a game does each frame: the state
 * moves on in time, its pose is applied to the skeleton, and world transforms are worked out from
 * it. Heard notes the frame of every completion and event, so a time in seconds is checked as a
 * frame number, 0.25 s being frame 15. A listener may change the tracks it is called from, and the
 * last tests check the pose itself.
 */
#include "SkeletonFiles.h"

#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qe;

namespace {

constexpr float kDt = 1.f / 60.f;

// Records what the listeners heard, with the frame it came in.
struct Heard {
    std::vector<std::pair<int, int>> completions; // (frame, loop count)
    std::vector<std::pair<int, std::string>> events;
    int frame = 0;
    // The listeners keep a pointer to this object, so it has to live as long as the entry may call
    // them.
    void listen(TrackEntry* e)
    {
        e->setCompleteListener([this](int track, int loops) {
            EXPECT_EQ(track, 0);
            completions.push_back({frame, loops});
        });
        e->setEventListener([this](int, const AnimationEvent& ev) { events.push_back({frame, ev.name()}); });
    }
};

class Player : public SkeletonFiles {
protected:
    void SetUp() override
    {
        SkeletonFiles::SetUp();
        data.reset(load());
        ASSERT_TRUE(data);
        skeleton = std::make_unique<Skeleton>(data.get());
        state = std::make_unique<AnimationState>(data.get());
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // Counted before the step, so whatever the first step fires is noted as frame 1, not
            // 0.
            ++heard.frame;
            state->update(kDt);
            // The order matters: apply sets the bones' own values, and the world transforms are
            // computed from those. The other way round they would lag a frame behind.
            state->apply(*skeleton);
            skeleton->updateWorldTransform();
        }
    }
    // Declared before the skeleton and the state and so destroyed after them, as both are built on
    // a bare pointer to it.
    RefPtr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
    Heard heard;
};

} // namespace

TEST_F(Player, AOneShotAnimationCompletesOnceAfterItsLength)
{
    heard.listen(state->setAnimation(0, "attack", false)); // 0.5 s = 30 frames
    run(29);
    // 29 frames are 0.483 s, just short of the end.
    EXPECT_TRUE(heard.completions.empty());
    run(1);
    ASSERT_EQ(heard.completions.size(), 1u);
    EXPECT_EQ(heard.completions[0], std::make_pair(30, 1));
    run(60);
    EXPECT_EQ(heard.completions.size(), 1u) << "a finished one-shot stays silent";
    // It holds its last pose.
    EXPECT_FLOAT_EQ(skeleton->findBone("root")->getWorldX(), 10.f);
}

TEST_F(Player, ALoopingAnimationCompletesEveryLoopWithItsCount)
{
    heard.listen(state->setAnimation(0, "idle", true)); // 1 s = 60 frames
    // Three whole loops and 10 frames of a fourth, which must not be reported.
    run(60 * 3 + 10);
    ASSERT_EQ(heard.completions.size(), 3u);
    EXPECT_EQ(heard.completions[0], std::make_pair(60, 1));
    EXPECT_EQ(heard.completions[1], std::make_pair(120, 2));
    EXPECT_EQ(heard.completions[2], std::make_pair(180, 3));
}

TEST_F(Player, EventsFireAtTheirTimeInEveryLoop)
{
    heard.listen(state->setAnimation(0, "attack", false));
    run(40);
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0], std::make_pair(15, std::string("onfire"))); // 0.25 s
    // Keys at 0 and at 0.5 of a 1 s loop: once each per loop, the first on the first frame.
    heard.events.clear();
    // The count starts again with the new animation, so the frames below are measured from its
    // start.
    heard.frame = 0;
    heard.listen(state->setAnimation(0, "walk", true));
    run(120);
    std::vector<int> frames;
    for (const auto& [f, name] : heard.events) frames.push_back(f);
    // Frame 1 has the key at 0, frame 30 the one at half a second. Frame 60 ends the first loop
    // and has the key at 0 of the second, and frame 120 likewise that of the third.
    EXPECT_EQ(frames, (std::vector<int>{1, 30, 60, 90, 120}));
}

TEST_F(Player, AReplacedAnimationFiresNothingMore)
{
    Heard first;
    first.listen(state->setAnimation(0, "attack", false));
    // Stops short of the attack's event at frame 15, so both the event and the completion are
    // still due when it is replaced.
    run(10);
    heard.listen(state->setAnimation(0, "idle", true));
    for (int i = 0; i < 60; ++i) {
        // run counts frames only for the fixture's own record, so this one is moved on by hand.
        ++first.frame;
        run(1);
    }
    EXPECT_TRUE(first.completions.empty());
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(heard.completions.size(), 1u);
}

TEST_F(Player, AListenerMayReplaceItsOwnAnimation)
{
    // Take-off then the mid-air pose, as a jump does: set from inside the completion.
    TrackEntry* e = state->setAnimation(0, "attack", false);
    int chained = 0;
    e->setCompleteListener([&](int, int) {
        TrackEntry* next = state->setAnimation(0, "walk", false);
        ASSERT_NE(next, nullptr);
        next->setCompleteListener([&](int, int) { ++chained; });
    });
    // Fires at frame 15 and empties the track while its entry is still being played, so the
    // completion due at frame 30 must not come.
    e->setEventListener([&](int, const AnimationEvent&) { state->clearTracks(); });
    run(20); // the event clears everything: no completion follows
    EXPECT_EQ(state->getCurrent(0), nullptr);
    e = state->setAnimation(0, "attack", false);
    e->setCompleteListener(
        [&](int, int) { state->setAnimation(0, "walk", false)->setCompleteListener([&](int, int) { ++chained; }); });
    // Exactly the length of the attack: it completes in the last frame, and its listener puts the
    // walk in its place.
    run(30);
    ASSERT_NE(state->getCurrent(0), nullptr);
    EXPECT_EQ(state->getCurrent(0)->getAnimation()->name, "walk");
    run(60);
    // One, from the second round. The first listener would have chained a walk too, had it been
    // called.
    EXPECT_EQ(chained, 1);
}

TEST_F(Player, TimeScaleSpeedsUpTracks)
{
    state->setTimeScale(2.f);
    heard.listen(state->setAnimation(0, "attack", false));
    // 15 frames at double speed are 0.5 s, the whole attack.
    run(15);
    EXPECT_EQ(heard.completions.size(), 1u);
}

TEST_F(Player, WorldTransformsFollowTheChain)
{
    skeleton->updateWorldTransform();
    Bone* body = skeleton->findBone("body");
    Bone* arm = skeleton->findBone("arm");
    Bone* muzzle = skeleton->findBone("muzzle");
    // The body stands at y 10 and is turned by 90, so the arm, 20 along it, is at y 30. The arm's
    // own -90 brings its world rotation back to 0, and the muzzle, 10 further along, ends at x 10.
    EXPECT_NEAR(body->getWorldY(), 10.f, 1e-4);
    EXPECT_NEAR(body->getWorldRotation(), 90.f, 1e-4);
    EXPECT_NEAR(arm->getWorldX(), 0.f, 1e-4);
    EXPECT_NEAR(arm->getWorldY(), 30.f, 1e-4);
    EXPECT_NEAR(arm->getWorldRotation(), 0.f, 1e-4);
    EXPECT_NEAR(muzzle->getWorldX(), 10.f, 1e-4);
    EXPECT_NEAR(muzzle->getWorldY(), 30.f, 1e-4);
}

TEST_F(Player, RotationOffsetsAddToTheAnimationAndPersist)
{
    Bone* arm = skeleton->findBone("arm");
    Bone* muzzle = skeleton->findBone("muzzle");
    arm->setRotationOffset(90.f);
    state->setAnimation(0, "walk", true); // turns the arm 0 -> 90 over a second
    run(30);                              // half way: 45 animated + 90 offset
    EXPECT_NEAR(arm->getWorldRotation(), 135.f, 1e-3);
    EXPECT_NEAR(muzzle->getWorldRotation(), 135.f, 1e-3);
    // 10 along 135 degrees from the arm at (0, 30): about (-7.07, 37.07).
    EXPECT_NEAR(muzzle->getWorldX(), 10.f * std::cos(degToRad(135.f)), 1e-3);
    EXPECT_NEAR(muzzle->getWorldY(), 30.f + 10.f * std::sin(degToRad(135.f)), 1e-3);
    // A new animation and the setup pose keep the offset.
    state->setAnimation(0, "idle", true);
    skeleton->setToSetupPose();
    run(1);
    // Only the offset is left, so the arm points straight up and the muzzle is 10 above it, at (0,
    // 40).
    EXPECT_NEAR(arm->getWorldRotation(), 90.f, 1e-3);
    EXPECT_NEAR(muzzle->getWorldX(), 0.f, 1e-3);
    EXPECT_NEAR(muzzle->getWorldY(), 40.f, 1e-3);
    arm->setRotationOffset(0.f);
    skeleton->updateWorldTransform();
    EXPECT_NEAR(muzzle->getWorldY(), 30.f, 1e-3);
}

TEST_F(Player, AMirroredRootKeepsTheSenseOfRotations)
{
    // Art drawn facing left under a root with scaleX -1 shows facing right; rotations
    // still add up as written, while positions mirror.
    skeleton->findBone("root")->scaleX = -1.f;
    skeleton->updateWorldTransform();
    Bone* muzzle = skeleton->findBone("muzzle");
    EXPECT_NEAR(muzzle->getWorldX(), -10.f, 1e-4);
    EXPECT_NEAR(muzzle->getWorldRotation(), 0.f, 1e-4);
}

TEST_F(Player, CurvesShapeTheInBetweens)
{
    struct Case {
        const char* animation;
        int frames;
        float angle;
    };
    const Case cases[] = {
        {"walk", 15, 22.5f},                        // linear: a quarter
        {"stepped", 59, 0.f},                       // holds until the next key
        {"stepped", 60, 90.f}, {"eased", 30, 45.f}, // symmetric ease: half way at half time
        {"eased", 6, 1.32f},                        // ...but slow to start (linear would be at 9)
    };
    for (const Case& c : cases) {
        state->setAnimation(0, c.animation, false);
        // Each case starts its animation anew, so the frames count from its beginning and not from
        // where the last case stopped.
        run(c.frames);
        // The arm's setup rotation is -90; taking it off leaves the turn that the animation added.
        float angle = skeleton->findBone("arm")->rotation - (-90.f);
        EXPECT_NEAR(angle, c.angle, 0.6f) << c.animation << " after " << c.frames;
    }
}

TEST_F(Player, ScaleMultipliesAndColourAndAttachmentKeysApply)
{
    state->setAnimation(0, "grow", false);
    run(30);
    Bone* body = skeleton->findBone("body");
    // Half a second into the animation, with the keys taken as factors on the setup scale.
    EXPECT_NEAR(body->scaleX, 1.5f, 1e-3);
    EXPECT_NEAR(body->scaleY, 2.f, 1e-3);
    Slot* slot = skeleton->findSlot("body_slot");
    EXPECT_NEAR(slot->color.a, 0.5f, 0.01f);
    EXPECT_NEAR(slot->color.g, 0.5f, 0.01f);

    state->setAnimation(0, "walk", false);
    run(29);
    // An attachment cannot be blended: the old one stays through frame 29, and the key at half a
    // second swaps it on frame 30.
    EXPECT_EQ(slot->getAttachment()->name, "box");
    run(1);
    EXPECT_EQ(slot->getAttachment()->name, "box2");
}
