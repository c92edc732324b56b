// The title screen run headless: its layout, the idle loop, the start button's opening
// animation and the hand-over to the hub; and what it draws, against a reference image.
#include "ScreensFixture.h"

#include "engine/backend/Backend.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"

#include "engine/audio/Audio.h"
#include "engine/scene/Scene.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "KeyMap.h"
#include "UIStartgame.h"
#include "UIInteractiveScene.h"
#include "UIStartgameScene.h"

namespace {

class TitleScene : public ScreensFixture {
public:
    using ScreensFixture::dir_;
    using ScreensFixture::frames;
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
    qe::Scene* titleScene = director_->getRunningScene();
    frames(300); // the idle loop repeats and leads nowhere
    EXPECT_EQ(title->mpAnimationManager->getRunningTimeline(), "xunhuan");
    EXPECT_EQ(director_->getRunningScene(), titleScene);

    auto* startButton = dynamic_cast<qe::ControlButton*>(title->getChildByName("start"));
    ASSERT_NE(startButton, nullptr);
    qe::Vec2 at = startButton->convertToWorldSpace(
        {startButton->getContentSize().width * 0.5f, startButton->getContentSize().height * 0.5f});
    director_->getEventDispatcher()->handleTouchBegan(1, at);
    EXPECT_EQ(title->mpAnimationManager->getRunningTimeline(), "kaishi");
    director_->getEventDispatcher()->handleTouchEnded(1, at);
    frames(59);
    EXPECT_EQ(director_->getRunningScene(), titleScene);
    frames(2); // "kaishi" lasts one second; the hub takes over on the next frame
    qe::Scene* hub = director_->getRunningScene();
    ASSERT_NE(dynamic_cast<CUIInteractiveScene*>(hub), nullptr) << "the opening did not lead to the hub";
    frames(120);
    EXPECT_EQ(director_->getRunningScene(), hub);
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

// Keys on the title: Enter or Space starts, Escape leaves; the direction keys move between
// the two buttons and Enter presses the one they reach.
TEST_F(TitleScene, EnterOrSpaceStartsAndEscapeLeaves)
{
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        bool starts; // else it leaves
    };
    const Case cases[] = {
        {"enter", {"Return"}, true},
        {"space", {"Space"}, true},
        {"escape", {"Escape"}, false},
        {"down to exit", {"Down", "Return"}, false},
        {"down, up, start", {"Down", "Up", "Space"}, true},
    };
    CKeyMap::Define();
    for (const Case& c : cases) {
        director_->reset();
        CUIStartgame* title = start();
        ASSERT_NE(title, nullptr);
        for (const std::string& k : c.keys) {
            director_->getEventDispatcher()->handleKey(k, true);
            director_->getEventDispatcher()->handleKey(k, false);
        }
        EXPECT_EQ(director_->isEnded(), !c.starts) << c.name;
        EXPECT_EQ(title->mpAnimationManager->getRunningTimeline() == "kaishi", c.starts) << c.name;
        if (!c.starts) continue;
        frames(62);
        EXPECT_NE(dynamic_cast<CUIInteractiveScene*>(director_->getRunningScene()), nullptr) << c.name;
    }
}

// The title music as the recording backend hears it: started looped once the layout has
// loaded, stopped with its data released and the player shut down when the title leaves;
// with the switch off it is only remembered, and leaving has nothing to stop.
TEST_F(TitleScene, PlaysItsMusicAndShutsThePlayerDownWhenItLeaves)
{
    struct Case {
        bool musicOn;
        std::vector<std::string> onEntry, onLeaving;
    } cases[] = {
        {true, {"playBackgroundMusic:ress/sound/beijing_0.mp3:1"}, {"stopBackgroundMusic::1", "shutDown::"}},
        {false, {}, {}},
    };
    const bool savedSwitch = g_pGameinfo->mbMusicOn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.musicOn ? "music on" : "music off");
        qe::Audio& audio = qe::Audio::getInstance();
        audio.setBackend(std::make_unique<qe::RecordingAudioBackend>());
        auto heard = [&] {
            std::vector<std::string> out;
            for (const auto& call : audio.getRecording()->getCalls())
                out.push_back(call.name + ":" + call.file + ":" +
                              (call.args.empty() ? "" : std::to_string(int(call.args[0]))));
            audio.getRecording()->clearCalls();
            return out;
        };
        g_pGameinfo->mbMusicOn = c.musicOn;
        ASSERT_NE(start(), nullptr);
        EXPECT_EQ(heard(), c.onEntry);
        EXPECT_EQ(g_pGameinfo->mstrMusicFile, "ress/sound/beijing_0.mp3");
        director_->replaceScene(qe::Scene::create());
        frames(2);
        EXPECT_EQ(heard(), c.onLeaving);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        director_->reset();
    }
    g_pGameinfo->mbMusicOn = savedSwitch;
    qe::Audio::getInstance().setBackend(nullptr);
}

// Per channel difference above which a pixel counts as different, and how many may differ.
constexpr int kChannelTolerance = 24;
constexpr double kMaxDifferentShare = 0.01;

// The title drawn by the software renderer on a frame of the given size (the design size
// follows it, as at launch), compared with tests/screens/reference/<name>.png.
void ExpectTitleLikeReference(TitleScene& t, qe::Director* director, int width, int height, const std::string& name)
{
    qe::BackendConfig config;
    config.render = qe::RenderMode::Software;
    config.width = width;
    config.height = height;
    std::string error;
    auto backend = qe::Backend::create(config, error);
    ASSERT_TRUE(backend) << error;
    const qe::Size savedWin = g_Winsize;
    const qe::Vec2 savedHalf = g_Winsizehalf;
    g_Winsize = ComputeDesignSize(float(width), float(height));
    g_Winsizehalf = {g_Winsize.width * 0.5f, g_Winsize.height * 0.5f};
    qe::View* view = qe::View::createWithRect("Quorel", qe::Rect(0, 0, float(width), float(height)));
    view->setFrameSize(float(width), float(height));
    director->setView(view);
    director->setDesignResolutionSize(g_Winsize.width, g_Winsize.height, qe::ResolutionPolicy::NoBorder);
    director->setRenderer(backend->getRenderer());
    CUIStartgame* title = t.start();
    t.frames(30); // a quarter into the idle loop: deterministic for a fixed step
    backend->getRenderer()->requestCapture();
    t.frames(1);
    qe::Image shot;
    const bool drawn = backend->getRenderer()->readPixels(shot);
    director->setRenderer(nullptr);
    director->setView(nullptr);
    g_Winsize = savedWin;
    g_Winsizehalf = savedHalf;
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(drawn);

    const char* src = std::getenv("QUOREL_SOURCE");
    ASSERT_NE(src, nullptr);
    const std::string refPath = std::string(src) + "/tests/screens/reference/" + name + ".png";
    const char* bin = std::getenv("QUOREL_BINARY_DIR");
    const std::filesystem::path outDir = std::filesystem::path(bin ? bin : t.dir_.string()) / "test-output" / "screens";
    std::filesystem::create_directories(outDir);

    qe::Image ref;
    bool haveRef = qe::TextureCache::decodeFile(refPath, ref, error);
    if (!haveRef || ref.width != shot.width || ref.height != shot.height) {
        const auto actual = outDir / (name + ".actual.png");
        qe::platform()->savePng(shot, actual.string(), error);
        FAIL() << "no usable reference " << refPath << "; the screen as drawn is in " << actual;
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
        const auto side = outDir / (name + ".reference-vs-actual.png");
        qe::platform()->savePng(both, side.string(), error);
        FAIL() << share * 100 << "% of the pixels differ; see " << side;
    }
    // The picture is not empty: the backdrop and the logo are there.
    EXPECT_NE(shot.pixel(width / 2, 100), shot.pixel(width / 2, height - 40));
    // The backdrop reaches every edge of the screen: no black bars.
    for (int y : {2, height / 2, height - 3})
        for (int x : {1, width - 2}) {
            const qe::Color4B c = shot.pixel(x, y);
            EXPECT_GT(c.r + c.g + c.b, 30) << "black at " << x << "," << y;
        }
}

TEST_F(TitleScene, DrawsItsLayoutLikeTheReference) { ExpectTitleLikeReference(*this, director_, 960, 640, "title"); }

TEST_F(TitleScene, CoversAWideScreenFromEdgeToEdge)
{
    ExpectTitleLikeReference(*this, director_, 1136, 640, "title_wide");
}

} // namespace
