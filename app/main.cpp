// Desktop host: flags, the backend, input and the frame loop around the game.
#include "HostOptions.h"
#include "HostStats.h"
#include "Install.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "SectionWatch.h"
#include "UIQuorelLogoScene.h"

#include "engine/backend/Backend.h"
#include "engine/backend/NullRenderer.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/base/UserDefault.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/input/InputScript.h"
#include "engine/render/Renderer.h"

#include "bot/Autoplay.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#ifndef QUOREL_DEFAULT_RESOURCES
#define QUOREL_DEFAULT_RESOURCES "resources"
#endif
#ifndef QUOREL_CONTENT_DIR
#define QUOREL_CONTENT_DIR ""
#endif
#ifndef QUOREL_VERSION
#define QUOREL_VERSION "0"
#endif

namespace {

// With --watch the game is run from a terminal beside the editor: Ctrl+C (or a TERM) ends
// it as closing the window does, with the store closed.
volatile std::sig_atomic_t gnStopAsked = 0;
void AskStop(int) { gnStopAsked = 1; }

void dispatchInput(const qe::InputEvent& e)
{
    qe::EventDispatcher* d = qe::Director::getInstance()->getEventDispatcher();
    switch (e.kind) {
    case qe::InputEvent::Kind::TouchDown: d->handleTouchBegan(e.touchId, e.location); break;
    case qe::InputEvent::Kind::TouchMove: d->handleTouchMoved(e.touchId, e.location); break;
    case qe::InputEvent::Kind::TouchUp: d->handleTouchEnded(e.touchId, e.location); break;
    case qe::InputEvent::Kind::KeyDown: d->handleKey(e.key, true); break;
    case qe::InputEvent::Kind::KeyUp: d->handleKey(e.key, false); break;
    case qe::InputEvent::Kind::Lifecycle:
        break; // the host's own (below)
    // A scripted pad plays through the backend's virtual pad, before the frame's events.
    case qe::InputEvent::Kind::PadPlug:
    case qe::InputEvent::Kind::PadUnplug:
    case qe::InputEvent::Kind::PadButton:
    case qe::InputEvent::Kind::PadAxis: break;
    }
}

void FeedPad(qe::Backend& backend, const qe::InputEvent& e)
{
    std::string why;
    bool ok = true;
    switch (e.kind) {
    case qe::InputEvent::Kind::PadPlug: ok = backend.plugVirtualPad(why); break;
    case qe::InputEvent::Kind::PadUnplug: backend.unplugVirtualPad(); break;
    case qe::InputEvent::Kind::PadButton: ok = backend.setVirtualPadButton(e.key, e.value > 0.f, why); break;
    case qe::InputEvent::Kind::PadAxis: ok = backend.setVirtualPadAxis(e.key, e.value, why); break;
    default: break;
    }
    if (!ok)
        std::fprintf(stderr, "quorel: --script: frame %llu: pad %s: %s\n", static_cast<unsigned long long>(e.frame),
                     e.key.c_str(), why.c_str());
}

// F11 switches between the window and the whole screen; the choice is kept for the next start.
void ToggleFullscreen(qe::Backend& backend)
{
    const bool on = !backend.isFullscreen();
    if (!backend.setFullscreen(on)) return;
    qe::UserDefault::instance().setBoolForKey("fullscreen", on);
    std::string error; // flush logs the reason
    qe::UserDefault::instance().flush(error);
}

// The window's lifecycle in the trace, so a run can show what the game was told.
void traceLifecycle(const char* name)
{
    if (!qe::Trace::isOpen()) return;
    Json::Value event(Json::objectValue);
    event["event"] = "lifecycle";
    event["name"] = name;
    qe::Trace::write(event);
}

qe::InputEvent Lifecycle(const char* name)
{
    qe::InputEvent e;
    e.kind = qe::InputEvent::Kind::Lifecycle;
    e.key = name;
    return e;
}

// A recorded script says what its run was started with: what the command line leaves out
// is taken from it, and what contradicts it is refused (it would play another game).
bool ApplyRecordedHeader(const qe::ScriptHeader& h, HostOptions& opt, std::string& error)
{
    if (opt.seedGiven && opt.seed != h.seed) {
        error = "recorded with --seed " + std::to_string(h.seed) + ", not " + std::to_string(opt.seed);
        return false;
    }
    if (opt.windowGiven && (opt.width != h.width || opt.height != h.height)) {
        error = "recorded with --window " + std::to_string(h.width) + "x" + std::to_string(h.height) + ", not " +
                std::to_string(opt.width) + "x" + std::to_string(opt.height);
        return false;
    }
    if (opt.level != 0 && opt.level != h.level) {
        error = h.level ? "recorded with --level " + std::to_string(h.level) + ", not " + std::to_string(opt.level)
                        : "recorded without --level, not with --level " + std::to_string(opt.level);
        return false;
    }
    opt.seed = h.seed;
    opt.seedGiven = true;
    opt.width = h.width;
    opt.height = h.height;
    opt.level = h.level;
    return true;
}

// The input script of --script, checked whole before anything runs; 0, or the exit code.
int LoadScript(HostOptions& opt, std::vector<qe::InputEvent>& script)
{
    std::string error;
    qe::ScriptHeader recorded;
    if (!opt.script.empty() && !qe::InputScript::load(opt.script, script, error, &recorded)) {
        std::fprintf(stderr, "quorel: --script %s\n", error.c_str());
        return 2;
    }
    if (recorded.present && !ApplyRecordedHeader(recorded, opt, error)) {
        std::fprintf(stderr, "quorel: --script %s: %s\n", opt.script.c_str(), error.c_str());
        return 2;
    }
    for (const qe::InputEvent& e : script) {
        const bool key = e.kind == qe::InputEvent::Kind::KeyDown || e.kind == qe::InputEvent::Kind::KeyUp;
        if (key && !qe::Backend::isKeyName(e.key)) {
            std::fprintf(stderr, "quorel: --script %s: frame %llu: \"%s\" is not a key name (Space, Left, J, ...)\n",
                         opt.script.c_str(), static_cast<unsigned long long>(e.frame), e.key.c_str());
            return 2;
        }
    }
    return 0;
}

// The resource folder and the level of --level; 0, or the exit code.
int SelectContent(HostOptions& opt)
{
    qe::FileUtils& files = qe::FileUtils::instance();
    const std::string resources = opt.resources.empty() ? DefaultResources(QUOREL_DEFAULT_RESOURCES) : opt.resources;
    files.setResourceRoot(resources);
    // The build's own resources were copied from the source tree's content: saving there counts too.
    if (opt.watch && opt.content.empty() && resources == QUOREL_DEFAULT_RESOURCES) opt.content = QUOREL_CONTENT_DIR;
    if (opt.level > 0) {
        // Only a level the tables hold can be entered.
        CTable* sections = g_pGameinfo->GetTable(CSV_SCENES_SMALL);
        if (sections) sections->Location("ID", opt.level);
        if (!sections || sections->IsEnd()) {
            std::fprintf(stderr, "quorel: --level %d: data/scenes_small.csv has no section of that level\n", opt.level);
            return 2;
        }
        CUIQuorelLogoScene::msnStartLevel = opt.level;
    }
    return 0;
}

// What the run writes: its recording, its trace and the player's folder; 0, or the exit code.
int OpenOutputs(const HostOptions& opt, uint32_t seed, qe::InputRecorder& recorder, qe::Director* director)
{
    std::string error;
    // The run's input as a script that replays it: what it was started with goes first.
    if (!opt.record.empty()) {
        qe::ScriptHeader header;
        header.present = true;
        header.seed = seed;
        header.width = opt.width;
        header.height = opt.height;
        header.level = opt.level;
        if (!recorder.open(opt.record, header, error)) {
            std::fprintf(stderr, "quorel: --record %s\n", error.c_str());
            return 2;
        }
    }
    if (!opt.trace.empty()) {
        if (!qe::Trace::open(opt.trace, error)) {
            std::fprintf(stderr, "quorel: --trace %s\n", error.c_str());
            return 2;
        }
        qe::Trace::setFrameSource([director] { return director->getTotalFrames(); });
    }
    if (!qe::FileUtils::createDirectories(opt.dataDir)) {
        std::fprintf(stderr, "quorel: --data-dir %s: cannot create the folder\n", opt.dataDir.c_str());
        return 2;
    }
    qe::FileUtils::instance().setWritablePath(opt.dataDir);
    // One process per player's folder: a second one would answer from stale balances.
    if (!qe::FileUtils::lockFolder(opt.dataDir, error)) {
        std::fprintf(stderr, "quorel: --data-dir: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

qe::BackendConfig BackendConfigFor(const HostOptions& opt, const std::vector<qe::InputEvent>& script)
{
    qe::BackendConfig config;
    config.width = opt.width;
    config.height = opt.height;
    config.title = "Quorel";
    // A window plays with the pads on the machine; a script's pad is a virtual one, alone.
    bool scriptedPad = false;
    for (const qe::InputEvent& e : script) scriptedPad = scriptedPad || e.isPad();
    config.gamepads = !opt.headless || scriptedPad;
    config.virtualPadsOnly = scriptedPad;
    if (opt.headless) {
        config.render = opt.screenshots.empty() ? qe::RenderMode::None : qe::RenderMode::Software;
        config.audio = qe::AudioMode::Silent;
    } else {
        config.render = qe::RenderMode::Window;
        config.audio = qe::AudioMode::Mixer;
    }
    return config;
}

// The frame loop: every input, from the window, the script or the bot, takes one way in.
class CFrameLoop {
public:
    CFrameLoop(const HostOptions& opt, const std::vector<qe::InputEvent>& script, qe::InputRecorder& recorder,
               qe::Backend& backend, qe::View* view, AppDelegate& app)
        : mOpt(opt), mScript(script), mRecorder(recorder), mBackend(backend), mpView(view), mApp(app)
    {
    }

    // Runs until the frame count, a quit or the game's own end; the exit code.
    int Run(CSectionWatch* watch, CAutoplay* bot);

private:
    void Deliver(qe::InputEvent e);
    void TakeHostEvents();
    bool TakeScreenshots();
    void Pace();

    const HostOptions& mOpt;
    const std::vector<qe::InputEvent>& mScript;
    qe::InputRecorder& mRecorder;
    qe::Backend& mBackend;
    qe::View* mpView;
    AppDelegate& mApp;

    uint64_t mnFrame = 0;
    bool mbQuit = false;
    size_t mnNext = 0;
    size_t mnNextPad = 0;
    std::vector<qe::HostEvent> mvEvents;
    std::vector<qe::InputEvent> mvPlayed;
    std::chrono::steady_clock::time_point mLast = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mNextFrame = mLast;
};

void CFrameLoop::Deliver(qe::InputEvent e)
{
    e.frame = mnFrame;
    mRecorder.write(e);
    if (e.kind != qe::InputEvent::Kind::Lifecycle) {
        dispatchInput(e);
        return;
    }
    traceLifecycle(e.key.c_str());
    if (e.key == "quit")
        mbQuit = true;
    else if (e.key == "background")
        mApp.applicationDidEnterBackground();
    else if (e.key == "foreground")
        mApp.applicationWillEnterForeground();
    else if (e.key == "focus_lost")
        mApp.applicationDidLoseFocus();
    else if (e.key == "pad_removed")
        mApp.applicationDidLoseGamepad();
}

void CFrameLoop::TakeHostEvents()
{
    mvEvents.clear();
    for (; mnNextPad < mScript.size() && mScript[mnNextPad].frame <= mnFrame; ++mnNextPad)
        if (mScript[mnNextPad].isPad()) FeedPad(mBackend, mScript[mnNextPad]);
    mBackend.pollEvents(mvEvents);
    for (const qe::HostEvent& e : mvEvents) {
        if (mbQuit) break;
        if (e.type == qe::HostEvent::Type::Resized) {
            mpView->resizeFrame(e.x, e.y);
            continue;
        }
        // The window's own key: not the game's input, and not recorded.
        if ((e.type == qe::HostEvent::Type::KeyDown || e.type == qe::HostEvent::Type::KeyUp) && e.key == "F11") {
            if (e.type == qe::HostEvent::Type::KeyDown) ToggleFullscreen(mBackend);
            continue;
        }
        const qe::Size win = mBackend.getFrameSize();
        const qe::Size fs = mpView->getFrameSize();
        // Window points to frame pixels (they differ on high-density screens).
        const qe::Vec2 px{e.x * fs.width / win.width, e.y * fs.height / win.height};
        qe::InputEvent in;
        in.touchId = e.touchId;
        in.location = mpView->frameToDesign(px);
        in.key = e.key;
        switch (e.type) {
        // The mouse and each finger are touches of their own.
        case qe::HostEvent::Type::TouchDown: in.kind = qe::InputEvent::Kind::TouchDown; break;
        case qe::HostEvent::Type::TouchMove: in.kind = qe::InputEvent::Kind::TouchMove; break;
        case qe::HostEvent::Type::TouchUp: in.kind = qe::InputEvent::Kind::TouchUp; break;
        case qe::HostEvent::Type::KeyDown: in.kind = qe::InputEvent::Kind::KeyDown; break;
        case qe::HostEvent::Type::KeyUp: in.kind = qe::InputEvent::Kind::KeyUp; break;
        case qe::HostEvent::Type::Quit: in = Lifecycle("quit"); break;
        case qe::HostEvent::Type::Background: in = Lifecycle("background"); break;
        case qe::HostEvent::Type::Foreground: in = Lifecycle("foreground"); break;
        case qe::HostEvent::Type::FocusLost: in = Lifecycle("focus_lost"); break;
        case qe::HostEvent::Type::Resized: continue; // handled above
        case qe::HostEvent::Type::PadAdded: in = Lifecycle("pad_added"); break;
        // Pulled out during a level: it stops, as when the window loses the keys.
        case qe::HostEvent::Type::PadRemoved: in = Lifecycle("pad_removed"); break;
        }
        Deliver(in);
    }
}

// False when a picture of this frame could not be written.
bool CFrameLoop::TakeScreenshots()
{
    bool ok = true;
    for (const HostOptions::Shot& s : mOpt.screenshots) {
        if (s.frame != mnFrame) continue;
        std::string why;
        if (!mBackend.getRenderer()->saveScreenshot(s.path, why)) {
            std::fprintf(stderr, "quorel: --screenshot %s\n", why.c_str());
            ok = false;
        }
    }
    return ok;
}

// With vsync the present waited for the display; without it, wait out the animation
// interval on a fixed cadence (after a stall it starts again rather than racing to catch
// up). A present that did not wait (a minimised window) still costs half an interval, so an
// idle screen never spins a core.
void CFrameLoop::Pace()
{
    qe::Director* director = qe::Director::getInstance();
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(director->getAnimationInterval()));
    const auto now = std::chrono::steady_clock::now();
    if (mBackend.getRenderer()->presentWaitsForDisplay()) {
        std::this_thread::sleep_until(mLast + interval / 2);
    } else {
        mNextFrame += interval;
        if (mNextFrame < now) mNextFrame = now;
        std::this_thread::sleep_until(mNextFrame);
    }
}

int CFrameLoop::Run(CSectionWatch* watch, CAutoplay* bot)
{
    qe::Director* director = qe::Director::getInstance();
    qe::Renderer* drawing = mBackend.getRenderer();
    // Headless frames without a screenshot need no pixels.
    qe::NullRenderer skip;
    int rc = 0;
    uint64_t lastFrame = 0;
    HostStats stats;
    stats.begin(1);
    for (mnFrame = 1; mOpt.frames < 0 || mnFrame <= uint64_t(mOpt.frames); ++mnFrame) {
        TakeHostEvents();
        while (!mbQuit && mnNext < mScript.size() && mScript[mnNext].frame <= mnFrame) Deliver(mScript[mnNext++]);
        if (gnStopAsked && !mbQuit) {
            gnStopAsked = 0;
            Deliver(Lifecycle("quit"));
        }
        if (bot && !mbQuit) {
            mvPlayed.clear();
            bot->Frame(mnFrame, mvPlayed);
            for (const qe::InputEvent& e : mvPlayed) Deliver(e);
        }
        if (mbQuit) break;
        if (watch) watch->Frame();

        bool shot = false;
        for (const HostOptions::Shot& s : mOpt.screenshots) shot = shot || s.frame == mnFrame;
        if (mOpt.headless) director->setRenderer(shot ? drawing : &skip);
        if (shot) drawing->requestCapture();

        // Every frame is one interval of game time, in a window too: the clock's jitter
        // never enters the game, so a window run replays headless frame by frame.
        mLast = std::chrono::steady_clock::now();
        director->mainLoop(float(director->getAnimationInterval()));

        if (!TakeScreenshots()) rc = 1;
        lastFrame = mnFrame;
        if (mOpt.statsEvery && mnFrame % mOpt.statsEvery == 0) {
            Json::Value sample = stats.sample(mnFrame);
            if (qe::Trace::isOpen())
                qe::Trace::write(sample);
            else
                std::fprintf(stderr, "quorel: frame %llu: %s\n", static_cast<unsigned long long>(mnFrame),
                             qe::writeJsonCompact(sample).c_str());
        }
        if (director->isEnded()) {
            traceLifecycle("end"); // the game ended itself (its exit button)
            break;
        }
        if (!mOpt.headless) Pace();
    }
    // A picture asked for and never taken is a failed run, not a quiet success.
    for (const HostOptions::Shot& s : mOpt.screenshots) {
        if (s.frame >= 1 && s.frame <= lastFrame) continue;
        std::fprintf(stderr, "quorel: --screenshot %llu:%s: not written, the run ended at frame %llu\n",
                     static_cast<unsigned long long>(s.frame), s.path.c_str(),
                     static_cast<unsigned long long>(lastFrame));
        rc = 1;
    }
    // The game could not go on (it said why on screen): not a clean run.
    if (director->getExitStatus() != 0) rc = director->getExitStatus();
    director->setRenderer(nullptr);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    HostOptions opt;
    std::string error;
    if (!ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
        std::fprintf(stderr, "quorel: %s (quorel --help lists the options)\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(HostUsage(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("quorel %s\n", QUOREL_VERSION);
        return 0;
    }

    // Everything the command line names is judged before anything runs.
    if (!CheckHostPaths(opt, error)) {
        std::fprintf(stderr, "quorel: %s\n", error.c_str());
        return 2;
    }
    std::vector<qe::InputEvent> script;
    if (int rc = LoadScript(opt, script)) return rc;
    if (int rc = SelectContent(opt)) return rc;

    const uint32_t seed = opt.seedGiven ? opt.seed : uint32_t(std::time(nullptr));
    qe::Random::seed(seed);
    qe::Random::setFixedSeed(opt.seedGiven);

    qe::Director* director = qe::Director::getInstance();
    qe::InputRecorder recorder;
    if (int rc = OpenOutputs(opt, seed, recorder, director)) return rc;

    std::unique_ptr<qe::Backend> backend = qe::Backend::create(BackendConfigFor(opt, script), error);
    if (!backend) {
        std::fprintf(stderr, "quorel: %s\n", error.c_str());
        return 1;
    }
    const qe::Size frameSize = backend->getFrameSize();
    qe::View* view = qe::View::createWithRect("Quorel", qe::Rect(0, 0, frameSize.width, frameSize.height));
    director->setView(view);

    int rc = 0;
    {
        AppDelegate app;
        if (!app.applicationDidFinishLaunching()) {
            std::fprintf(stderr, "quorel: the game did not start\n");
            return 1;
        }
        if (!opt.headless && qe::UserDefault::instance().getBoolForKey("fullscreen", false))
            backend->setFullscreen(true);
        std::unique_ptr<CSectionWatch> watch;
        if (opt.watch) {
            watch = std::make_unique<CSectionWatch>(opt.content);
            std::signal(SIGINT, AskStop);
            std::signal(SIGTERM, AskStop);
        }
        std::unique_ptr<CAutoplay> bot;
        if (opt.autoplay) {
            E_BOT_STRATEGY strategy = BOT_PLAY;
            BotStrategyByName(opt.strategy, strategy);
            bot = std::make_unique<CAutoplay>(seed, opt.level, strategy);
        }
        CFrameLoop loop(opt, script, recorder, *backend, view, app);
        rc = loop.Run(watch.get(), bot.get());
        director->reset();
    }
    qe::Trace::close();
    backend.reset();
    return rc;
}
