#include "SkeletonFiles.h"

#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"
#include "support/SoftwareStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qe;

namespace {

// A 96 x 64 software picture with a running scene; frames are 1/60 s.
class NodeFixture : public SkeletonFiles {
protected:
    static constexpr float kDt = 1.f / 60.f;
    void SetUp() override
    {
        SkeletonFiles::SetUp();
        director = Director::getInstance();
        director->reset();
        std::string error;
        backend = OpenSoftwareStage(96, 64, error);
        ASSERT_TRUE(backend) << error;
        scene = Scene::create();
        director->runWithScene(scene);
        // One turn of the loop before the test body, so that a test's own frames are counted from
        // a scene that is already running.
        director->mainLoop(kDt);
        data.reset(load());
        ASSERT_TRUE(data);
    }
    void TearDown() override
    {
        // The order matters: the data reference goes first, then the director is parted from its
        // renderer and reset while the backend still exists, and the files are deleted last.
        data.reset();
        director->setRenderer(nullptr);
        director->reset();
        backend.reset();
        SkeletonFiles::TearDown();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) director->mainLoop(kDt);
    }
    // Takes scene coordinates with y upwards, while image rows count from the top: y 40 is row 64
    // - 40 - 1 = 23. It shows the last frame drawn, so a change needs frames(1) before it can be
    // seen.
    Color4B at(float x, float y)
    {
        Image img;
        EXPECT_TRUE(director->getRenderer()->readPixels(img));
        return img.pixel(int(x), int(64 - y - 1));
    }
    Director* director = nullptr;
    Scene* scene = nullptr;
    std::unique_ptr<Backend> backend;
    RefPtr<SkeletonData> data;
};

// The limits leave some room for blending and rounding in the renderer.
bool isRed(Color4B c) { return c.r > 200 && c.g < 50 && c.b < 50; }
bool isBlue(Color4B c) { return c.b > 200 && c.r < 50 && c.g < 50; }

} // namespace

TEST_F(NodeFixture, AdvancesWithTheSchedulerAndPausesWithItsNode)
{
    SkeletonNode* node = SkeletonNode::createWithData(data.get());
    ASSERT_NE(node, nullptr);
    scene->addChild(node);
    int completions = 0;
    TrackEntry* e = node->setAnimation(0, "attack", false);
    e->setCompleteListener([&](int, int) { ++completions; });
    frames(15);
    EXPECT_NEAR(node->getCurrent()->getTime(), 0.25f, 1e-4);
    node->pause();
    // A whole second, twice the length of "attack", so a track that kept running would have
    // completed.
    frames(60);
    EXPECT_EQ(completions, 0);
    EXPECT_NEAR(node->getCurrent()->getTime(), 0.25f, 1e-4);
    node->resume();
    // 15 frames before the pause and 15 after it make up the 0.5 s.
    frames(15);
    EXPECT_EQ(completions, 1);
    node->setTimeScale(0.5f);
    node->setAnimation(0, "attack", false);
    // 30 frames are 0.5 s of real time, which is 0.25 s of track time at half speed.
    frames(30);
    EXPECT_NEAR(node->getCurrent()->getTime(), 0.25f, 1e-4);
    node->clearTracks();
    EXPECT_EQ(node->getCurrent(), nullptr);
    // Frames without any track must also run through.
    frames(2);
}

TEST_F(NodeFixture, BonesReadInNodeSpaceAndConvertToTheScene)
{
    SkeletonNode* node = SkeletonNode::createWithData(data.get());
    node->setPosition(30, 20);
    node->setScaleX(-1.f); // facing left
    scene->addChild(node);
    frames(1);
    Bone* muzzle = node->findBone("muzzle");
    ASSERT_NE(muzzle, nullptr);
    // Bone positions are in the node's own space, so the node's position and mirroring do not show
    // in them.
    EXPECT_NEAR(muzzle->getWorldX(), 10.f, 1e-4);
    Vec2 w = node->convertToWorldSpace({muzzle->getWorldX(), muzzle->getWorldY()});
    // The mirrored node takes x 10 to 30 - 10 = 20, and y becomes 20 + 30 = 50.
    EXPECT_NEAR(w.x, 20.f, 1e-3);
    EXPECT_NEAR(w.y, 50.f, 1e-3);
    EXPECT_TRUE(node->setBoneRotationOffset("arm", 90.f));
    // The arm now points up from (0, 30), which lifts the muzzle to (0, 40) without another frame.
    EXPECT_NEAR(muzzle->getWorldY(), 40.f, 1e-3) << "an offset moves the bones at once";
    EXPECT_FALSE(node->setBoneRotationOffset("tail", 5.f));
    EXPECT_EQ(node->findBone("tail"), nullptr);
    EXPECT_EQ(node->findSlot("tail"), nullptr);
    EXPECT_EQ(node->setAnimation(0, "no-such-animation", true), nullptr);
}

TEST_F(NodeFixture, DrawsAttachmentsWhereTheBonesAreAndHonoursSlotAlpha)
{
    SkeletonNode* node = SkeletonNode::createWithData(data.get());
    node->setPosition(30, 30);
    scene->addChild(node);
    frames(1);
    // The box (20 x 20, red) centres on the body at (30, 40); the shadow (20 x 4, blue)
    // sits 6 below the root.
    EXPECT_TRUE(isRed(at(30, 40))) << int(at(30, 40).r);
    // The box covers x 20 to 40 and y 30 to 50, so this point is just inside its lower left corner
    // and (45, 40) below is outside.
    EXPECT_TRUE(isRed(at(22, 32)));
    EXPECT_FALSE(isRed(at(45, 40)));
    EXPECT_TRUE(isBlue(at(30, 24)));
    Slot* shadow = node->findSlot("shadow");
    ASSERT_NE(shadow, nullptr);
    shadow->color.a = 0.f;
    // Draws the picture again with the new slot alpha. Nothing is being animated, so the colour
    // stays as it was set.
    frames(1);
    EXPECT_FALSE(isBlue(at(30, 24)));
    EXPECT_TRUE(isRed(at(30, 40)));
    // The box follows the animation: "attack" slides the root 10 to the right.
    node->setAnimation(0, "attack", false);
    // "attack" takes 30 frames; one more shows that the end pose is held.
    frames(31);
    EXPECT_TRUE(isRed(at(45, 40)));
    EXPECT_FALSE(isRed(at(22, 40)));
    Rect bounds = node->getSkeletonBounds();
    // The bounds are in scene coordinates: node at 30 plus the slide of 10, with half the box
    // width of 10 on either side.
    EXPECT_NEAR(bounds.minX(), 30.f, 1e-3);
    EXPECT_NEAR(bounds.maxX(), 50.f, 1e-3);
}

// The completion arrives while the director is in the middle of a frame, so the node is taken out
// of the scene during its own update. Afterwards only the scene is looked at, as the node pointer
// may no longer be valid.
TEST_F(NodeFixture, AListenerMayRemoveItsNode)
{
    SkeletonNode* node = SkeletonNode::createWithData(data.get());
    scene->addChild(node);
    node->setAnimation(0, "attack", false)->setCompleteListener([node](int, int) { node->removeFromParent(); });
    // Goes 10 frames past the completion on frame 30, so the loop also runs on without the node.
    frames(40);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(NodeFixture, ManyNodesShareOneData)
{
    frames(1); // let the pool drop the loader's reference
    // The count to return to once both nodes are gone.
    int before = data->referenceCount();
    {
        SkeletonNode* a = SkeletonNode::createWithData(data.get());
        SkeletonNode* b = SkeletonNode::createWithData(data.get());
        scene->addChild(a);
        scene->addChild(b);
        EXPECT_EQ(a->getSkeletonData(), b->getSkeletonData());
        a->setBoneRotationOffset("arm", 30.f);
        EXPECT_NEAR(b->findBone("arm")->getRotationOffset(), 0.f, 1e-6) << "poses are per node";
        scene->removeAllChildren();
    }
    // Lets the pool drop what it still holds before the count is compared.
    frames(1);
    EXPECT_EQ(data->referenceCount(), before);
}

// A flash lights the skeleton's shapes white, in proportion, and nothing around them.
TEST_F(NodeFixture, AFlashDrawsTheShapesWhiteAndLeavesTheRest)
{
    SkeletonNode* node = SkeletonNode::createWithData(data.get());
    node->setPosition(30, 30);
    scene->addChild(node);
    frames(1);
    const Color4B around = at(60, 40);
    struct Case {
        float flash;
        int green; // of the red box's centre
    } cases[] = {{1.f, 255}, {0.5f, 128}, {0.f, 0}};
    for (const Case& c : cases) {
        node->setFlash(c.flash);
        frames(1);
        const Color4B box = at(30, 40);
        EXPECT_GT(box.r, 200) << c.flash;
        EXPECT_NEAR(box.g, c.green, 12) << c.flash;
        EXPECT_NEAR(box.b, c.green, 12) << c.flash;
        const Color4B still = at(60, 40);
        EXPECT_EQ(still.r, around.r);
        EXPECT_EQ(still.g, around.g);
        EXPECT_EQ(still.b, around.b);
    }
    node->setFlash(3.f);
    EXPECT_EQ(node->getFlash(), 1.f);
}

// Two nodes play the same: one drawn, one hidden. The hidden one computes no pose until a
// bone is read, yet hears every event and completion, keeps its slots up to date and
// reads the bones the drawn one has.
TEST_F(NodeFixture, ANodeNotDrawnComputesItsPoseOnlyWhenABoneIsRead)
{
    SkeletonNode* drawn = SkeletonNode::createWithData(data.get());
    SkeletonNode* hidden = SkeletonNode::createWithData(data.get());
    hidden->setVisible(false);
    scene->addChild(drawn);
    scene->addChild(hidden);
    int steps[2] = {0, 0}, loops[2] = {0, 0};
    SkeletonNode* nodes[2] = {drawn, hidden};
    for (int i = 0; i < 2; ++i) {
        TrackEntry* e = nodes[i]->setAnimation(0, "walk", true);
        e->setEventListener([&steps, i](int, const AnimationEvent&) { ++steps[i]; });
        e->setCompleteListener([&loops, i](int, int) { ++loops[i]; });
    }
    frames(100); // a loop and two thirds: the attachment key at 0.5 s passed twice
    EXPECT_TRUE(hidden->getSkeleton().isPoseWaiting());
    EXPECT_FALSE(drawn->getSkeleton().isPoseWaiting());
    EXPECT_EQ(steps[1], steps[0]);
    EXPECT_EQ(steps[1], 4);
    EXPECT_EQ(loops[1], 1);
    EXPECT_EQ(loops[0], 1);
    EXPECT_EQ(hidden->findSlot("body_slot")->getAttachment(), drawn->findSlot("body_slot")->getAttachment());
    EXPECT_EQ(hidden->findSlot("body_slot")->getAttachment()->name, "box2");

    const Bone* a = drawn->findBone("muzzle");
    const Bone* b = hidden->findBone("muzzle");
    EXPECT_FLOAT_EQ(b->getWorldX(), a->getWorldX());
    EXPECT_FLOAT_EQ(b->getWorldY(), a->getWorldY());
    EXPECT_FLOAT_EQ(b->getWorldRotation(), a->getWorldRotation());
    EXPECT_FALSE(hidden->getSkeleton().isPoseWaiting()) << "reading a bone computed the pose";
    EXPECT_GT(std::fabs(b->getWorldRotation()), 1.f) << "the walk turned the arm";
}

// An offset set on a bone while its pose waits leaves the world values as the last update
// made them, as on a node whose pose was computed at once; the next pose carries it.
TEST_F(NodeFixture, AnOffsetSetWhileThePoseWaitsCountsFromTheNextPose)
{
    SkeletonNode* drawn = SkeletonNode::createWithData(data.get());
    SkeletonNode* hidden = SkeletonNode::createWithData(data.get());
    hidden->setVisible(false);
    scene->addChild(drawn);
    scene->addChild(hidden);
    drawn->setAnimation(0, "walk", true);
    hidden->setAnimation(0, "walk", true);
    frames(30); // the arm turned 45 degrees: the muzzle at (7.07, 37.07)
    ASSERT_TRUE(hidden->getSkeleton().isPoseWaiting());
    const float before = drawn->findBone("muzzle")->getWorldX();
    EXPECT_NEAR(before, 7.07f, 0.01f);
    for (SkeletonNode* n : {drawn, hidden}) n->findBone("arm")->setRotationOffset(90.f);
    EXPECT_FLOAT_EQ(drawn->findBone("muzzle")->getWorldX(), before);
    EXPECT_FLOAT_EQ(hidden->findBone("muzzle")->getWorldX(), before);
    drawn->setVisible(false);
    frames(1); // 46.5 degrees animated and 90 of offset
    for (SkeletonNode* n : {drawn, hidden}) EXPECT_TRUE(n->getSkeleton().isPoseWaiting());
    EXPECT_NEAR(drawn->findBone("muzzle")->getWorldX(), 10.f * std::cos(degToRad(136.5f)), 1e-3);
    EXPECT_FLOAT_EQ(hidden->findBone("muzzle")->getWorldX(), drawn->findBone("muzzle")->getWorldX());
}

// As in a level: a timer turns the arm after the nodes' updates and before the draw (the
// aim), and an event listener reads the muzzle during the next update (a strike). The node
// that is drawn reads what the hidden one reads: the draw shows the bones where reads find
// them and computes nothing they do not.
TEST_F(NodeFixture, DrawingANodeChangesNoBoneItsListenersRead)
{
    SkeletonNode* drawn = SkeletonNode::createWithData(data.get());
    SkeletonNode* hidden = SkeletonNode::createWithData(data.get());
    hidden->setVisible(false);
    scene->addChild(drawn);
    scene->addChild(hidden);
    std::vector<Vec2> reads[2];
    SkeletonNode* nodes[2] = {drawn, hidden};
    for (int i = 0; i < 2; ++i) {
        TrackEntry* e = nodes[i]->setAnimation(0, "walk", true);
        SkeletonNode* n = nodes[i];
        e->setEventListener([&reads, i, n](int, const AnimationEvent&) {
            const Bone* muzzle = n->findBone("muzzle");
            reads[i].push_back({muzzle->getWorldX(), muzzle->getWorldY()});
        });
    }
    float aim = 0.f;
    scene->schedule(
        [&](float) {
            aim += 7.f;
            for (SkeletonNode* n : nodes) n->findBone("arm")->setRotationOffset(aim);
        },
        0.f, "aim");
    frames(100); // four steps, at 0, 0.5, 1 and 1.5 s
    ASSERT_EQ(reads[0].size(), 4u);
    ASSERT_EQ(reads[1].size(), reads[0].size());
    for (size_t k = 0; k < reads[0].size(); ++k) {
        EXPECT_FLOAT_EQ(reads[1][k].x, reads[0][k].x) << "step " << k;
        EXPECT_FLOAT_EQ(reads[1][k].y, reads[0][k].y) << "step " << k;
    }
    scene->unschedule("aim");
    // The walk's 60 degrees with the aim of the frame before (693): the last frame's (700)
    // counts from the next pose, drawn or not.
    for (SkeletonNode* n : nodes) EXPECT_NEAR(n->findBone("arm")->getWorldRotation(), 753.f, 1e-2);
    EXPECT_FLOAT_EQ(hidden->findBone("muzzle")->getWorldX(), drawn->findBone("muzzle")->getWorldX());
}
