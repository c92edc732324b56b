/*
 * Checks how a ParallaxNode places its children as the layer that holds it moves. A child is added
 * with a ratio and an offset, the layer is shifted, and the child's world position is compared
 * with offset plus shift times ratio. The placing is set off in two ways, by calling
 * updatePositions() directly and by visiting the scene with a renderer that draws nothing. The
 * later checks cover children added in mid-scroll, children added without a ratio, and removal.
 */
#include "SceneFixture.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ParallaxNode.h"

using namespace qe;

namespace {

// Gives Node::visit the renderer it needs while every drawing call does nothing, so positions can
// be tested without a backend. The two calls that return a result report failure.
class NullDrawRenderer : public Renderer {
public:
    const char* getName() const override { return "none"; }
    void beginFrame(Color4B) override {}
    void endFrame() override {}
    void drawTriangles(Texture2D*, const Vertex*, size_t, const int*, size_t, BlendFunc) override {}
    bool renderToTexture(Texture2D*, Color4B, const std::function<void()>&) override { return false; }
    bool readPixels(Image&) override { return false; }

protected:
    void applyClip(bool, int, int, int, int) override {}
};

// Where a child shows on screen: its world position.
Vec2 OnScreen(const Node* n) { return n->getParent()->convertToWorldSpace(n->getPosition()); }

} // namespace

using ParallaxNodeTest = SceneFixture;

TEST_F(ParallaxNodeTest, EachChildMovesOnScreenByItsRatioOfTheParentsMove)
{
    Layer* level = Layer::create();
    scene->addChild(level);
    ParallaxNode* parallax = ParallaxNode::create();
    level->addChild(parallax, -6);
    struct Case {
        Vec2 ratio, offset;
    } cases[] = {{{0.2f, 1.f}, {0.f, 0.f}},
                 {{0.5f, 0.25f}, {30.f, -10.f}},
                 {{1.f, 1.f}, {0.f, 0.f}},
                 {{0.f, 0.f}, {100.f, 50.f}}};
    std::vector<Node*> children;
    for (const auto& c : cases) {
        Node* n = Node::create();
        // The index serves as the z order, so children and cases share the same numbering.
        parallax->addChild(n, int(children.size()), c.ratio, c.offset);
        children.push_back(n);
    }
    std::vector<Vec2> start;
    for (Node* n : children) start.push_back(OnScreen(n));
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_FLOAT_EQ(start[i].x, cases[i].offset.x) << "at rest a child stands at its offset";
        EXPECT_FLOAT_EQ(start[i].y, cases[i].offset.y);
    }

    level->setPosition(-400.f, -120.f);
    // No frame is drawn in this test, so the new layer position reaches the children only through
    // this call. For the second case x moves by -400 * 0.5 = -200 and y by -120 * 0.25 = -30.
    parallax->updatePositions();
    for (size_t i = 0; i < children.size(); ++i) {
        Vec2 moved = OnScreen(children[i]) - start[i];
        EXPECT_NEAR(moved.x, -400.f * cases[i].ratio.x, 1e-3f) << "child " << i;
        EXPECT_NEAR(moved.y, -120.f * cases[i].ratio.y, 1e-3f) << "child " << i;
    }
    Vec2 ratio, offset;
    ASSERT_TRUE(parallax->getRatio(children[1], ratio, offset));
    EXPECT_EQ(ratio, (Vec2{0.5f, 0.25f}));
    EXPECT_EQ(offset, (Vec2{30.f, -10.f}));
}

TEST_F(ParallaxNodeTest, DrawingPlacesTheChildrenAndLateChildrenJoinWhereTheyBelong)
{
    NullDrawRenderer renderer;
    Layer* level = Layer::create();
    scene->addChild(level);
    ParallaxNode* parallax = ParallaxNode::create();
    level->addChild(parallax);
    Node* far = Node::create();
    parallax->addChild(far, 0, Vec2{0.5f, 0.5f}, Vec2{});
    level->setPosition(-200.f, 0.f);
    scene->visit(&renderer, AffineTransform{}, 255, Color3B::white());
    EXPECT_FLOAT_EQ(OnScreen(far).x, -100.f);

    // Added while the parent is already scrolled: it shows as if it had been there all along.
    Node* late = Node::create();
    parallax->addChild(late, 1, Vec2{0.25f, 1.f}, Vec2{10.f, 0.f});
    // The layer stands at -200, so the child shows at 10 + 0.25 * -200 = -40 without another
    // visit.
    EXPECT_FLOAT_EQ(OnScreen(late).x, 10.f - 50.f);

    // A plain child scrolls with the node from where it stands.
    Node* plain = Node::create();
    plain->setPosition(70.f, 5.f);
    parallax->addChild(plain, 2);
    level->setPosition(-300.f, 0.f);
    scene->visit(&renderer, AffineTransform{}, 255, Color3B::white());
    EXPECT_FLOAT_EQ(OnScreen(plain).x, 70.f - 300.f);
    EXPECT_FLOAT_EQ(OnScreen(far).x, -150.f);

    // A removed child is forgotten: moving on leaves it where it was.
    parallax->removeChild(far);
    Vec2 ratio, offset;
    EXPECT_FALSE(parallax->getRatio(far, ratio, offset));
    // Of the three children, late and plain are left.
    EXPECT_EQ(parallax->getChildrenCount(), 2u);
    parallax->removeAllChildren();
    EXPECT_FALSE(parallax->getRatio(late, ratio, offset));
    level->setPosition(0.f, 0.f);
    parallax->updatePositions(); // nothing left to place, nothing to touch
}
