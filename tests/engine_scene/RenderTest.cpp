/*
 * Renders small scenes into a software image and checks single pixels, so geometry, colour,
 * clipping and opacity are tested through to the final output. A test builds its tree under the
 * fixture's scene, runs one frame, reads the image back and samples points given in design
 * coordinates. Samples sit a little inside or outside the expected edges, and colours are compared
 * with a small tolerance. Other tests cover screenshots, rendering into a texture, label redraws
 * and the log messages for images that fail to load.
 */
#include "SceneFixture.h"

#include "engine/backend/Backend.h"
#include "engine/base/Log.h"
#include "engine/platform/View.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Sprite.h"
#include "engine/render/TextureCache.h"
#include "support/SoftwareStage.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace qe;

namespace {

// 20 x 10: the left half green, the right half blue.
Texture2D* halves()
{
    // Two colours make a turn or a flip visible, which a plain texture would hide.
    Image img;
    img.allocate(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) img.setPixel(x, y, x < 10 ? Color4B{0, 255, 0, 255} : Color4B{0, 0, 255, 255});
    return Texture2D::createWithImage(img);
}

bool nearTol(Color4B a, Color4B b, int tol)
{
    // Alpha counts like the colour channels, and a difference of exactly tol still passes.
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

// The two-argument form EXPECT_PRED2 needs; a tolerance of 2 absorbs rounding in blending.
bool near(Color4B a, Color4B b) { return nearTol(a, b, 2); }

std::string str(Color4B c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

} // namespace

// A 96 x 64 software image with the design resolution at the same size; pixel rows
// run from the top, design y from the bottom.
class RenderTest : public SceneFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, so the director and scene exist and the first frame has run
        // before the stage opens.
        SceneFixture::SetUp();
        std::string error;
        backend = OpenSoftwareStage(96, 64, error);
        ASSERT_TRUE(backend) << error;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the backend is released only after the environment has shut down.
        SceneFixture::TearDown();
        backend.reset();
    }
    Image draw()
    {
        // Each call advances the scene by one frame, so what a test changed beforehand shows in
        // the returned image.
        director->mainLoop(kDt);
        Image img;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(director->getRenderer()->readPixels(img));
        return img;
    }
    // The pixel at design point (x, y).
    static Color4B at(const Image& img, float x, float y) { return img.pixel(int(x), int(64 - y - 1)); }

    std::unique_ptr<Backend> backend;
};

TEST_F(RenderTest, AColourLayerFillsItsQuarterAndNothingElse)
{
    // Covers x 0..48 and y 0..32 from the lower-left corner; the samples lie just to either side
    // of the right and top edges.
    scene->addChild(LayerColor::create({255, 0, 0, 255}, 48, 32));
    const Image img = draw();
    ASSERT_EQ(img.width, 96);
    ASSERT_EQ(img.height, 64);
    EXPECT_PRED2(near, at(img, 1, 1), (Color4B{255, 0, 0, 255}));
    EXPECT_PRED2(near, at(img, 47, 31), (Color4B{255, 0, 0, 255}));
    EXPECT_PRED2(near, at(img, 49, 1), (Color4B{0, 0, 0, 255})) << str(at(img, 49, 1));
    EXPECT_PRED2(near, at(img, 1, 33), (Color4B{0, 0, 0, 255})) << str(at(img, 1, 33));
}

TEST_F(RenderTest, OpacityCascadesIntoWhatIsDrawn)
{
    Node* group = Node::create();
    group->setOpacity(128);
    group->addChild(LayerColor::create({255, 255, 255, 255}, 96, 64));
    scene->addChild(group);
    const Image img = draw();
    // White at 128/255 over black gives about 128, while the frame's alpha stays full. The
    // tolerance is wider because both opacity and blending round.
    EXPECT_PRED3(nearTol, at(img, 10, 10), (Color4B{128, 128, 128, 255}), 3) << str(at(img, 10, 10));
}

TEST_F(RenderTest, ARotatedSpriteTurnsClockwiseAboutItsAnchor)
{
    // At 20 x 10 centred on (70,32) it covers x 60..80, y 27..37. The quarter turn makes that x
    // 65..75, y 22..42.
    Sprite* s = Sprite::createWithTexture(halves());
    ASSERT_TRUE(s);
    s->setPosition(70, 32);
    scene->addChild(s);
    Image img = draw();
    EXPECT_PRED2(near, at(img, 65, 32), (Color4B{0, 255, 0, 255})) << str(at(img, 65, 32));
    EXPECT_PRED2(near, at(img, 75, 32), (Color4B{0, 0, 255, 255})) << str(at(img, 75, 32));
    s->setRotation(90); // left half (green) goes up, right half (blue) down
    img = draw();
    EXPECT_PRED2(near, at(img, 70, 38), (Color4B{0, 255, 0, 255})) << str(at(img, 70, 38));
    EXPECT_PRED2(near, at(img, 70, 25), (Color4B{0, 0, 255, 255})) << str(at(img, 70, 25));
    // Unturned it would have covered x 60..80 at y 32.
    EXPECT_PRED2(near, at(img, 62, 32), (Color4B{0, 0, 0, 255})) << str(at(img, 62, 32));

    // Flipped, the halves change places; scaled by 2 about the centre it reaches further.
    s->setFlippedX(true);
    s->setScale(2);
    img = draw();
    EXPECT_PRED2(near, at(img, 70, 50), (Color4B{0, 0, 255, 255})) << str(at(img, 70, 50));
    EXPECT_PRED2(near, at(img, 70, 14), (Color4B{0, 255, 0, 255})) << str(at(img, 70, 14));
}

TEST_F(RenderTest, ChildrenFollowTheirParentsTransform)
{
    Node* parent = Node::create();
    parent->setPosition(10, 10);
    parent->setScale(2);
    scene->addChild(parent);
    LayerColor* c = LayerColor::create({255, 255, 0, 255}, 5, 5);
    c->setPosition(10, 0); // 30..40 x 10..20 on screen
    parent->addChild(c);
    const Image img = draw();
    // With the parent's offset but not its scale, the square would sit at x 20..25, so this point
    // fails unless both apply.
    EXPECT_PRED2(near, at(img, 35, 15), (Color4B{255, 255, 0, 255})) << str(at(img, 35, 15));
    EXPECT_PRED2(near, at(img, 27, 15), (Color4B{0, 0, 0, 255})) << str(at(img, 27, 15));
    EXPECT_PRED2(near, at(img, 35, 22), (Color4B{0, 0, 0, 255})) << str(at(img, 35, 22));
}

TEST_F(RenderTest, AScreenshotIsAPngOfTheFrame)
{
    scene->addChild(LayerColor::create({255, 0, 0, 255}, 48, 32));
    // There must be a frame before one can be saved; the returned image isn't needed.
    draw();
    // A writable array and not a pointer to a literal, since mkdtemp fills in the X's in place.
    char tmpl[] = "/tmp/qe_shot_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string path = std::string(tmpl) + "/shot.png";
    std::string error;
    ASSERT_TRUE(director->getRenderer()->saveScreenshot(path, error)) << error;
    Image back;
    ASSERT_TRUE(TextureCache::decodeFile(path, back, error)) << error;
    EXPECT_EQ(back.width, 96);
    // Read straight from the file, so rows count from the top: row 62 is design y 1, inside the
    // red layer.
    EXPECT_PRED2(near, back.pixel(1, 62), (Color4B{255, 0, 0, 255}));
    EXPECT_PRED2(near, back.pixel(60, 10), (Color4B{0, 0, 0, 255}));
    // The directory doesn't exist, so saving has to fail and name the path in the error.
    EXPECT_FALSE(director->getRenderer()->saveScreenshot(std::string(tmpl) + "/missing/dir/x.png", error));
    EXPECT_NE(error.find("missing/dir"), std::string::npos);
    std::filesystem::remove_all(tmpl);
}

TEST_F(RenderTest, ClipRectanglesNest)
{
    struct Clipped : public Node {
        void visit(Renderer* r, const AffineTransform& t, uint8_t o, Color3B c) override
        {
            r->pushClip(Rect(0, 0, 30, 64));
            r->pushClip(Rect(10, 0, 60, 20)); // together: x 10..30, y 0..20
            // The subtree is drawn between pushes and pops; a missing pop would leave the clip on
            // whatever draws next.
            Node::visit(r, t, o, c);
            r->popClip();
            r->popClip();
        }
    };
    auto* clip = new Clipped();
    clip->autorelease();
    clip->addChild(LayerColor::create({255, 255, 255, 255}, 96, 64));
    scene->addChild(clip);
    const Image img = draw();
    EXPECT_PRED2(near, at(img, 20, 10), (Color4B{255, 255, 255, 255}));
    // Each dark sample lies in only one of the two rectangles: x 5 and y 30 in the first, x 35 in
    // the second.
    EXPECT_PRED2(near, at(img, 5, 10), (Color4B{0, 0, 0, 255}));
    EXPECT_PRED2(near, at(img, 35, 10), (Color4B{0, 0, 0, 255}));
    EXPECT_PRED2(near, at(img, 20, 30), (Color4B{0, 0, 0, 255}));
}

TEST_F(RenderTest, ASubtreeRendersIntoATexture)
{
    Image blank;
    blank.allocate(16, 16);
    RefPtr<Texture2D> target = Texture2D::createWithImage(blank);
    RefPtr<LayerColor> red = LayerColor::create({255, 0, 0, 255}, 8, 8);
    Renderer* r = director->getRenderer();
    // The layer belongs to no scene; it is visited by hand with an identity transform, full
    // opacity and white, which leave its place and colour unchanged.
    ASSERT_TRUE(r->renderToTexture(target.get(), {0, 0, 0, 0},
                                   [&] { red->visit(r, AffineTransform::identity(), 255, Color3B::white()); }));
    // The lower-left 8 x 8 is red; the image's rows start at the top.
    EXPECT_PRED2(near, target->getImage().pixel(2, 13), (Color4B{255, 0, 0, 255}));
    // Outside the layer the transparent clear colour must survive.
    EXPECT_EQ(target->getImage().pixel(12, 2).a, 0);
}

TEST_F(RenderTest, LabelsDrawTextAndRedrawOnlyWhenTheTextChanges)
{
    Label* l = Label::createWithSystemFont("Quorel", "Arial", 20);
    ASSERT_TRUE(l);
    EXPECT_GT(l->getContentSize().width, 20.f);
    EXPECT_GT(l->getContentSize().height, 10.f);
    scene->addChild(l);
    l->setPosition(48, 32);
    draw();
    draw();
    // The second frame reuses the rendered text. Setting an equal string below must not cause
    // another render either.
    EXPECT_EQ(l->getRenderCount(), 1u);
    l->setString("Quorel");
    draw();
    EXPECT_EQ(l->getRenderCount(), 1u);
    const float w = l->getContentSize().width;
    l->setString("Quorel Quorel");
    const Image img = draw();
    EXPECT_EQ(l->getRenderCount(), 2u);
    // Two words and a space should be about twice as wide; 1.5 leaves room for font metrics.
    EXPECT_GT(l->getContentSize().width, w * 1.5f);
    // Some white text pixels around the centre.
    int lit = 0;
    // Counts bright pixels in a band 16 rows high around the label's centre, without relying on
    // exact glyph shapes.
    for (int x = 0; x < 96; ++x)
        for (int y = 24; y < 40; ++y) lit += at(img, float(x), float(y)).r > 128 ? 1 : 0;
    EXPECT_GT(lit, 20);
    EXPECT_NE(Label::resolveFontPath("Arial").find("DejaVuSans"), std::string::npos);
    EXPECT_NE(Label::resolveFontPath("Helvetica-Bold").find("Bold"), std::string::npos);
}

TEST_F(RenderTest, AMissingOrBrokenImageGivesNoSpriteAndSaysWhich)
{
    std::vector<std::string> logs;
    // The sink refers to the local vector, so it is taken off again below, before the messages are
    // examined.
    setLogSink([&](const std::string& m) { logs.push_back(m); });
    EXPECT_EQ(Sprite::create("no/such/file.png"), nullptr);
    char tmpl[] = "/tmp/qe_bad_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string bad = std::string(tmpl) + "/bad.png";
    // The file exists and has the right extension, so it is the decoding that fails here, not the
    // opening as above.
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("not a png", f);
    std::fclose(f);
    EXPECT_EQ(Sprite::create(bad), nullptr);
    setLogSink(nullptr);
    // Exactly one message per failure, checked before the vector is indexed.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find("no/such/file.png"), std::string::npos);
    EXPECT_NE(logs[1].find(bad), std::string::npos);
    std::filesystem::remove_all(tmpl);
}
