#include "AppDelegate.h"

#include "engine/audio/Audio.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "engine/base/JsonText.h"
#include "engine/base/Trace.h"
#include "engine/ui/FocusScope.h"

#include <cstring>

#include "CEffect.h"
#include "ContentAssets.h"
#include "ContentCheck.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/LayoutReader.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "UIGameLayer.h"
#include "engine/base/UserDefault.h"
#include "UIProblemLayer.h"
#include "UIQuorelLogoScene.h"

#include <cstdio>

// Base values until launch replaces them with the fitted size; code that needs the real screen
// must run after that.
qe::Size g_Winsize(960.f, 640.f);
qe::Vec2 g_Winsizehalf(480.f, 320.f);

// The axis with the larger scale is stretched. A 1136 x 640 frame gives 1136 x 640; 1024 x 768 has
// scales 1.067 and 1.2 and gives 960 x 720. Both frame sides must be above zero, as the smaller
// scale is a divisor.
qe::Size ComputeDesignSize(float frameWidth, float frameHeight)
{
    qe::Size size(960.f, 640.f);
    float sx = frameWidth / 960.f;
    float sy = frameHeight / 640.f;
    if (sx > sy)
        size.width = 960.f * sx / sy;
    else
        size.height = 640.f * sy / sx;
    return size;
}

std::string SceneTraceName(qe::Scene* scene)
{
    // A transition without an incoming scene is named itself. `scene` must not be null.
    if (auto* transition = dynamic_cast<qe::TransitionScene*>(scene))
        if (transition->getInScene()) scene = transition->getInScene();
    return scene->getSceneName();
}

static void TraceSceneChange(qe::Scene* scene)
{
    // Tested first, so no JSON is built while tracing is off.
    if (!qe::Trace::isOpen()) return;
    Json::Value event(Json::objectValue);
    event["event"] = "scene";
    event["name"] = SceneTraceName(scene);
    qe::Trace::write(event);
}

std::vector<std::string> AppDelegate::CheckContent()
{
    // Broken content would crash a level much later or shift every row: refuse it now.
    // The rules, the section builds and the asset checks read the same rigs: each is parsed once.
    const qe::JsonParseKeeper keep;
    std::vector<std::string> faults = CContentCheck::CheckAll();
    const std::vector<std::string> preload = CContentCheck::CheckPreload();
    faults.insert(faults.end(), preload.begin(), preload.end());
    if (faults.empty()) {
        // The sections and the actors' files are named by the tables: only worth reading
        // once the tables are sound.
        const std::vector<std::string> levels = CContentCheck::CheckLevels();
        faults.insert(faults.end(), levels.begin(), levels.end());
        const std::vector<std::string> assets = CContentAssets::Check();
        faults.insert(faults.end(), assets.begin(), assets.end());
    }
    // What the check read is not kept for the run: a level reads its own when it loads.
    qe::LayoutReader::purgeDocumentCache();
    CCEffect::ClearAll();
    qe::TextureCache::getInstance().removeUnusedTextures();
    return faults;
}

std::string AppDelegate::ContentProblem(const std::vector<std::string>& faults)
{
    constexpr size_t kShown = 4;
    std::string text = "The game's files are broken, so it cannot start:";
    for (size_t i = 0; i < faults.size() && i < kShown; ++i) text += "\n- " + faults[i];
    if (faults.size() > kShown)
        text += "\n(and " + std::to_string(faults.size() - kShown) + " more; the standard error lists them all)";
    return text;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    const std::vector<std::string> faults = CheckContent();
    if (!faults.empty()) {
        std::fprintf(stderr, "quorel: the game content is broken, not starting:\n");
        for (const std::string& fault : faults) std::fprintf(stderr, "  %s\n", fault.c_str());
    }
    qe::Director* director = qe::Director::getInstance();
    director->setSceneObserver(&TraceSceneChange);
    // A key that presses the widget a tutorial step points at completes the step, as in a
    // level.
    qe::FocusScope::setPressObserver([](qe::Node* widget) {
        if (g_pGameinfo) g_pGameinfo->CompleteGuideOn(widget);
    });
    qe::View* view = director->getView();
    if (!view) {
        // A host that brings no view: the frame of the usual phone.
        view = qe::View::createWithRect("Quorel", qe::Rect(0.f, 0.f, 1136.f, 640.f));
        director->setView(view);
    }
    qe::Size frame = view->getFrameSize();
    g_Winsize = ComputeDesignSize(frame.width, frame.height);
    g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
    director->setDesignResolutionSize(g_Winsize.width, g_Winsize.height, qe::ResolutionPolicy::NoBorder);
    director->setAnimationInterval(1.0 / 60.0);
    if (!faults.empty()) {
        // Said on the screen as well: a player has no terminal. A tap or a key ends the run.
        qe::Scene* scene = qe::Scene::create();
        CUIProblemLayer* problem = CUIProblemLayer::create(ContentProblem(faults));
        if (!scene || !problem) return false;
        scene->setSceneName("CUIProblemLayer");
        scene->addChild(problem);
        director->runWithScene(scene);
        return true;
    }
    director->runWithScene(CUIQuorelLogoScene::scene());
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    qe::Director::getInstance()->stopAnimation();
    qe::Audio::getInstance().pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground()
{
    qe::Director::getInstance()->startAnimation();
    // Music the player switched off stays off, and a paused level stays quiet.
    const CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    // With no level, the music setting alone decides.
    if (g_pGameinfo && g_pGameinfo->mbMusicOn && !(level && level->mbPaused))
        qe::Audio::getInstance().resumeBackgroundMusic();
}

void AppDelegate::applicationDidLoseFocus()
{
    if (!qe::UserDefault::instance().getBoolForKey("pause_on_focus_loss", true)) return;
    applicationDidLoseGamepad();
}

void AppDelegate::applicationDidLoseGamepad()
{
    // The pause button's own rule: only a running level, never a second dialog.
    if (g_pGameinfo && g_pGameinfo->mpUIGameLayer)
        g_pGameinfo->mpUIGameLayer->OnPauseGame(nullptr, qe::ControlEvent::TouchDown);
}
