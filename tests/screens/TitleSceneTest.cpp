// The title screen run headless: its layout, the idle loop, the start button's opening
// animation and the hand-over to the hub; and what it draws, against a reference image.
#include "ScreensFixture.h"

#include "engine/backend/Backend.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Platform.h"
#include "engine/scene/Renderer.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"

#include "UIStartgame.h"
#include "UIStartgameScene.h"

namespace {

class TitleScene : public ScreensFixture {
protected:
    CUIStartgame* start()
    {
        CUIStartgameScene* scene = CUIStartgameScene::create();
        director_->runWithScene(scene);
        frames(1);
        return scene->mpStartgame;
    }
};

TEST_F(TitleScene, LoopsUntilStartThenPlaysTheOpeningAndHandsOverOnce)
{
    CUIStartgame* title = start();
    ASSERT_NE(title, nullptr) << "the title layout did not build";
    ASSERT_NE(title->mpAnimationManager, nullptr);
    EXPECT_EQ(title->mpAnimationManager->getRunningTimeline(), "xunhuan");
    frames(300); // the idle loop repeats and leads nowhere
    EXPECT_EQ(title->mpAnimationManager->getRunningTimeline(), "xunhuan");
    EXPECT_TRUE(traced("seam", "hub").empty());

    auto* startButton = dynamic_cast<qe::ControlButton*>(title->getChildByName("start"));
    ASSERT_NE(startButton, nullptr);
    qe::Vec2 at = startButton->convertToWorldSpace(
        {startButton->getContentSize().width * 0.5f, startButton->getContentSize().height * 0.5f});
    director_->getEventDispatcher()->handleTouchBegan(1, at);
    EXPECT_EQ(title->mpAnimationManager->getRunningTimeline(), "kaishi");
    director_->getEventDispatcher()->handleTouchEnded(1, at);
    frames(59);
    EXPECT_TRUE(traced("seam", "hub").empty());
    frames(1); // "kaishi" lasts one second
    EXPECT_EQ(title->mpAnimationManager->getLastCompletedTimeline(), "kaishi");
    EXPECT_EQ(traced("seam", "hub").size(), 1u);
    frames(120);
    EXPECT_EQ(traced("seam", "hub").size(), 1u);
}

TEST_F(TitleScene, ExitEndsTheDirectorOnRelease)
{
    CUIStartgame* title = start();
    ASSERT_NE(title, nullptr);
    qe::Node* exitButton = title->getChildByName("exit");
    ASSERT_NE(exitButton, nullptr);
    qe::Vec2 at = exitButton->convertToWorldSpace({10, 10});
    director_->getEventDispatcher()->handleTouchBegan(1, at);
    EXPECT_FALSE(director_->isEnded());
    director_->getEventDispatcher()->handleTouchEnded(1, at);
    EXPECT_TRUE(director_->isEnded());
}

// Per channel difference above which a pixel counts as different, and how many may differ.
constexpr int kChannelTolerance = 24;
constexpr double kMaxDifferentShare = 0.01;

TEST_F(TitleScene, DrawsItsLayoutLikeTheReference)
{
    qe::BackendConfig config;
    config.render = qe::RenderMode::Software;
    config.width = 960;
    config.height = 640;
    std::string error;
    auto backend = qe::Backend::create(config, error);
    ASSERT_TRUE(backend) << error;
    qe::GLView* view = qe::GLView::create("Quorel");
    view->setFrameSize(960, 640);
    director_->setOpenGLView(view);
    director_->setDesignResolutionSize(960, 640, qe::ResolutionPolicy::NoBorder);
    director_->setRenderer(backend->getRenderer());
    ASSERT_NE(start(), nullptr);
    frames(30); // a quarter into the idle loop: deterministic for a fixed step
    backend->getRenderer()->requestCapture();
    frames(1);
    qe::Image shot;
    ASSERT_TRUE(backend->getRenderer()->readPixels(shot));
    director_->setRenderer(nullptr);
    director_->setOpenGLView(nullptr);

    const char* src = std::getenv("QUOREL_SOURCE");
    ASSERT_NE(src, nullptr);
    const std::string refPath = std::string(src) + "/tests/screens/reference/title.png";
    const char* bin = std::getenv("QUOREL_BINARY_DIR");
    const std::filesystem::path outDir = std::filesystem::path(bin ? bin : dir_.string()) / "test-output" / "screens";
    std::filesystem::create_directories(outDir);

    qe::Image ref;
    bool haveRef = qe::TextureCache::decodeFile(refPath, ref, error);
    if (!haveRef || ref.width != shot.width || ref.height != shot.height) {
        qe::platform()->savePng(shot, (outDir / "title.actual.png").string(), error);
        FAIL() << "no usable reference " << refPath << "; the screen as drawn is in " << (outDir / "title.actual.png");
    }
    size_t different = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            qe::Color4B a = shot.pixel(x, y), b = ref.pixel(x, y);
            if (std::abs(a.r - b.r) > kChannelTolerance || std::abs(a.g - b.g) > kChannelTolerance ||
                std::abs(a.b - b.b) > kChannelTolerance)
                ++different;
        }
    const double share = double(different) / double(shot.width * shot.height);
    if (share > kMaxDifferentShare) {
        qe::Image both;
        both.allocate(shot.width * 2, shot.height);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                both.setPixel(x, y, ref.pixel(x, y));
                both.setPixel(shot.width + x, y, shot.pixel(x, y));
            }
        qe::platform()->savePng(both, (outDir / "title.reference-vs-actual.png").string(), error);
        FAIL() << share * 100 << "% of the pixels differ; see " << (outDir / "title.reference-vs-actual.png");
    }
    // The picture is not empty: the backdrop and the logo are there.
    EXPECT_NE(shot.pixel(480, 100), shot.pixel(480, 600));
}

} // namespace
