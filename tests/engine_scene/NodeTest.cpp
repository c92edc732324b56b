/*
 * Exercises the scene graph: draw order, transforms, opacity, entering and leaving, clean-up, and
 * changes to the child list. Most tests build a small tree of nodes, act on it and read the result
 * back, hanging the tree under the fixture's running scene where frames or entering matter. Draw
 * order is observed through a log that probe nodes append to during a frame, while a renderer with
 * empty operations stands in for real output. Nodes come from factories that leave them to the
 * autorelease pool, and running frames drains it, so a test that needs a detached node after a
 * frame holds it in a RefPtr.
 */
#include "SceneFixture.h"

#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace qe;

namespace {

// Records the order in which nodes are drawn.
class Probe : public Node {
public:
    static Probe* make(std::vector<std::string>* log, const std::string& name)
    {
        auto* p = new Probe();
        p->init();
        p->log_ = log;
        p->setName(name);
        // The pool holds the first reference, so callers get a pointer they don't own and need not
        // release.
        p->autorelease();
        return p;
    }
    // Ignores renderer and transform: the position of the name in the shared log is the whole
    // result, and the log must outlive the node.
    void draw(Renderer*, const AffineTransform&) override { log_->push_back(getName()); }

private:
    std::vector<std::string>* log_ = nullptr;
};

// Counts draw calls without drawing.
class CountingRenderer : public Renderer {
public:
    const char* getName() const override { return "count"; }
    void beginFrame(Color4B) override {}
    void endFrame() override {}
    void drawTriangles(Texture2D*, const Vertex*, size_t, const int*, size_t, BlendFunc) override {}
    bool renderToTexture(Texture2D*, Color4B, const std::function<void()>&) override { return false; }
    bool readPixels(Image&) override { return false; }

protected:
    void applyClip(bool, int, int, int, int) override {}
};

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    // The emptiness test runs before the append, so the first name gets no leading space: {"a",
    // "b"} gives "a b", and an empty list gives "".
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

} // namespace

using NodeTest = SceneFixture;

TEST_F(NodeTest, DrawsByZOrderThenInsertionAndReorderMovesToTheEndOfItsLevel)
{
    std::vector<std::string> log;
    Probe* root = Probe::make(&log, "root");
    scene->addChild(root);
    root->addChild(Probe::make(&log, "a1"), 1);
    root->addChild(Probe::make(&log, "m1"), -1);
    root->addChild(Probe::make(&log, "z0"), 0);
    root->addChild(Probe::make(&log, "a2"), 1);
    root->addChild(Probe::make(&log, "m2"), -1);
    Probe* b = Probe::make(&log, "b");
    root->addChild(b, 1);

    CountingRenderer r;
    director->setRenderer(&r);
    director->mainLoop(kDt);
    // Children with negative z draw before their parent, the others after it. So the -1 pair comes
    // first, then root itself, then z 0, then the z 1 children in the order they were added.
    EXPECT_EQ(joined(log), "m1 m2 root z0 a1 a2 b");

    // Equal z after a re-order: the re-ordered child goes after its peers.
    log.clear();
    root->getChildByName("a1")->setLocalZOrder(1); // unchanged: stays first
    // A re-order counts as a fresh arrival even when z stays at 1, so a1 moves behind a2 and b.
    root->reorderChild(root->getChildByName("a1"), 1);
    director->mainLoop(kDt);
    EXPECT_EQ(joined(log), "m1 m2 root z0 a2 b a1");

    log.clear();
    // Going from 1 to -5 carries b past its siblings and also to the other side of root's own
    // draw.
    b->setLocalZOrder(-5);
    director->mainLoop(kDt);
    EXPECT_EQ(joined(log), "b m1 m2 root z0 a2 a1");

    // getChildren reports the same order.
    std::vector<std::string> names;
    for (Node* c : root->getChildren()) names.push_back(c->getName());
    EXPECT_EQ(joined(names), "b m1 m2 z0 a2 a1");
}

TEST_F(NodeTest, InvisibleNodesHideTheirSubtree)
{
    std::vector<std::string> log;
    Probe* parent = Probe::make(&log, "p");
    parent->addChild(Probe::make(&log, "c"));
    scene->addChild(parent);
    // Only the parent is hidden; c keeps its own visible flag, and the log must still lack both
    // names.
    parent->setVisible(false);
    CountingRenderer r;
    director->setRenderer(&r);
    director->mainLoop(kDt);
    EXPECT_TRUE(log.empty());
}

// One placement of a node and one point to follow through it. The point is given in the node's own
// unscaled units, measured from its lower-left corner.
struct TransformCase {
    const char* name;
    Vec2 position;
    Vec2 anchor;
    Size size;
    // Rotation is in degrees, positive clockwise.
    float scaleX, scaleY, rotation;
    Vec2 local;
    // Expected result before the shared parent's offset of (100, 50), which the test adds itself.
    Vec2 world;
};

class TransformTest : public SceneFixture, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(TransformTest, ConvertsBetweenNodeAndWorldSpace)
{
    const TransformCase& c = GetParam();
    Node* parent = Node::create();
    parent->setPosition(100, 50); // a plain parent offset under every case
    scene->addChild(parent);
    Node* n = Node::create();
    n->setContentSize(c.size);
    n->setAnchorPoint(c.anchor);
    n->setPosition(c.position);
    n->setScale(c.scaleX, c.scaleY);
    n->setRotation(c.rotation);
    parent->addChild(n);

    // The point is taken relative to the anchor, scaled, rotated, then moved to the position. For
    // "scale about anchor", (40,20) less the anchor point (20,10) is (20,10), scaled by 2 and 3 to
    // (40,30); with the parent's offset the world point is (140,80).
    const Vec2 w = n->convertToWorldSpace(c.local);
    EXPECT_NEAR(w.x, c.world.x + 100, 1e-3) << c.name;
    EXPECT_NEAR(w.y, c.world.y + 50, 1e-3) << c.name;
    // Feeds the computed point back, not the expected one, so this checks that the two conversions
    // are inverses. That needs a non-zero scale on both axes, which each case has.
    const Vec2 back = n->convertToNodeSpace(w);
    EXPECT_NEAR(back.x, c.local.x, 1e-3) << c.name;
    EXPECT_NEAR(back.y, c.local.y, 1e-3) << c.name;
}

// Expected values can be worked out by hand. For "rotate about centre", (40,10) less the anchor
// point (20,10) is (20,0), a clockwise quarter turn makes it (0,-20), and adding (50,50) gives
// (50,30). A new case needs a name that is still unique once punctuation becomes underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformTest,
    ::testing::Values(
        // The anchor point lands on the position.
        TransformCase{"anchor centre", {10, 20}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, {20, 10}, {10, 20}},
        TransformCase{"anchor corner", {10, 20}, {0, 0}, {40, 20}, 1, 1, 0, {0, 0}, {10, 20}},
        // Scale pivots on the anchor.
        TransformCase{"scale about anchor", {0, 0}, {0.5f, 0.5f}, {40, 20}, 2, 3, 0, {40, 20}, {40, 30}},
        // Clockwise: the local +x axis turns to -y after 90 degrees.
        TransformCase{"rotate 90 clockwise", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {10, 0}, {0, -10}},
        TransformCase{"rotate 90, +y to +x", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {0, 10}, {10, 0}},
        // Rotation about the centre of a 40x20 node at (50,50): its right-middle point
        // goes to straight below the centre.
        TransformCase{"rotate about centre", {50, 50}, {0.5f, 0.5f}, {40, 20}, 1, 1, 90, {40, 10}, {50, 30}},
        // Scale, then rotation: the top-right corner of a scaled node turned 180.
        TransformCase{"scale and rotate", {0, 0}, {0.5f, 0.5f}, {10, 10}, 2, 2, 180, {10, 10}, {-10, -10}},
        // Mirroring by negative scale.
        TransformCase{"mirror x", {0, 0}, {0.5f, 0.5f}, {10, 10}, -1, 1, 0, {10, 5}, {-5, 0}}),
    [](const ::testing::TestParamInfo<TransformCase>& i) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "mirror
        // x" becomes "mirror_x".
        std::string s = i.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST_F(NodeTest, NestedTransformsComposeAndBoundingBoxIsInParentSpace)
{
    Node* outer = Node::create();
    outer->setPosition(200, 100);
    outer->setScale(2);
    outer->setRotation(90);
    scene->addChild(outer);
    Node* inner = Node::create();
    inner->setPosition(10, 0);
    inner->setContentSize({4, 2});
    outer->addChild(inner);
    // (10,0) in outer, scaled to (20,0), turned clockwise to (0,-20).
    const Vec2 w = inner->convertToWorldSpace({0, 0});
    EXPECT_NEAR(w.x, 200, 1e-3);
    EXPECT_NEAR(w.y, 80, 1e-3);

    // This node has no parent, so its own transform alone decides the box. A 40x20 area centred on
    // (100,100) becomes 20 wide and 40 high after the quarter turn: x 90..110, y 80..120.
    Node* box = Node::create();
    box->setContentSize({40, 20});
    box->setAnchorPoint({0.5f, 0.5f});
    box->setPosition(100, 100);
    box->setRotation(90);
    const Rect bb = box->getBoundingBox();
    EXPECT_NEAR(bb.minX(), 90, 1e-3);
    EXPECT_NEAR(bb.minY(), 80, 1e-3);
    EXPECT_NEAR(bb.size.width, 20, 1e-3);
    EXPECT_NEAR(bb.size.height, 40, 1e-3);
}

TEST_F(NodeTest, LayerPositionIsItsLowerLeftCorner)
{
    Node* layer = Node::create();
    layer->setContentSize({100, 100});
    layer->setAnchorPoint({0.5f, 0.5f});
    // The position now places the lower-left corner, while the anchor stays the pivot for scale
    // and rotation.
    layer->setIgnoreAnchorPointForPosition(true);
    layer->setPosition(10, 10);
    Vec2 w = layer->convertToWorldSpace({0, 0});
    EXPECT_NEAR(w.x, 10, 1e-4);
    EXPECT_NEAR(w.y, 10, 1e-4);
    // The corner is 50 from the centre on each axis; doubled to 100, that puts it at 60 - 100 =
    // -40.
    layer->setScale(2); // still about the centre (60, 60)
    w = layer->convertToWorldSpace({0, 0});
    EXPECT_NEAR(w.x, -40, 1e-4);
    EXPECT_NEAR(w.y, -40, 1e-4);
}

TEST_F(NodeTest, OpacityCascadesThroughParents)
{
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    a->setOpacity(128);
    b->setOpacity(128);
    // Each level multiplies and then divides with integer truncation: 255 becomes 128 under the
    // first parent, and 128 * 128 / 255 becomes 64 under the second.
    EXPECT_EQ(c->getDisplayedOpacity(), 255 * 128 / 255 * 128 / 255);
    // With cascading off, b passes nothing down, so a's opacity is cut off from c as well.
    b->setCascadeOpacityEnabled(false);
    EXPECT_EQ(c->getDisplayedOpacity(), 255);
}

TEST_F(NodeTest, EnterAndExitFollowTheRunningScene)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    // Being attached is not enough to run: the child enters only once its parent joins the running
    // scene, and leaves along with it.
    parent->addChild(child);
    EXPECT_FALSE(child->isRunning());
    scene->addChild(parent);
    EXPECT_TRUE(child->isRunning());
    parent->removeFromParentAndCleanup(false);
    EXPECT_FALSE(child->isRunning());
}

TEST_F(NodeTest, RemovingWithCleanupStopsActionsAndSchedulesButWithoutKeepsThem)
{
    // The references keep both nodes alive through the frames they spend outside the scene; the
    // checks below read them there.
    RefPtr<Node> kept = Node::create();
    RefPtr<Node> cleaned = Node::create();
    int keptCalls = 0, cleanedCalls = 0;
    for (auto [n, counter] : {std::pair{kept.get(), &keptCalls}, std::pair{cleaned.get(), &cleanedCalls}}) {
        scene->addChild(n);
        // A plain copy of the pointer, since C++17 lambdas cannot capture a structured binding.
        // Captured by value, it stays valid after the loop variable is gone.
        int* calls = counter;
        n->schedule([calls](float) { ++*calls; }, 0.f, "tick");
        // Ten seconds is far longer than the few frames run here, so the action cannot finish by
        // itself and blur the counts.
        n->runAction(MoveBy::create(10.f, {100, 0}));
    }
    frames(2);
    EXPECT_EQ(keptCalls, 2);
    kept->removeFromParentAndCleanup(false);
    cleaned->removeFromParentAndCleanup(true);
    // The kept action still counts as running although it makes no progress off the stage.
    EXPECT_EQ(kept->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(cleaned->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(cleaned->isScheduled("tick"));
    frames(3);
    // Off the stage neither runs; put back, the kept one goes on.
    EXPECT_EQ(keptCalls, 2);
    scene->addChild(kept.get());
    frames(1);
    EXPECT_EQ(keptCalls, 3);
    // Two calls from before the removal and none since: clean-up dropped the schedule, and this
    // node was not put back.
    EXPECT_EQ(cleanedCalls, 2);
}

TEST_F(NodeTest, ANodeDestroyedWithTimersAndActionsLeavesNothingBehind)
{
    // Compared with a starting count and not with zero, so timers that already exist do not
    // matter.
    size_t timersBefore = director->getScheduler()->getTimerCount();
    {
        Node* n = Node::create();
        scene->addChild(n);
        n->schedule([](float) {}, 0.1f, "t");
        n->runAction(MoveBy::create(1.f, {1, 1}));
        n->removeFromParentAndCleanup(false); // no clean-up: the node itself must tidy up
    }
    frames(2); // the pool drops the node; a dangling timer or action would fault here
    EXPECT_EQ(director->getScheduler()->getTimerCount(), timersBefore);
}

TEST_F(NodeTest, AChildCannotHaveTwoParents)
{
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(c);
    // The second addChild is refused and leaves the first parent in place; to move a node, remove
    // it from its old parent first.
    b->addChild(c);
    EXPECT_EQ(c->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0u);
}

namespace {

// Runs a hook on entering or leaving, and counts its entries.
class HookNode : public Node {
public:
    static HookNode* make()
    {
        auto* n = new HookNode();
        n->init();
        n->autorelease();
        return n;
    }
    void onEnter() override
    {
        // The base class goes first, so the node is already entered when the hook changes the
        // tree. Leaving is the mirror image: the hook runs before the base class takes the node
        // off.
        Node::onEnter();
        ++enters;
        if (enterHook) enterHook();
    }
    void onEnterTransitionDidFinish() override
    {
        Node::onEnterTransitionDidFinish();
        ++enterDones;
    }
    void onExit() override
    {
        if (exitHook) exitHook();
        Node::onExit();
    }
    int enters = 0, enterDones = 0;
    // Either may stay empty; the callers test first, because calling an empty std::function
    // throws.
    std::function<void()> enterHook, exitHook;
};

} // namespace

TEST_F(NodeTest, HooksThatChangeTheParentsChildrenEnterOnceAndRemoveTheRightNode)
{
    // Entering, a node puts a companion beside itself: the companion enters once.
    Node* parent = Node::create();
    HookNode* first = HookNode::make();
    HookNode* companion = HookNode::make();
    // Runs while the parent is still taking its children in. The companion must not be entered a
    // second time by that same pass. The parent check keeps a repeated entry from adding it again.
    first->enterHook = [&] {
        if (!companion->getParent()) parent->addChild(companion);
    };
    parent->addChild(first);
    scene->addChild(parent);
    EXPECT_EQ(first->enters, 1);
    EXPECT_EQ(companion->enters, 1);
    EXPECT_EQ(companion->enterDones, 1);

    // A scene that builds its content on entering: the content hears once that the
    // entrance is over, when the scene does.
    struct Building : public Scene {
        HookNode* content = nullptr;
        void onEnter() override
        {
            // Must come before addChild: the scene is then already running, so the content enters
            // at once, yet its "finished" call has to wait for the scene's own.
            Scene::onEnter();
            content = HookNode::make();
            addChild(content);
        }
    };
    auto* built = new Building();
    built->init();
    built->autorelease();
    RefPtr<Scene> holdBuilt = built;
    // Keeps the fixture's scene alive while another one replaces it; it is put back below through
    // the raw pointer.
    RefPtr<Scene> holdScene = scene;
    director->replaceScene(built);
    frames(1);
    ASSERT_NE(built->content, nullptr);
    EXPECT_EQ(built->content->enters, 1);
    EXPECT_EQ(built->content->enterDones, 1);
    director->replaceScene(scene);
    frames(1);

    // Leaving, a node takes an earlier sibling with it: both go, the rest stays.
    Node* before = Node::create();
    HookNode* leaving = HookNode::make();
    Node* after = Node::create();
    Node* box = Node::create();
    scene->addChild(box);
    box->addChild(before);
    box->addChild(leaving);
    box->addChild(after);
    // The children start as before, leaving, after, so the leaving node has index 1. Once the hook
    // removes the first, index 1 holds "after", and a position found before the hook would remove
    // the wrong node.
    leaving->exitHook = [&] { box->removeChild(before); };
    box->removeChild(leaving);
    ASSERT_EQ(box->getChildrenCount(), 1u);
    EXPECT_EQ(box->getChildren()[0], after);
    frames(2); // a stale child pointer would fault here under the sanitizer
}

namespace {

// Children found by their place in the sorted list: every mix of z-orders, re-orders and
// removals must still remove the right node and keep the drawing order.
TEST_F(NodeTest, RemovalsAmongMixedZOrdersKeepTheDrawingOrder)
{
    Node* parent = Node::create();
    // What the parent's child list should hold, kept in a plain vector. Arrival numbers are unique
    // and rising, so they settle ties between equal z.
    struct Model {
        Node* node;
        int z;
        int arrival;
    };
    std::vector<Model> model;
    int arrival = 0;
    uint32_t seed = 7;
    // Unsigned arithmetic wraps, and the fixed seed gives the same sequence on each run, so a
    // failure can be repeated. The shift drops the low bits, which vary least in such a generator.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    auto expectOrder = [&](const char* when) {
        std::vector<Model> sorted = model;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Model& a, const Model& b) { return a.z != b.z ? a.z < b.z : a.arrival < b.arrival; });
        std::vector<Node*> want;
        for (const Model& m : sorted) want.push_back(m.node);
        // ASSERT leaves only this lambda when it fails; the rounds after it still run.
        ASSERT_EQ(parent->getChildren(), want) << when;
    };
    for (int round = 0; round < 200; ++round) {
        // 0 and 1 add, 2 re-orders, 3 removes. An empty model forces an add, which also keeps the
        // modulo by its size below from dividing by zero.
        const uint32_t op = next() % 4;
        if (op < 2 || model.empty()) {
            Node* child = Node::create();
            // Seven levels, -3 to 3, so ties are frequent. The cast comes before the subtraction,
            // which would wrap if done unsigned.
            const int z = int(next() % 7) - 3;
            parent->addChild(child, z);
            model.push_back({child, z, arrival++});
        } else if (op == 2) {
            const size_t i = next() % model.size();
            const int z = int(next() % 7) - 3;
            parent->reorderChild(model[i].node, z);
            model[i].z = z;
            // Renewed even if z came out the same, matching reorderChild's move to the end of the
            // level.
            model[i].arrival = arrival++;
        } else {
            const size_t i = next() % model.size();
            Node* victim = model[i].node;
            parent->removeChild(victim);
            model.erase(model.begin() + long(i));
            EXPECT_EQ(victim->getParent(), nullptr);
        }
        // Reading only every third round lets several changes pile up between reads. The last
        // round, 199, is not among them, hence the check after the loop.
        if (round % 3 == 0) expectOrder("after a round");
    }
    expectOrder("at the end");
    parent->removeChild(Node::create()); // not a child: nothing happens
    EXPECT_EQ(parent->getChildrenCount(), model.size());
}

} // namespace
