// The loading screen's picture on screens of other shapes than the one it is drawn for.
#include "ScreensFixture.h"

#include "engine/platform/Platform.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

#include "AppDelegate.h"
#include "LoadRessLayer.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Draws the loading scene with the software renderer at two frame sizes and samples the picture
// for black borders. Each pass creates its own backend, sets the global design size and a matching
// view, runs one frame, reads the pixels back and then resets the director. The image is written
// out only when a binary folder is given.
class LoadingArt : public ScreensFixture {};

TEST_F(LoadingArt, TheBackdropReachesEveryEdgeOfWideAndTallScreens)
{
    const qe::Size savedWin = g_Winsize;
    const qe::Vec2 savedHalf = g_Winsizehalf;
    for (auto [w, h] : {std::pair{1136, 640}, std::pair{960, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        qe::BackendConfig config;
        config.render = qe::RenderMode::Software;
        config.width = w;
        config.height = h;
        std::string error;
        auto backend = qe::Backend::create(config, error);
        ASSERT_TRUE(backend) << error;
        // Set before the scene is created, because the layout may depend on these globals; half
        // the size is kept in step by hand.
        g_Winsize = ComputeDesignSize(float(w), float(h));
        g_Winsizehalf = {g_Winsize.width * 0.5f, g_Winsize.height * 0.5f};
        director_->setView(qe::View::createWithRect("t", qe::Rect(0, 0, float(w), float(h))));
        director_->setDesignResolutionSize(g_Winsize.width, g_Winsize.height, qe::ResolutionPolicy::NoBorder);
        director_->runWithScene(CLoadRessLayer::scene());
        frames(1);
        qe::Image shot;
        const bool drawn = backend->getRenderer()->readPixels(shot);
        director_->reset();
        // The globals go back before the assertion below, since a failed ASSERT returns from the
        // test at once.
        g_Winsize = savedWin;
        g_Winsizehalf = savedHalf;
        ASSERT_TRUE(drawn);
        // Kept for review beside the title's pictures.
        if (const char* bin = std::getenv("QUOREL_BINARY_DIR")) {
            const std::filesystem::path out = std::filesystem::path(bin) / "test-output" / "screens";
            std::filesystem::create_directories(out);
            qe::platform()->savePng(
                shot, (out / ("loading_" + std::to_string(w) + "x" + std::to_string(h) + ".png")).string(), error);
        }
        // Nine samples per picture: at 1136x640, x is 1, 568 and 1134, and y is 1, 320 and 638.
        for (int y : {1, h / 2, h - 2})
            for (int x : {1, w / 2, w - 2}) {
                const qe::Color4B c = shot.pixel(x, y);
                EXPECT_GT(c.r + c.g + c.b, 30) << "black at " << x << "," << y;
            }
    }
}

} // namespace
