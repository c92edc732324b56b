// Clipping nodes and render textures, checked by the pixels the software renderer draws.
#include "UiFixture.h"

#include "engine/platform/View.h"
#include "engine/scene/Layer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/RenderTexture.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The sample points and the expected coordinates in the tests are written for this size, and some
// cases lie close to the right edge, such as a stencil over x 80 to 88, so a smaller frame would
// cut them off.
constexpr int kW = 96, kH = 64;
const qe::Color4B kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255};

// The tolerance of 3 per channel absorbs the rounding of blending and of float colours: an alpha
// of 0.5 is 127.5 of 255 and may be stored as 127 or 128. Alpha is compared too, so a transparent
// black pixel does not pass for an opaque one.
bool near(qe::Color4B a, qe::Color4B b)
{
    constexpr int tol = 3;
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string str(qe::Color4B c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A 96 x 64 software frame, design size the same, over a blue backdrop.
class Masking : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        startBackend(qe::RenderMode::Software);
    }
    // The director lets go of its renderer before the backend is destroyed, and the base teardown,
    // which resets the director, comes last.
    void TearDown() override
    {
        qe::Director::getInstance()->setRenderer(nullptr);
        backend_.reset();
        UiFixture::TearDown();
    }
    // Replaces the backend and the running scene. SetUp calls it for software drawing, and a test
    // may call it again with another mode; scene_ then points to a new scene holding just the blue
    // backdrop, and nodes added to the earlier scene are not carried over.
    void startBackend(qe::RenderMode mode)
    {
        qe::Director::getInstance()->setRenderer(nullptr);
        backend_.reset();
        qe::BackendConfig c;
        c.render = mode;
        c.width = kW;
        c.height = kH;
        std::string error;
        backend_ = qe::Backend::create(c, error);
        ASSERT_TRUE(backend_) << error;
        auto* d = qe::Director::getInstance();
        d->setView(qe::View::createWithRect("t", qe::Rect(0, 0, kW, kH)));
        d->setDesignResolutionSize(kW, kH, qe::ResolutionPolicy::NoBorder);
        scene_ = runScene();
        // The low z-order keeps the backdrop under nodes that tests add later with the default
        // order.
        scene_->addChild(qe::LayerColor::create(kBlue, kW, kH), -10);
    }
    // Steps one frame first, so that changes made to the scene since the last frame are in the
    // pixels read back. The check is an EXPECT because a fatal assertion cannot be used in a
    // function that returns a value.
    qe::Image frame()
    {
        step(1);
        qe::Image img;
        EXPECT_TRUE(qe::Director::getInstance()->getRenderer()->readPixels(img));
        return img;
    }
    // The pixel at design point (x, y), y up.
    static qe::Color4B at(const qe::Image& img, int x, int y) { return img.pixel(x, kH - 1 - y); }
    // Each point (design units, y up) shows about `colour`.
    template <class Points>
    static void expectColours(const qe::Image& img, const Points& points, qe::Color4B colour)
    {
        // Works for the fixed arrays and the vectors of the case tables alike; an empty list
        // checks nothing, which a case uses when no red may be expected.
        for (qe::Vec2 p : points) EXPECT_PRED2(near, at(img, int(p.x), int(p.y)), colour) << p.x << "," << p.y;
    }

    // The corners are in the node's own space. The node stays at its origin, so for a stencil they
    // are also coordinates in the clipping node's space.
    static qe::DrawNode* rect(float x0, float y0, float x1, float y1, qe::Color4F color = {1, 1, 1, 1})
    {
        qe::DrawNode* d = qe::DrawNode::create();
        d->drawSolidRect({x0, y0}, {x1, y1}, color);
        return d;
    }

    std::unique_ptr<qe::Backend> backend_;
    // A plain pointer to the scene that startBackend ran last.
    qe::Scene* scene_ = nullptr;
};

TEST_F(Masking, ClippingShowsChildrenOnlyWhereTheStencilCoversOrOnlyWhereNotWhenInverted)
{
    // The stencil spans x 20 to 50 and y 10 to 40. The covered points sit one unit inside two
    // opposite corners, so a stencil that is slightly too small or shifted fails. Moved by (30,
    // 10) it spans x 50 to 80 and y 20 to 50, and (21, 11), covered before, must now be blue.
    struct Case {
        const char* name;
        bool inverted;
        qe::Vec2 nodeAt;
        // Points (design) expected red (the child) and blue (what lay under it).
        qe::Vec2 red[2], blue[2];
    } cases[] = {
        {"inside", false, {0, 0}, {{21, 11}, {49, 39}}, {{18, 20}, {60, 50}}},
        {"inverted", true, {0, 0}, {{18, 20}, {60, 50}}, {{21, 11}, {49, 39}}},
        // The stencil lives in the clipping node's space and moves with it.
        {"moved", false, {30, 10}, {{51, 21}, {79, 49}}, {{21, 11}, {49, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qe::ClippingNode* clip = qe::ClippingNode::create(rect(20, 10, 50, 40));
        ASSERT_NE(clip, nullptr);
        clip->setInverted(c.inverted);
        clip->setPosition(c.nodeAt);
        // The child covers the whole screen wherever the clipping node stands.
        qe::LayerColor* child = qe::LayerColor::create(kRed, 3 * kW, 3 * kH);
        // Cancels the clipping node's own offset and adds a margin of one screen. For the moved
        // case the child stands at (-126, -74) in the node, which is (-96, -64) on screen, and at
        // 288 x 192 it reaches to (192, 128).
        child->setPosition(-c.nodeAt.x - kW, -c.nodeAt.y - kH);
        clip->addChild(child);
        scene_->addChild(clip);
        const qe::Image img = frame();
        expectColours(img, c.red, kRed);
        expectColours(img, c.blue, kBlue);
        // The next case has to start from the bare backdrop, or this child would still show.
        clip->removeFromParent();
    }
}

// Only the pixels a small stencil and the children reach are worked on; what lies
// beyond them must look as if the frame had been composed whole.
TEST_F(Masking, ASmallStencilFarFromTheOriginClipsOnlyWhereItAndTheChildrenReach)
{
    struct Case {
        const char* name;
        bool inverted;
        float designScale; // design units per output pixel
        qe::Rect stencil, child;
        std::vector<qe::Vec2> red, blue; // output pixels, y up
    } cases[] = {
        {"inside",
         false,
         1.f,
         {80, 48, 8, 8},
         {0, 0, kW, kH},
         {{81, 49}, {86, 54}},
         {{78, 50}, {89, 50}, {84, 46}, {84, 57}, {10, 10}}},
        {"inverted over the whole screen",
         true,
         1.f,
         {80, 48, 8, 8},
         {0, 0, kW, kH},
         {{78, 50}, {89, 50}, {10, 10}, {84, 46}},
         {{81, 49}, {86, 54}}},
        // Beyond the stencil the child shows only where it is; the rest stays untouched.
        {"inverted, a child partly over the stencil",
         true,
         1.f,
         {70, 45, 10, 10},
         {60, 40, 30, 20},
         {{65, 50}, {85, 50}, {75, 42}},
         {{75, 50}, {50, 50}, {75, 30}, {10, 10}}},
        {"inverted, a child away from the stencil",
         true,
         1.f,
         {80, 48, 8, 8},
         {5, 5, 10, 10},
         {{10, 10}},
         {{20, 10}, {84, 52}, {50, 30}}},
        {"inside, a child away from the stencil", false, 1.f, {80, 48, 8, 8}, {5, 5, 10, 10}, {}, {{10, 10}, {84, 52}}},
        // Design of half the output: one design unit is two pixels.
        {"inside, scaled view",
         false,
         0.5f,
         {40, 24, 4, 4},
         {0, 0, kW / 2, kH / 2},
         {{81, 49}, {86, 54}},
         {{78, 50}, {89, 50}, {84, 46}, {84, 57}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = qe::Director::getInstance();
        // Set for each case, since the size stays in force until changed. With scale 0.5 the
        // design is 48 x 32 on a 96 x 64 output, so the stencil at 40 to 44 by 24 to 28 covers
        // output pixels 80 to 88 by 48 to 56. That is the area of the first case, and the same
        // points apply.
        d->setDesignResolutionSize(kW * c.designScale, kH * c.designScale, qe::ResolutionPolicy::NoBorder);
        qe::ClippingNode* clip =
            qe::ClippingNode::create(rect(c.stencil.minX(), c.stencil.minY(), c.stencil.maxX(), c.stencil.maxY()));
        clip->setInverted(c.inverted);
        qe::LayerColor* child = qe::LayerColor::create(kRed, c.child.size.width, c.child.size.height);
        child->setPosition(c.child.origin);
        clip->addChild(child);
        scene_->addChild(clip);
        const qe::Image img = frame();
        expectColours(img, c.red, kRed);
        // Blue is also expected where the child does not reach. With the child at x 60 to 90 and y
        // 40 to 60 and the inverted stencil at x 70 to 80 and y 45 to 55, (75, 50) is cut out by
        // the stencil while (50, 50) lies outside the child.
        expectColours(img, c.blue, kBlue);
        clip->removeFromParent();
    }
}

TEST_F(Masking, NestedClipsShowWhereBothStencilsCover)
{
    // The outer stencil spans 10 to 50 both ways, the inner one x 30 to 70 and y 30 to 60, so they
    // share the square from 30 to 50. Inverting the inner clip moves the red from that square to
    // the rest of the outer one.
    for (bool innerInverted : {false, true}) {
        SCOPED_TRACE(innerInverted ? "inner inverted" : "both inside");
        qe::ClippingNode* outer = qe::ClippingNode::create(rect(10, 10, 50, 50));
        qe::ClippingNode* inner = qe::ClippingNode::create(rect(30, 30, 70, 60));
        inner->setInverted(innerInverted);
        inner->addChild(qe::LayerColor::create(kRed, kW, kH));
        outer->addChild(inner);
        scene_->addChild(outer);
        const qe::Image img = frame();
        // In both; in the outer only; in the inner only; in neither.
        EXPECT_PRED2(near, at(img, 40, 40), innerInverted ? kBlue : kRed);
        EXPECT_PRED2(near, at(img, 20, 20), innerInverted ? kRed : kBlue);
        EXPECT_PRED2(near, at(img, 60, 55), kBlue);
        // The inverted inner clip alone would let the child show here; the outer clip must still
        // hold it back.
        EXPECT_PRED2(near, at(img, 80, 5), kBlue);
        outer->removeFromParent();
    }
}

TEST_F(Masking, ClippedChildrenBlendWithWhatLiesUnderThem)
{
    qe::ClippingNode* clip = qe::ClippingNode::create(rect(0, 0, 48, 64));
    clip->addChild(qe::LayerColor::create({255, 0, 0, 128}, kW, kH));
    scene_->addChild(clip);
    const qe::Image img = frame();
    // Red of alpha 128 over opaque blue gives red 255 * 128 / 255 = 128 and blue 255 * 127 / 255 =
    // 127. Clipped drawing must blend with the backdrop and not with an empty buffer.
    EXPECT_PRED2(near, at(img, 10, 30), (qe::Color4B{128, 0, 127, 255})) << str(at(img, 10, 30));
    EXPECT_PRED2(near, at(img, 70, 30), kBlue) << str(at(img, 70, 30));
}

TEST_F(Masking, TheAlphaThresholdDecidesWhichStencilPixelsCount)
{
    // Stencil picture: the left half faint (alpha 64), the right half strong (200).
    qe::Image pic;
    pic.allocate(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) pic.setPixel(x, y, {255, 255, 255, uint8_t(x < 20 ? 64 : 200)});
    struct Case {
        // The faint half has an alpha of 64/255, about 0.25, and the strong half 200/255, about
        // 0.78. So 0.1 lets both count, 0.5 just the strong half and 0.9 neither. A threshold of 1
        // is a case of its own: both halves count although neither alpha is above it.
        float threshold;
        bool inverted;
        bool faintShows, strongShows;
    } cases[] = {
        {1.f, false, true, true},   // any coverage
        {0.5f, false, false, true}, // 64/255 is not above one half
        {0.1f, false, true, true},  {0.9f, false, false, false}, {0.5f, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << (c.inverted ? " inverted" : ""));
        qe::Sprite* stencil = qe::Sprite::createWithTexture(qe::Texture2D::createWithImage(pic));
        stencil->setPosition(40, 30); // covers x 20..60, y 20..40
        qe::ClippingNode* clip = qe::ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->setInverted(c.inverted);
        clip->addChild(qe::LayerColor::create(kRed, kW, kH));
        scene_->addChild(clip);
        const qe::Image img = frame();
        // x 30 lies in the faint half, which spans 20 to 40, and x 50 in the strong half, which
        // spans 40 to 60.
        EXPECT_PRED2(near, at(img, 30, 30), c.faintShows ? kRed : kBlue) << str(at(img, 30, 30));
        EXPECT_PRED2(near, at(img, 50, 30), c.strongShows ? kRed : kBlue) << str(at(img, 50, 30));
        // Outside the stencil picture there is no coverage at any threshold, so the child shows
        // here just when inverted.
        EXPECT_PRED2(near, at(img, 80, 30), c.inverted ? kRed : kBlue) << str(at(img, 80, 30));
        clip->removeFromParent();
    }
}

TEST_F(Masking, WithoutAStencilNothingIsCoveredAndTheNoneBackendDrawsNothing)
{
    // A clipping node without a stencil covers nothing: the child is hidden altogether, and
    // inverting the node shows it everywhere.
    qe::ClippingNode* clip = qe::ClippingNode::create();
    clip->addChild(qe::LayerColor::create(kRed, kW, kH));
    scene_->addChild(clip);
    EXPECT_PRED2(near, at(frame(), 40, 30), kBlue);
    clip->setInverted(true);
    EXPECT_PRED2(near, at(frame(), 40, 30), kRed);

    startBackend(qe::RenderMode::None);
    qe::ClippingNode* idle = qe::ClippingNode::create(rect(0, 0, 10, 10));
    idle->addChild(qe::LayerColor::create(kRed, kW, kH));
    // Takes the backdrop out as well, so that the clipping node is all there is to draw. It is
    // added after this call, or it would be removed too.
    scene_->removeAllChildren();
    scene_->addChild(idle);
    step(1);
    EXPECT_EQ(qe::Director::getInstance()->getRenderer()->getDrawCallCount(), 0u);
}

TEST_F(Masking, ARenderTextureClearsAndTakesDrawnNodes)
{
    qe::RenderTexture* rt = qe::RenderTexture::create(32, 16);
    ASSERT_NE(rt, nullptr);
    // Clearing stores the colour as given, without multiplying it by alpha: green stays 255 while
    // alpha becomes about 128. Both corners are read to show that the whole picture was filled.
    rt->clear(0.f, 1.f, 0.f, 0.5f);
    EXPECT_PRED2(near, rt->getImage().pixel(0, 0), (qe::Color4B{0, 255, 0, 128}));
    EXPECT_PRED2(near, rt->getImage().pixel(31, 15), (qe::Color4B{0, 255, 0, 128}));

    rt->clear(0.f, 0.f, 0.f, 0.f);
    // The node never joins a scene, so the reference held here keeps it alive while it is drawn.
    qe::RefPtr<qe::LayerColor> red = qe::LayerColor::create(kRed, 8, 4);
    red->setPosition(2, 3); // texels x 2..9, y 3..6 from the bottom
    ASSERT_TRUE(rt->draw(red.get()));
    const qe::Image& img = rt->getImage();
    // The picture is 16 rows high, so 4 from the bottom is row 11. The next two points lie to the
    // right of the rectangle and above it, and must keep the cleared alpha of 0.
    EXPECT_PRED2(near, img.pixel(5, 15 - 4), kRed);
    EXPECT_EQ(img.pixel(12, 15 - 4).a, 0);
    EXPECT_EQ(img.pixel(5, 15 - 8).a, 0);

    // Half-transparent paint over opaque paint: ordinary blending.
    rt->clear(0.f, 0.f, 1.f, 1.f);
    qe::RefPtr<qe::LayerColor> glaze = qe::LayerColor::create({255, 0, 0, 128}, 32, 16);
    ASSERT_TRUE(rt->draw(glaze.get()));
    EXPECT_PRED2(near, rt->getImage().pixel(16, 8), (qe::Color4B{128, 0, 127, 255}))
        << str(rt->getImage().pixel(16, 8));
}

TEST_F(Masking, ZeroOneMinusSourceAlphaPunchesAHoleIntoADarkLayerThatShowsOnScreen)
{
    qe::RenderTexture* rt = qe::RenderTexture::create(kW, kH);
    ASSERT_NE(rt, nullptr);
    rt->clear(0.f, 0.f, 0.f, 170.f / 255.f);
    qe::RefPtr<qe::DrawNode> hole = qe::DrawNode::create();
    hole->drawSolidRect({20, 10}, {50, 40}, {1, 1, 1, 1});
    hole->drawSolidRect({60, 10}, {80, 40}, {1, 1, 1, 0.5f}); // a half-strength cut
    // The source adds nothing, and what is there is multiplied by one minus the source alpha. A
    // fully opaque shape takes alpha 170 to 0, one of alpha 0.5 takes it to 85, and untouched
    // pixels keep 170.
    const qe::BlendFunc cut{qe::blend::kZero, qe::blend::kOneMinusSrcAlpha};
    ASSERT_TRUE(rt->draw(hole.get(), cut));
    const qe::Image& img = rt->getImage();
    EXPECT_EQ(img.pixel(30, kH - 1 - 20).a, 0);
    EXPECT_NEAR(img.pixel(70, kH - 1 - 20).a, 85, 2);
    EXPECT_NEAR(img.pixel(5, kH - 1 - 5).a, 170, 1);

    // On screen over blue: clear blue in the hole, darkened blue around it.
    rt->setPosition(kW / 2.f, kH / 2.f);
    // Centred on the screen at full size, the texture matches it point for point, so the holes
    // appear at the coordinates they were drawn at.
    scene_->addChild(rt);
    const qe::Image shot = frame();
    EXPECT_PRED2(near, at(shot, 30, 20), kBlue) << str(at(shot, 30, 20));
    // Black of alpha 170 leaves 255 - 170 = 85 of the blue; in the half-strength cut alpha 85
    // leaves 170.
    EXPECT_PRED2(near, at(shot, 5, 5), (qe::Color4B{0, 0, 85, 255})) << str(at(shot, 5, 5));
    EXPECT_PRED2(near, at(shot, 70, 20), (qe::Color4B{0, 0, 170, 255})) << str(at(shot, 70, 20));
}

TEST_F(Masking, ARenderTextureSavesAPngAndNamesTheFileWhenItCannot)
{
    qe::RenderTexture* rt = qe::RenderTexture::create(8, 8);
    rt->clear(1.f, 0.5f, 0.f, 1.f);
    const std::string path = (dir_ / "rt.png").string();
    std::string error;
    ASSERT_TRUE(rt->saveToFile(path, error)) << error;
    qe::Image back;
    // Decodes the file itself, so the check is on what was written to disk.
    ASSERT_TRUE(qe::TextureCache::decodeFile(path, back, error)) << error;
    EXPECT_PRED2(near, back.pixel(3, 3), (qe::Color4B{255, 128, 0, 255}));

    // The folders do not exist, so saving has to fail, and the message has to carry the full path
    // asked for.
    const std::string bad = (dir_ / "no" / "such" / "folder" / "rt.png").string();
    EXPECT_FALSE(rt->saveToFile(bad, error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
}

TEST_F(Masking, ARenderTextureKeepsItsPictureWhenTheRendererDrawsNothing)
{
    startBackend(qe::RenderMode::None);
    qe::RenderTexture* rt = qe::RenderTexture::create(8, 8);
    rt->clear(0.f, 0.f, 0.f, 1.f);
    qe::RefPtr<qe::LayerColor> red = qe::LayerColor::create(kRed, 8, 8);
    // Without a drawing renderer the draw call reports failure and leaves the cleared opaque black
    // as it was, while clearing still works.
    EXPECT_FALSE(rt->draw(red.get()));
    EXPECT_PRED2(near, rt->getImage().pixel(4, 4), (qe::Color4B{0, 0, 0, 255}));
}

} // namespace
