// What the software backend draws for sprites, text and batches, pixel by pixel.
#include "RenderFixture.h"

#include "engine/backend/SdlRenderer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <tuple>
#include <vector>

using namespace qe;

namespace {

// Where the frame shows texel (tx, ty) of an upright picture of w x h drawn by `node`
// (its content is that picture, y up): the pixel's centre mapped back into the node.
struct Oracle {
    AffineTransform toNode;
    int w = 0, h = 0, frameHeight = 0;
    bool flipX = false, flipY = false;

    // The texel under pixel (px, py), or false when the pixel is outside the picture;
    // `edge` is how close (in texels) the centre lands to the nearest block border.
    bool texel(int px, int py, int& tx, int& ty, float block, float& edge) const
    {
        const Vec2 local = toNode.apply({float(px) + 0.5f, float(frameHeight) - (float(py) + 0.5f)});
        if (local.x < 0.f || local.y < 0.f || local.x >= float(w) || local.y >= float(h)) return false;
        const float fx = flipX ? float(w) - local.x : local.x;
        const float fy = flipY ? local.y : float(h) - local.y; // from the top
        tx = std::clamp(int(fx), 0, w - 1);
        ty = std::clamp(int(fy), 0, h - 1);
        auto dist = [block](float t) {
            const float m = std::fmod(t, block);
            return std::min(m, block - m);
        };
        edge = std::min(dist(fx), dist(fy));
        return true;
    }
};

Oracle oracleFor(Sprite* s, int frameHeight)
{
    Oracle o;
    o.toNode = s->getNodeToWorldTransform().inverted();
    o.w = int(s->getContentSize().width);
    o.h = int(s->getContentSize().height);
    o.frameHeight = frameHeight;
    o.flipX = s->isFlippedX();
    o.flipY = s->isFlippedY();
    return o;
}

struct TurnCase {
    const char* name;
    float rotation;
    bool flipX, flipY;
};

class ExactTurns : public RenderFixture, public ::testing::WithParamInterface<std::tuple<TurnCase, bool>> {
protected:
    void SetUp() override
    {
        window = std::get<1>(GetParam());
        RenderFixture::SetUp();
    }
};

} // namespace

// Quarter turns and flips are exact: every pixel shows the texel the node puts there.
TEST_P(ExactTurns, EveryPixelShowsItsTexel)
{
    const TurnCase& c = std::get<0>(GetParam());
    Texture2D* tex = blockTexture(14, 8);
    Sprite* s = Sprite::createWithTexture(tex);
    ASSERT_TRUE(s);
    s->setPosition(30, 24);
    s->setRotation(c.rotation);
    s->setFlippedX(c.flipX);
    s->setFlippedY(c.flipY);
    scene->addChild(s);
    const Image img = draw();
    const Oracle o = oracleFor(s, height);
    int covered = 0, wrong = 0;
    std::string first;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            int tx, ty;
            float edge;
            const Color4B want =
                o.texel(px, py, tx, ty, 1.f, edge) ? tex->getImage().pixel(tx, ty) : Color4B{0, 0, 0, 255};
            covered += want.a == 255 && !(want == Color4B{0, 0, 0, 255});
            if (!closeTo(img.pixel(px, py), want, 1)) {
                if (wrong++ == 0)
                    first = "(" + std::to_string(px) + "," + std::to_string(py) + ") " + str(img.pixel(px, py)) +
                            " want " + str(want);
            }
        }
    EXPECT_EQ(covered, 14 * 8);
    EXPECT_EQ(wrong, 0) << "first: " << first;
    EXPECT_EQ(drawCalls(), 1u); // one copy
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactTurns,
    ::testing::Combine(::testing::Values(TurnCase{"upright", 0, false, false}, TurnCase{"flipX", 0, true, false},
                                         TurnCase{"flipY", 0, false, true}, TurnCase{"flipBoth", 0, true, true},
                                         TurnCase{"quarter", 90, false, false},
                                         TurnCase{"quarterFlipX", 90, true, false}, TurnCase{"half", 180, false, false},
                                         TurnCase{"threeQuarters", 270, false, false},
                                         TurnCase{"back", -90, false, true}, TurnCase{"halfFlipY", 180, false, true}),
                       ::testing::Bool()),
    [](const auto& tp) { return std::string(std::get<0>(tp.param).name) + "_" + backendName(std::get<1>(tp.param)); });

// An atlas frame packed turned a quarter comes out upright.
TEST_P(OnBothBackends, AFramePackedTurnedComesOutUpright)
{
    // Upright picture F of 6 x 4, stored turned clockwise at (2, 1) of a 12 x 10 texture.
    Image upright;
    upright.allocate(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) upright.setPixel(x, y, {uint8_t(40 * x + 20), uint8_t(60 * y + 10), 200, 255});
    Image packed;
    packed.allocate(12, 10, {255, 0, 255, 255});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) packed.setPixel(2 + (4 - 1 - y), 1 + x, upright.pixel(x, y));
    Sprite* s = Sprite::createWithTexture(Texture2D::createWithImage(packed), Rect(2, 1, 6, 4), true);
    ASSERT_TRUE(s);
    s->setPosition(20, 20);
    scene->addChild(s);
    const Image img = draw();
    const Oracle o = oracleFor(s, height);
    int wrong = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            int tx, ty;
            float edge;
            const Color4B want = o.texel(px, py, tx, ty, 1.f, edge) ? upright.pixel(tx, ty) : Color4B{0, 0, 0, 255};
            wrong += !closeTo(img.pixel(px, py), want, 1);
        }
    EXPECT_EQ(wrong, 0);
}

// Any other angle: every pixel well inside a block of texels shows that block.
TEST_P(OnBothBackends, ArbitraryTurnsShowTheRightTexels)
{
    ASSERT_TRUE(open(96, 96));
    for (float angle : {30.f, 45.f, 137.f, -12.5f}) {
        SCOPED_TRACE(angle);
        scene->removeAllChildren();
        Texture2D* tex = blockTexture(48, 32, 8);
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition(48.3f, 47.7f);
        s->setRotation(angle);
        s->setFlippedX(angle > 100.f);
        scene->addChild(s);
        const Image img = draw();
        const Oracle o = oracleFor(s, height);
        int checked = 0, wrong = 0;
        std::string firstWrong;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                int tx, ty;
                float edge;
                // Corners land on whole pixels and texels: allow a texel at block borders.
                if (!o.texel(px, py, tx, ty, 8.f, edge) || edge < 1.f) continue;
                ++checked;
                if (!closeTo(img.pixel(px, py), tex->getImage().pixel(tx, ty), 8) && wrong++ == 0)
                    firstWrong = std::to_string(px) + "," + std::to_string(py) + " texel " + std::to_string(tx) + "," +
                                 std::to_string(ty) + " edge " + std::to_string(edge) + " got " +
                                 str(img.pixel(px, py)) + " want " + str(tex->getImage().pixel(tx, ty));
            }
        EXPECT_GT(checked, 80);
        EXPECT_EQ(wrong, 0) << "of " << checked << ", first " << firstWrong;
    }
}

namespace {

struct ModCase {
    const char* name;
    float rotation;
    Color3B color;
    uint8_t opacity;
    uint8_t texelAlpha;
};

class Modulation : public RenderFixture, public ::testing::WithParamInterface<std::tuple<ModCase, bool>> {
protected:
    void SetUp() override
    {
        window = std::get<1>(GetParam());
        RenderFixture::SetUp();
    }
};

} // namespace

// Colour and opacity multiply the texel and blend over what lies below, on every path.
TEST_P(Modulation, MultipliesAndBlends)
{
    const ModCase& c = std::get<0>(GetParam());
    const Color4B texel{200, 100, 50, c.texelAlpha};
    const Color4B below{0, 0, 255, 255};
    scene->addChild(LayerColor::create(below, float(width), float(height)));
    Sprite* s = Sprite::createWithTexture(solidTexture(texel, 16, 12));
    s->setPosition(32, 24);
    s->setRotation(c.rotation);
    s->setColor(c.color);
    s->setOpacity(c.opacity);
    scene->addChild(s);
    const Image img = draw();
    const double a = texel.a / 255.0 * c.opacity / 255.0;
    auto mix = [&](int t, int mod, int under) { return int(std::lround(t * mod / 255.0 * a + under * (1.0 - a))); };
    const Color4B want{uint8_t(mix(texel.r, c.color.r, below.r)), uint8_t(mix(texel.g, c.color.g, below.g)),
                       uint8_t(mix(texel.b, c.color.b, below.b)), 255};
    EXPECT_PRED3(closeTo, img.pixel(32, 24), want, 3) << str(img.pixel(32, 24)) << " want " << str(want);
    EXPECT_PRED3(closeTo, img.pixel(2, 2), below, 0) << str(img.pixel(2, 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, Modulation,
                         ::testing::Combine(::testing::Values(ModCase{"copy", 0, {255, 128, 64}, 128, 255},
                                                              ModCase{"copyTexelAlpha", 0, {255, 255, 255}, 128, 128},
                                                              ModCase{"quarter", 90, {128, 255, 0}, 200, 255},
                                                              ModCase{"turned", 30, {255, 128, 64}, 128, 255},
                                                              ModCase{"turnedTexelAlpha", 30, {64, 255, 255}, 255, 100},
                                                              ModCase{"opaque", 0, {255, 255, 255}, 255, 255}),
                                            ::testing::Bool()),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" + backendName(std::get<1>(tp.param));
                         });

// A label on the frame is SDL_ttf's own rendering of the text, row for row.
TEST_P(OnBothBackends, TextMatchesTheFontLibrary)
{
    ASSERT_TRUE(open(320, 64));
    const std::string text = "highest quality, jig";
    const std::string fontPath = Label::resolveFontPath("Arial");
    Label* l = Label::createWithSystemFont(text, "Arial", 20);
    ASSERT_TRUE(l);
    l->setAnchorPoint({0, 0});
    l->setPosition(7, 9);
    scene->addChild(l);
    const Image img = draw();

    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), 20);
    ASSERT_TRUE(font) << TTF_GetError();
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    ASSERT_TRUE(raw);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    TTF_CloseFont(font);
    ASSERT_TRUE(s);
    // The label's top row on the frame.
    const int top = height - 9 - int(l->getContentSize().height);
    int wrongRows = 0, worst = 0, ink = 0;
    for (int y = 0; y < s->h; ++y) {
        bool rowWrong = false;
        for (int x = 0; x < s->w; ++x) {
            const uint8_t alpha = static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3];
            const Color4B got = img.pixel(7 + x, top + y);
            const int d = std::abs(int(got.r) - int(alpha));
            worst = std::max(worst, d);
            rowWrong = rowWrong || d > 2;
            ink += alpha > 128;
        }
        wrongRows += rowWrong;
    }
    SDL_FreeSurface(s);
    EXPECT_GT(ink, 100);
    EXPECT_EQ(wrongRows, 0) << "largest difference " << worst;
}

// Overlapping sprites of two textures at alternating z: each column shows the highest.
TEST_P(OnBothBackends, InterleavedTexturesKeepZOrder)
{
    Texture2D* red = solidTexture({255, 0, 0, 255}, 10, 10);
    Texture2D* green = solidTexture({0, 255, 0, 255}, 10, 10);
    // Added in a shuffled order; z decides.
    for (int i : {3, 0, 6, 1, 5, 2, 7, 4}) {
        Sprite* s = Sprite::createWithTexture(i % 2 ? green : red);
        s->setAnchorPoint({0, 0});
        s->setPosition(float(5 + 3 * i), 20);
        scene->addChild(s, i);
    }
    const Image img = draw();
    for (int x = 5; x < 15 + 3 * 7; ++x) {
        const int topmost = std::min(7, (x - 5) / 3);
        const Color4B want = topmost % 2 ? Color4B{0, 255, 0, 255} : Color4B{255, 0, 0, 255};
        EXPECT_PRED3(closeTo, img.pixel(x, height - 25), want, 0) << "column " << x;
    }
}

namespace {

// Draws one textured triangle (never a rectangle: it goes out as geometry).
class TriangleNode : public Node {
public:
    static TriangleNode* create(Texture2D* t, Vec2 a, Vec2 b, Vec2 c)
    {
        auto* n = new TriangleNode();
        n->init();
        n->texture_ = t;
        t->retain();
        n->v_[0] = {a, {0, 0}, {255, 255, 255, 255}};
        n->v_[1] = {b, {1, 0}, {255, 255, 255, 255}};
        n->v_[2] = {c, {0, 1}, {255, 255, 255, 255}};
        n->autorelease();
        return n;
    }
    ~TriangleNode() override { texture_->release(); }
    void draw(Renderer* r, const AffineTransform& world) override
    {
        Vertex w[3];
        for (int i = 0; i < 3; ++i) w[i] = {world.apply(v_[i].position), v_[i].texCoord, v_[i].color};
        static const int kIdx[3] = {0, 1, 2};
        r->drawTriangles(texture_, w, 3, kIdx, 3, BlendFunc::alphaNonPremultiplied());
    }

private:
    Texture2D* texture_ = nullptr;
    Vertex v_[3];
};

} // namespace

// Geometry of one texture in a row goes out as one call; a change of texture ends the
// batch, and the order of what was drawn stays.
TEST_P(OnBothBackends, GeometryBatchesKeepOrder)
{
    Texture2D* red = solidTexture({255, 0, 0, 255});
    Texture2D* green = solidTexture({0, 255, 0, 255});
    red->retain(); // past the first frames' autorelease
    for (int i = 0; i < 6; ++i)
        scene->addChild(
            TriangleNode::create(i % 2 ? green : red, {float(4 * i), 4}, {float(4 * i + 30), 4}, {float(4 * i), 40}),
            i);
    Image img = draw();
    EXPECT_EQ(drawCalls(), 6u);
    // Near the left leg of triangle i only triangles up to i reach; i is on top.
    for (int i = 0; i < 6; ++i) {
        const Color4B want = i % 2 ? Color4B{0, 255, 0, 255} : Color4B{255, 0, 0, 255};
        EXPECT_PRED3(closeTo, img.pixel(4 * i + 2, height - 8), want, 0) << "triangle " << i;
    }

    scene->removeAllChildren();
    for (int i = 0; i < 6; ++i)
        scene->addChild(TriangleNode::create(red, {float(4 * i), 4}, {float(4 * i + 30), 4}, {float(4 * i), 40}), i);
    LayerColor* over = LayerColor::create({0, 0, 255, 255}, 8, 8);
    over->setPosition(0, 0);
    scene->addChild(over, 10); // an untextured draw after the batch
    img = draw();
    EXPECT_EQ(drawCalls(), 2u);
    EXPECT_PRED3(closeTo, img.pixel(2, height - 6), (Color4B{0, 0, 255, 255}), 0);
    EXPECT_PRED3(closeTo, img.pixel(20, height - 6), (Color4B{255, 0, 0, 255}), 0);
    red->release();
}

// Indices past the vertices and corners that are not numbers draw nothing (and read
// nothing); the good triangles still draw.
TEST_P(OnBothBackends, BadIndicesDrawNothing)
{
    Renderer* r = director->getRenderer();
    Texture2D* red = solidTexture({255, 0, 0, 255});
    red->retain();
    const float nan = std::nanf(""), inf = INFINITY;
    const Vertex v[5] = {{{2, 2}, {0, 0}, {255, 255, 255, 255}},
                         {{40, 2}, {1, 0}, {255, 255, 255, 255}},
                         {{2, 40}, {0, 1}, {255, 255, 255, 255}},
                         {{nan, 30}, {1, 1}, {255, 255, 255, 255}},
                         {{inf, -inf}, {1, 1}, {255, 255, 255, 255}}};
    const int idx[15] = {0, 1, 7, -1, 0, 1, 0, 3, 2, 4, 1, 2, 0, 1, 2};
    r->requestCapture();
    r->beginFrame({0, 0, 0, 255});
    r->drawTriangles(red, v, 5, idx, 15, BlendFunc::alphaNonPremultiplied());
    r->drawTriangles(red, v, 5, idx, 2, BlendFunc::alphaNonPremultiplied()); // not a whole triangle
    r->endFrame();
    Image img;
    ASSERT_TRUE(r->readPixels(img));
    EXPECT_PRED3(closeTo, img.pixel(5, height - 5), (Color4B{255, 0, 0, 255}), 0);
    EXPECT_EQ(r->getDrawCallCount(), 1u);
    red->release();
}

INSTANTIATE_TEST_SUITE_P(Backends, OnBothBackends, ::testing::Bool(),
                         [](const auto& tp) { return backendName(tp.param); });
