// Software copies that scale: a picture drawn at one scaled size frame after frame is kept
// scaled and then copied 1:1, and must look as the scaled copy did; pictures without
// see-through texels are copied unblended and must look as when blended.
#include "RenderFixture.h"

#include "engine/backend/SdlRenderer.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <string>

using namespace qe;

namespace {

// Rows of see-through texels over an opaque band; colours change every texel.
Texture2D* seeThrough(int w, int h)
{
    Image img;
    img.allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         {uint8_t(20 + 9 * x % 230), uint8_t(40 + 13 * y % 210), uint8_t(200 - 5 * (x + y) % 190),
                          uint8_t(y < h / 2 ? 60 + 8 * x % 190 : 255)});
    return Texture2D::createWithImage(img);
}

class ScaledCopy : public RenderFixture {
protected:
    void SetUp() override { ASSERT_TRUE(open(160, 120)); }
    SdlRenderer* software() const { return dynamic_cast<SdlRenderer*>(director->getRenderer()); }
    // A patterned backdrop for the blending to show against.
    void backdrop()
    {
        Sprite* back = Sprite::createWithTexture(blockTexture(40, 30, 5));
        back->setAnchorPoint({0, 0});
        back->setScale(4.f);
        back->setOpacity(254); // blended and scaled itself: kept too
        scene->addChild(back);
    }
    // Pixels of a and b whose channels differ by more than tol.
    static int differing(const Image& a, const Image& b, int tol)
    {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (!closeTo(a.pixel(x, y), b.pixel(x, y), tol)) ++n;
        return n;
    }
};

} // namespace

TEST_F(ScaledCopy, APictureKeptScaledLooksAsItsScaledCopy)
{
    struct Case {
        const char* name;
        bool opaque;
        float scaleX, scaleY;
        float rotation;
        bool flipX, flipY;
        Vec2 position;
        uint8_t opacity;
        bool nearest;
        int allowed; // pixels that may differ by more than a level or two
    };
    const Case cases[] = {
        {"see-through, enlarged", false, 2.5f, 2.5f, 0.f, false, false, {80, 60}, 255, false, 0},
        {"opaque, enlarged", true, 2.5f, 2.5f, 0.f, false, false, {80, 60}, 255, false, 0},
        {"shrunk", false, 0.6f, 0.75f, 0.f, false, false, {80, 60}, 255, false, 0},
        {"flipped both ways", false, 1.7f, 2.2f, 0.f, true, true, {80, 60}, 255, false, 0},
        {"a quarter turned", false, 1.5f, 2.f, 90.f, false, false, {80, 60}, 255, false, 0},
        {"faded", true, 2.f, 2.f, 0.f, false, false, {80, 60}, 120, false, 0},
        {"nearest texels", false, 3.f, 3.f, 0.f, false, false, {80, 60}, 255, true, 0},
        // The scaled copy of a picture reaching past the frame is cut to the texels that
        // show and samples them a little differently at the cut.
        {"reaching past the left and top", false, 3.f, 3.f, 0.f, false, false, {12, 110}, 255, false, 60},
        {"flipped past the right", false, 3.f, 2.f, 0.f, true, false, {150, 50}, 255, false, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        backdrop();
        Texture2D* t = c.opaque ? blockTexture(20, 16, 2) : seeThrough(20, 16);
        if (c.nearest) t->setAliasTexParameters();
        Sprite* s = Sprite::createWithTexture(t);
        s->setPosition(c.position);
        s->setScaleX(c.scaleX);
        s->setScaleY(c.scaleY);
        s->setRotation(c.rotation);
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        s->setOpacity(c.opacity);
        scene->addChild(s);
        const Image first = draw(); // scaled as it is copied
        const Image second = draw();
        const size_t kept = software()->getPrescaledCount();
        const Image third = draw();
        EXPECT_GE(kept, 2u) << "the picture and the backdrop are kept scaled";
        EXPECT_EQ(software()->getPrescaledCount(), kept) << "and kept, not made again";
        EXPECT_LE(differing(first, second, 2), c.allowed);
        EXPECT_LE(differing(first, second, 40), c.allowed / 4);
        EXPECT_EQ(differing(second, third, 0), 0);
    }
}

TEST_F(ScaledCopy, APictureThatKeepsChangingSizeIsNotKept)
{
    Sprite* s = Sprite::createWithTexture(seeThrough(20, 16));
    s->setPosition(80, 60);
    scene->addChild(s);
    for (int i = 0; i < 30; ++i) {
        s->setScale(1.5f + 0.05f * float(i));
        draw();
    }
    EXPECT_EQ(software()->getPrescaledCount(), 0u);
    s->setScale(2.f);
    draw();
    draw();
    EXPECT_EQ(software()->getPrescaledCount(), 1u) << "once it stays";
    s->removeFromParent();
    for (int i = 0; i < 200; ++i) draw();
    EXPECT_EQ(software()->getPrescaledCount(), 0u) << "a size not drawn for a while is let go";
}

// Unblended copies of opaque pictures look as blended ones: only a picture that has
// see-through texels, or is drawn see-through, lets the backdrop show.
TEST_F(ScaledCopy, OnlySeeThroughPicturesOrDrawingLetTheBackdropShow)
{
    struct Case {
        const char* name;
        bool seeThroughTexel;
        uint8_t opacity;
        bool backdropShows;
    };
    const Case cases[] = {
        {"opaque", false, 255, false},
        {"one see-through texel", true, 255, true},
        {"drawn at half opacity", false, 128, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        Sprite* back = Sprite::createWithTexture(solidTexture({0, 0, 255, 255}, 160, 120));
        back->setAnchorPoint({0, 0});
        scene->addChild(back);
        Image img;
        img.allocate(8, 8, {255, 0, 0, 255});
        if (c.seeThroughTexel) img.setPixel(3, 3, {255, 0, 0, 0});
        Sprite* s = Sprite::createWithTexture(Texture2D::createWithImage(img));
        s->setAnchorPoint({0, 0});
        s->setPosition(40, 40); // texel (x, y) at pixel (40 + x, 120 - 48 + y), rows from the top
        s->setOpacity(c.opacity);
        scene->addChild(s);
        for (int frame = 0; frame < 3; ++frame) {
            const Image out = draw();
            const Color4B at = out.pixel(43, 120 - 48 + 3);
            EXPECT_EQ(at.b > 100, c.backdropShows) << "frame " << frame << ": " << str(at);
            const Color4B solid = out.pixel(41, 120 - 48 + 1);
            EXPECT_EQ(solid.r, c.opacity == 255 ? 255 : solid.r);
            EXPECT_EQ(solid.b > 100, c.opacity < 255) << str(solid);
        }
    }
}
