// One scene at every frame size players have: like its reference, the same twice, and
// nothing read or written outside memory (the sanitizer build runs these).
#include "RenderFixture.h"

#include "engine/platform/Platform.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/ui/DrawNode.h"

#include <filesystem>
#include <tuple>

using namespace qe;

namespace {

// Clips its children to a rectangle of its own space.
class ClipNode : public Node {
public:
    // The node comes back autoreleased, so the caller holds no reference of its own: it has to be
    // added to a parent to stay alive, as buildScene does.
    static ClipNode* create(const Rect& r)
    {
        auto* n = new ClipNode();
        n->init();
        n->rect_ = r;
        n->autorelease();
        return n;
    }
    // Maps rect_ by the parent's transform times the node's own, so the clip moves with the node.
    // The pop after the children is what keeps nodes drawn later from being clipped as well.
    void visit(Renderer* renderer, const AffineTransform& parent, uint8_t opacity, Color3B color) override
    {
        // Without a renderer there is nothing to clip on, but the visit still goes through the
        // base class.
        if (!renderer) return Node::visit(renderer, parent, opacity, color);
        renderer->pushClip((parent * getNodeToParentTransform()).applyToRect(rect_));
        Node::visit(renderer, parent, opacity, color);
        renderer->popClip();
    }

private:
    Rect rect_;
};

// Opaque bands whose colour changes every 16 texels across and 10 down. At the 80 rows used here
// green peaks at 30 + 25 * 7 = 205; beyond 100 rows it would pass 255 and wrap in the uint8_t
// cast.
Texture2D* bands(int w, int h)
{
    Image img;
    img.allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         {uint8_t(40 + 50 * (x / 16 % 4)), uint8_t(30 + 25 * (y / 10)),
                          uint8_t(120 + 60 * ((x / 16 + y / 10) % 2)), 255});
    return Texture2D::createWithImage(img);
}

// Whole-number division finds the block. An even sum of block indices gives b, so the texel at (0,
// 0) has colour b.
Texture2D* checker(int w, int h, int block, Color4B a, Color4B b)
{
    Image img;
    img.allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, (x / block + y / block) % 2 ? a : b);
    return Texture2D::createWithImage(img);
}

// Design 1136 x 640 covering the frame: a backdrop, a large turned see-through sheet,
// sprites turned and flipped every way, text, a circle and a clipped corner. All but the
// backdrop sample their nearest texel: SDL's software triangles know no other sampling, so
// that way both backends agree.
void buildScene(Scene* scene)
{
    // 142 x 80 texels at scale 8 are exactly 1136 x 640. Changing the texture size or the scale
    // alone would leave design space uncovered or push the backdrop past it.
    Sprite* back = Sprite::createWithTexture(bands(142, 80));
    back->setAnchorPoint({0, 0});
    back->setScale(8);
    scene->addChild(back);

    Texture2D* sheetTexture = checker(128, 64, 16, {255, 255, 255, 255}, {255, 160, 0, 255});
    sheetTexture->setAliasTexParameters();
    Sprite* sheet = Sprite::createWithTexture(sheetTexture);
    // The middle of the design. The sheet is 896 x 448 before its turn, so backdrop stays visible
    // around it, and at opacity 90 of 255 the result also depends on blending.
    sheet->setPosition(568, 320);
    sheet->setScale(7);
    sheet->setRotation(8);
    sheet->setOpacity(90);
    scene->addChild(sheet);

    // All six poses share this texture, so setting its sampling once is enough.
    Texture2D* blocks = blockTexture(24, 16, 4);
    blocks->setAliasTexParameters();
    // Quarter turns (90, 180, 270) stand beside free angles (30, -63), with flips mixed in, so
    // both exact and general ways of drawing a sprite get used.
    struct Pose {
        float x, y, rotation, scale;
        bool flipX, flipY;
    } poses[] = {{120, 520, 0, 3, false, false}, {300, 520, 30, 3, false, false},
                 {480, 520, 90, 3, true, false}, {660, 520, 180, 3, false, true},
                 {840, 520, -63, 3, true, true}, {1000, 520, 270, 2.5f, false, false}};
    for (const Pose& p : poses) {
        Sprite* s = Sprite::createWithTexture(blocks);
        s->setPosition(p.x, p.y);
        s->setRotation(p.rotation);
        s->setScale(p.scale);
        s->setFlippedX(p.flipX);
        s->setFlippedY(p.flipY);
        scene->addChild(s);
    }

    Label* l = Label::createWithSystemFont("Quorel 0123 highest", "Arial", 40);
    l->setPosition(568, 380);
    scene->addChild(l);

    DrawNode* dot = DrawNode::create();
    dot->drawSolidCircle({150, 200}, 90, 48, {0.2f, 0.9f, 0.4f, 0.8f});
    scene->addChild(dot);

    ClipNode* clip = ClipNode::create(Rect(700, 60, 360, 240));
    scene->addChild(clip);
    // As large as the whole design, though the clip lets through just 360 x 240 of it: a clip that
    // failed would paint over most of the scene.
    clip->addChild(LayerColor::create({20, 20, 60, 255}, 1136, 640));
    Texture2D* bigTexture = checker(64, 64, 8, {250, 80, 80, 255}, {240, 240, 240, 255});
    bigTexture->setAliasTexParameters();
    Sprite* big = Sprite::createWithTexture(bigTexture);
    // The centre of the clip rectangle: 700 + 360 / 2 and 60 + 240 / 2. The square is 384 wide and
    // turned 45 degrees, so it reaches about 271 along |dx| + |dy|. The clip's corners lie at 180
    // + 120 = 300, which leaves the dark layer showing there.
    big->setPosition(880, 180);
    big->setScale(6);
    big->setRotation(45);
    clip->addChild(big);
}

// Draws the scene on a w x h software frame; false with `error` when the frame cannot be made.
// In a window of SDL's offscreen driver when `window`.
bool renderScene(int w, int h, Image& out, std::string& error, bool window = false)
{
    Director* d = Director::getInstance();
    // Both runs of a test share the one director, so each starts by clearing what the run before
    // may have left in it.
    d->reset();
    BackendConfig config;
    config.render = window ? RenderMode::Window : RenderMode::Software;
    config.width = w;
    config.height = h;
    const char* was = std::getenv("SDL_VIDEODRIVER");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = was ? was : "";
    if (window) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto backend = Backend::create(config, error);
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    // Pins the libraries loaded at this moment, so it has to run while the backend is still alive.
    if (window) KeepLoadedLibraries();
    if (!backend) return false;
    // A backend can come back with another renderer than the one asked for. Taking it would
    // compare the wrong one under the window's name.
    if (window && std::string(backend->getRenderer()->getName()) != "window") {
        error = "no window";
        return false;
    }
    d->setView(View::createWithRect("test", Rect(0, 0, float(w), float(h))));
    // Covering the frame takes the larger of the two ratios. At 640 x 480 that is 480 / 640 =
    // 0.75, so the design is 852 pixels wide and its sides fall outside the frame.
    d->setDesignResolutionSize(1136, 640, ResolutionPolicy::NoBorder);
    Scene* scene = Scene::create();
    buildScene(scene);
    d->runWithScene(scene);
    d->mainLoop(1.f / 60.f);
    // Has to come before the loop step whose frame is read, because a window keeps only frames
    // asked for.
    backend->getRenderer()->requestCapture();
    d->mainLoop(1.f / 60.f);
    const bool ok = backend->getRenderer()->readPixels(out);
    // The director lets go of the renderer and the scene before the backend is destroyed on
    // return; otherwise it would keep a pointer to a renderer that is gone.
    d->setRenderer(nullptr);
    d->reset();
    if (!ok) error = "no pixels";
    return ok;
}

// Averages of 4 x 4 pixel blocks: small references, and a pixel's rounding does not count.
Image quarter(const Image& in)
{
    Image out;
    // Frames under 4 pixels still give one block. Otherwise a remainder is dropped: a width of 7
    // gives one block, from columns 0 to 3.
    out.allocate(std::max(1, in.width / 4), std::max(1, in.height / 4));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // n counts the pixels really added, so a block cut short by the edge of a tiny frame
            // is still averaged correctly. The input needs at least one pixel, or n would stay 0.
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < 4 && y * 4 + dy < in.height; ++dy)
                for (int dx = 0; dx < 4 && x * 4 + dx < in.width; ++dx, ++n) {
                    const Color4B c = in.pixel(x * 4 + dx, y * 4 + dy);
                    r += c.r, g += c.g, b += c.b;
                }
            out.setPixel(x, y, {uint8_t(r / n), uint8_t(g / n), uint8_t(b / n), 255});
        }
    return out;
}

class FrameSizes : public ::testing::TestWithParam<std::tuple<std::pair<int, int>, bool>> {
protected:
    // Runs before each test, and the platform installed here is the one that later writes the
    // PNGs. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(Backend::installPlatform(error)) << error;
    }
};

} // namespace

TEST_P(FrameSizes, LikeTheReferenceAndTheSameTwice)
{
    const auto [w, h] = std::get<0>(GetParam());
    const bool window = std::get<1>(GetParam());
    Image first, second;
    std::string error;
    ASSERT_TRUE(renderScene(w, h, first, error, window)) << error;
    ASSERT_TRUE(renderScene(w, h, second, error, window)) << error;
    ASSERT_EQ(first.width, w);
    ASSERT_EQ(first.height, h);
    // Exact equality, with no tolerance: state carried from the first run into the second would
    // show here even if both frames came close to the reference.
    EXPECT_TRUE(first.pixels == second.pixels) << "two runs drew different pixels";

    // Both backends against the same reference (drawn by the software one).
    const std::string name = "scene_" + std::to_string(w) + "x" + std::to_string(h);
    // The suffix keeps the two backends from overwriting each other's frames. The reference name
    // goes without it, since both are held against one picture.
    const std::string actualName = name + (window ? "_window" : "");
    const char* src = std::getenv("QUOREL_SOURCE");
    ASSERT_NE(src, nullptr);
    const std::string refPath = std::string(src) + "/tests/engine_render/reference/" + name + ".png";
    const Image small = quarter(first);
    // In update mode nothing is compared. The software run writes the reduced picture as the new
    // reference, and the window run leaves it alone.
    if (std::getenv("QUOREL_UPDATE_REFERENCES")) {
        if (window) return;
        ASSERT_TRUE(platform()->savePng(small, refPath, error)) << error;
        return;
    }
    const char* bin = std::getenv("QUOREL_BINARY_DIR");
    const std::filesystem::path outDir = std::filesystem::path(bin ? bin : "/tmp") / "test-output" / "engine_render";
    std::filesystem::create_directories(outDir);
    Image ref;
    // The size check has to come before the comparison, which walks both pictures with the same
    // indices.
    if (!TextureCache::decodeFile(refPath, ref, error) || ref.width != small.width || ref.height != small.height) {
        // This is the full frame, not the reduced one, so it cannot be copied into place as a
        // reference.
        platform()->savePng(first, (outDir / (actualName + ".actual.png")).string(), error);
        FAIL() << "no usable reference " << refPath;
    }
    size_t different = 0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) different += !closeTo(small.pixel(x, y), ref.pixel(x, y), 24);
    const double share = double(different) / double(small.width * small.height);
    // A window places corners to a fraction of a pixel where the software filler rounds
    // them to whole ones: edges of small turned texels land a pixel apart.
    const double allowed = window ? 0.015 : 0.005;
    if (share > allowed) platform()->savePng(first, (outDir / (actualName + ".actual.png")).string(), error);
    EXPECT_LE(share, allowed) << "of the 4x4 blocks differ; the frame is in "
                              << (outDir / (actualName + ".actual.png"));
}

// GoogleTest wants unique names of letters, digits and underscores, such as 640x480_window.
std::string sizeName(const ::testing::TestParamInfo<FrameSizes::ParamType>& info)
{
    const auto& size = std::get<0>(info.param);
    return std::to_string(size.first) + "x" + std::to_string(size.second) +
           (std::get<1>(info.param) ? "_window" : "_software");
}

// Ten sizes times two backends make 20 tests. A new size also needs its reference picture, or both
// of its tests fail.
INSTANTIATE_TEST_SUITE_P(Table, FrameSizes,
                         ::testing::Combine(::testing::Values(std::pair{640, 480}, std::pair{960, 640},
                                                              std::pair{1024, 768}, std::pair{1136, 640},
                                                              std::pair{1440, 900}, std::pair{1600, 900},
                                                              std::pair{1920, 1080}, std::pair{2048, 1536},
                                                              std::pair{2272, 1280}, std::pair{2732, 2048}),
                                            ::testing::Bool()),
                         sizeName);

// The smallest and the thinnest frames draw without a fault.
TEST(FrameSizeLimits, OnePixelAndOneRowOfTheLargest)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
    // Covering such frames stretches the scene enormously: for 16384 x 1 the scale is 16384 /
    // 1136, about 14.4, which makes the design some 9200 pixels high for a single row.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{16384, 1}, std::pair{1, 16384}, std::pair{3, 16384}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Image img;
        ASSERT_TRUE(renderScene(w, h, img, error)) << error;
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.pixel(0, 0).a, 255);
    }
}

// Large turned pictures go through the software filler, whose sums are 32-bit: whatever
// it draws comes from the picture (a read past it would show other colours).
TEST(FrameSizeLimits, LargeTurnedPicturesReadOnlyTheirTexels)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
    // Each rect touches an outer edge of the texture (1900 + 148 and 1990 + 58 are both 2048), so
    // a step too far would leave the picture. Scaled up, the sprites reach well past the frame:
    // 5120, 5920 and 8000 pixels on their longer sides.
    struct Case {
        const char* name;
        Rect rect; // of the 2048 x 2048 texture
        float scale, rotation;
    } cases[] = {
        {"whole texture", Rect(0, 0, 2048, 2048), 2.5f, 3.f},
        {"far corner of it", Rect(1900, 1900, 148, 148), 40.f, 5.f},
        {"far corner, turned steeply", Rect(1990, 10, 58, 2000), 4.f, 61.f},
    };
    Image solid;
    solid.allocate(2048, 2048, {250, 30, 30, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Director* d = Director::getInstance();
        d->reset();
        BackendConfig config;
        config.render = RenderMode::Software;
        config.width = 3072;
        config.height = 2048;
        auto backend = Backend::create(config, error);
        ASSERT_TRUE(backend) << error;
        d->setView(View::createWithRect("test", Rect(0, 0, 3072, 2048)));
        d->setDesignResolutionSize(3072, 2048, ResolutionPolicy::NoBorder);
        Scene* scene = Scene::create();
        Sprite* s = Sprite::createWithTexture(Texture2D::createWithImage(solid), c.rect);
        s->setPosition(1536, 1024);
        s->setScale(c.scale);
        s->setRotation(c.rotation);
        scene->addChild(s);
        d->runWithScene(scene);
        d->mainLoop(1.f / 60.f);
        d->mainLoop(1.f / 60.f);
        Image img;
        ASSERT_TRUE(backend->getRenderer()->readPixels(img));
        size_t red = 0, other = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Color4B p = img.pixel(x, y);
                // The picture has one opaque colour, so sampling within it can give nothing else.
                // A pixel must be exactly that colour or the black background.
                if (p == Color4B{250, 30, 30, 255})
                    ++red;
                else if (!(p == Color4B{0, 0, 0, 255}))
                    ++other;
            }
        // Keeps an empty frame from passing. The narrowest case, a strip 232 wide, still covers
        // about 815,000 pixels against the 629,145 asked for.
        EXPECT_GT(red, size_t(img.width) * size_t(img.height) / 10);
        EXPECT_EQ(other, 0u);
        d->setRenderer(nullptr);
        d->reset();
    }
}

// The largest frame: a gigabyte of pixels. Points of it are read back and compared with
// the same points of a 1024 x 1024 frame.
TEST(FrameSizeLimits, TheLargestFrameDrawsTheScene)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
    Image small;
    // renderScene has released its own backend by the time it returns, so the small frame's
    // backend is gone before the large one is made.
    ASSERT_TRUE(renderScene(1024, 1024, small, error)) << error;
    Director* d = Director::getInstance();
    d->reset();
    BackendConfig config;
    config.render = RenderMode::Software;
    config.width = 16384;
    config.height = 16384;
    auto backend = Backend::create(config, error);
    if (!backend) GTEST_SKIP() << "no memory for the frame: " << error;
    d->setView(View::createWithRect("test", Rect(0, 0, 16384, 16384)));
    d->setDesignResolutionSize(1136, 640, ResolutionPolicy::NoBorder);
    Scene* scene = Scene::create();
    buildScene(scene);
    d->runWithScene(scene);
    d->mainLoop(1.f / 60.f);
    int compared = 0, wrong = 0;
    // The steps give 12 columns and 11 rows, 132 points in all.
    for (int y = 40; y < 1024; y += 97)
        for (int x = 40; x < 1024; x += 89) {
            Image area;
            // Both frames are square, so they show the same part of the design, and one small
            // pixel matches a 16 x 16 block here. Adding 8 picks the block's middle: x = 40 reads
            // column 648 of 640 to 655. Reading single pixels also avoids a second copy of the
            // whole frame.
            ASSERT_TRUE(backend->getRenderer()->readTargetPixels(PixelRect{x * 16 + 8, y * 16 + 8, 1, 1}, area));
            ++compared;
            wrong += !closeTo(area.pixel(0, 0), small.pixel(x, y), 40);
        }
    // With 132 points up to 13 may be off, which leaves room for points that fall on an edge
    // between two colours.
    EXPECT_LE(wrong, compared / 10) << "of " << compared;
    d->setRenderer(nullptr);
    d->reset();
}
