// The pause mask: a 30 % dark overlay with a clear window, shared by the masks of one
// parent, and the level showing it around the hero while paused.
#include "LevelFixture.h"

#include <cmath>

#include "../support/SoftwareStage.h"
#include "AppDelegate.h"
#include "AreaMask.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/RenderTexture.h"

namespace {

// Draws the pause overlay on a software stage and reads its pixels back, so the tests judge the
// alpha that was drawn and not just the mask's settings. SetUp opens the stage once the level
// fixture stands, and TearDown takes it down first. One test drives CAreaMask on a bare node, one
// takes its resources away, and one goes through the level's PauseGame and ResumeGame. What they
// share is the texture hung on the parent under kTextureTag: hiding leaves it there, and the next
// mask of that parent takes it up again.
class AreaMask : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be checked before going on.
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({});
        std::string error;
        mStage = OpenSoftwareStage(int(g_Winsize.width), int(g_Winsize.height), error);
        ASSERT_TRUE(mStage) << error;
    }
    void TearDown() override
    {
        // The director lets go of its renderer before the stage is destroyed, and the base class
        // tears down last.
        director_->setRenderer(nullptr);
        mStage.reset();
        LevelFixture::TearDown();
    }
    // Alpha of the overlay at a design point (y up).
    static int AlphaAt(const qe::RenderTexture* texture, float x, float y)
    {
        // The image's rows run from the top, so y is flipped: in an image 640 high, y 20 reads row
        // 619. The point must lie inside the image, as nothing is clamped here.
        const qe::Image& image = texture->getImage();
        return image.pixel(int(x), image.height - 1 - int(y)).a;
    }
    std::unique_ptr<qe::Backend> mStage;
};

TEST_F(AreaMask, ShowDarkensAllButTheWindowAndMasksOfOneParentShareTheTexture)
{
    qe::RefPtr<qe::Node> parent(qe::Node::create());
    CAreaMask* mask = CAreaMask::create(parent.get());
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->mpTexture, nullptr);
    EXPECT_EQ(parent->getChildByTag(CAreaMask::kTextureTag), mask->mpTexture);
    EXPECT_EQ(mask->mpTexture->getLocalZOrder(), 9);
    EXPECT_EQ(mask->mpTexture->getPosition(), g_Winsizehalf);
    EXPECT_FALSE(mask->mpTexture->isVisible()) << "nothing shows before Show";

    // The rect's origin is the window's centre, not its corner: this one spans x 200 to 400 and y
    // 100 to 300, so (300, 340) is 40 above it.
    mask->Show(qe::Rect(300.f, 200.f, 200.f, 200.f));
    EXPECT_TRUE(mask->mpTexture->isVisible());
    struct Case {
        float x, y;
        // 30 % of 255 is 76.5; the range 74 to 80 leaves room for rounding and blending.
        int alphaLow, alphaHigh;
        const char* where;
    } cases[] = {
        {300.f, 200.f, 0, 2, "the window's centre"},
        {340.f, 230.f, 0, 2, "inside the window"},
        {300.f, 340.f, 74, 80, "above the window"},
        {20.f, 20.f, 74, 80, "a far corner"},
        {g_Winsize.width - 2.f, g_Winsize.height - 2.f, 74, 80, "the other corner"},
    };
    for (const auto& c : cases) {
        const int a = AlphaAt(mask->mpTexture, c.x, c.y);
        EXPECT_GE(a, c.alphaLow) << c.where;
        EXPECT_LE(a, c.alphaHigh) << c.where;
    }
    const qe::Image& image = mask->mpTexture->getImage();
    const qe::Color4B dark = image.pixel(20, 20);
    // The sum is zero only if each of the three channels is.
    EXPECT_EQ(dark.r + dark.g + dark.b, 0) << "the overlay is black";

    // A second mask on the same parent draws into the same texture; showing it again
    // elsewhere leaves no window where the last one was.
    CAreaMask* again = CAreaMask::create(parent.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mpTexture, mask->mpTexture);
    // The texture is the parent's one child: the second mask added nothing.
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    again->Show(qe::Rect(700.f, 400.f, 100.f, 100.f));
    EXPECT_LE(AlphaAt(again->mpTexture, 700.f, 400.f), 2);
    EXPECT_GE(AlphaAt(again->mpTexture, 300.f, 200.f), 74) << "the old window is dark again";

    again->Hide();
    // Hidden through the second mask, checked through the first.
    EXPECT_FALSE(mask->mpTexture->isVisible());
}

TEST_F(AreaMask, WithoutItsPictureNoMaskIsMade)
{
    const auto empty = dir_ / "empty";
    std::filesystem::create_directories(empty);
    useResources(empty.string());
    qe::RefPtr<qe::Node> parent(qe::Node::create());
    // These are EXPECTs, so a failure still reaches the line that puts the resources back.
    EXPECT_EQ(CAreaMask::create(parent.get()), nullptr);
    EXPECT_EQ(CAreaMask::create(nullptr), nullptr);
    useResources(resources_);
}

TEST_F(AreaMask, TheLevelMasksAroundTheHeroWhilePausedWithTheMask)
{
    std::string error;
    Start();
    CGameLayer* layer = g_pGameinfo->mpGameLayer;
    ASSERT_NE(layer, nullptr);
    frames(30);
    qe::Node* scene = layer->getParent();
    ASSERT_NE(scene, nullptr);

    // This has to come before the first pause with the mask, whose texture stays on the scene
    // after ResumeGame and would be found here.
    layer->PauseGame(false);
    EXPECT_EQ(scene->getChildByTag(CAreaMask::kTextureTag), nullptr) << "no mask unless asked";
    layer->ResumeGame();

    layer->PauseGame(true);
    auto* texture = dynamic_cast<qe::RenderTexture*>(scene->getChildByTag(CAreaMask::kTextureTag));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->isVisible());
    // The texture hangs on the scene, which does not scroll with the level, so the hero's level
    // position is converted to the screen first.
    const qe::Vec2 hero = layer->GetActorLayer()->convertToWorldSpace(mpHero->GetPos());
    ASSERT_GT(hero.x, 0.f);
    ASSERT_LT(hero.x, g_Winsize.width);
    EXPECT_LE(AlphaAt(texture, hero.x, hero.y), 2) << "the hero stands in the window";
    // Looks 450 to the right, or to the left where that would leave the screen: at a width of 960,
    // a hero at 300 is checked at 750 and one at 600 at 150.
    EXPECT_GE(AlphaAt(texture, hero.x + 450.f < g_Winsize.width ? hero.x + 450.f : hero.x - 450.f, 10.f), 74);
    director_->drawScene();
    // The picture is only for looking at: it is saved when the variable is set, and no check
    // depends on it.
    if (const char* out = std::getenv("QUOREL_BINARY_DIR"))
        director_->getRenderer()->saveScreenshot(std::string(out) + "/area_mask.png", error);

    layer->ResumeGame();
    EXPECT_FALSE(texture->isVisible());
    layer->PauseGame(true); // the same mask again
    EXPECT_EQ(scene->getChildByTag(CAreaMask::kTextureTag), texture);
    EXPECT_TRUE(texture->isVisible());
    layer->ResumeGame();
    Stop();
}

} // namespace
