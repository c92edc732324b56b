// The window backend under SDL's dummy video driver: what the host hears from the window.
#include "engine/backend/Backend.h"
#include "engine/audio/Audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qe;
using Type = HostEvent::Type;

namespace {

// Sets an environment variable for one scope; restores what was there.
class EnvOverride {
public:
    // A null value unsets the variable for the scope. The name is kept as a bare pointer, so it
    // has to outlive this object; the tests here pass string literals.
    EnvOverride(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before anything is set, because the text getenv returns may be
        // overwritten or freed by a later setenv or unsetenv.
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride()
    {
        // A variable that was unset is unset again, not left as an empty string: SDL and other
        // readers can treat the two differently. had_ keeps them apart, as old_ is empty in both
        // cases.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Returns null and fills error when no window can be had. The 64 x 40 size is what the finger
// tests multiply their fractions by, so changing it changes their expected pixels.
std::unique_ptr<Backend> windowBackend(std::string& error)
{
    BackendConfig c;
    c.render = RenderMode::Window;
    c.audio = AudioMode::Silent;
    c.width = 64;
    c.height = 40;
    return Backend::create(c, error);
}

// Only queues the event: nothing is heard until the backend's next pollEvents, so a test can line
// up several and read the result of the whole sequence at once.
void pushWindowEvent(Uint8 which)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    SDL_PushEvent(&e);
}

// The zeroed event leaves which at 0, not SDL_TOUCH_MOUSEID, so this counts as a real mouse and
// not as SDL's copy of a finger.
void pushButton(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The button mask in the motion stays 0, so the backend can tell a drag from a hover only by the
// press it saw earlier.
void pushMotion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// SDL gives finger positions as fractions of the window, from 0 to 1, not as pixels: x 0.25 in the
// 64 wide window is pixel 16.
void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 77; // a device SDL does not know: not a touchpad
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

// What SDL adds for a screen's first finger: the same touch as the mouse.
void pushTouchMouse(Uint32 type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    // motion and button are separate members of the event union, so the one that belongs to the
    // type is filled. The which value is the one mark that sets these apart from the mouse.
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = SDL_TOUCH_MOUSEID;
        e.motion.x = x, e.motion.y = y;
    } else {
        e.button.which = SDL_TOUCH_MOUSEID;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x, e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// Drops everything but the kind of each event, so that order and count can be compared in a single
// expectation.
std::vector<Type> types(const std::vector<HostEvent>& events)
{
    std::vector<Type> out;
    for (const HostEvent& e : events) out.push_back(e.type);
    return out;
}

} // namespace

// Each test gets its own backend and window, with the events of opening already drained, so what
// poll() returns comes from the test's own actions.
class BackendWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        backend = windowBackend(error);
        // A failed assertion here keeps the test body from running, so the tests may use backend
        // without a null check.
        ASSERT_TRUE(backend) << error;
        std::vector<HostEvent> opening; // whatever the driver says as the window opens
        backend->pollEvents(opening);
    }
    // Takes what has been queued since the last poll; a second call straight after does not repeat
    // those events.
    std::vector<HostEvent> poll()
    {
        std::vector<HostEvent> out;
        backend->pollEvents(out);
        return out;
    }
    std::unique_ptr<Backend> backend;
};

// One run: the window events pushed, in order, and the exact list the host should hear. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct LifecycleCase {
    const char* name;
    std::vector<Uint8> windowEvents;
    std::vector<Type> heard;
};

class BackendLifecycleTest : public BackendWindowTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(BackendLifecycleTest, BackgroundAndForegroundAlternate)
{
    // All events go in before the single poll, so the backend has to follow the minimised state
    // from event to event and cannot just compare the state before and after.
    for (Uint8 w : GetParam().windowEvents) pushWindowEvent(w);
    EXPECT_EQ(types(poll()), GetParam().heard);
}

// Maximised is the case that depends on what came before: after a minimise it means the window is
// back and gives Foreground, while without one it gives nothing. In the hidden and shown case six
// window events give only two host events.
INSTANTIATE_TEST_SUITE_P(
    Window, BackendLifecycleTest,
    ::testing::Values(LifecycleCase{"MinimiseThenRestore",
                                    {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                                    {Type::Background, Type::Foreground}},
                      // Iconifying under X reports hidden as well; a window manager unmaps while it reparents.
                      LifecycleCase{"HiddenAndShownAreNotTheLifecycle",
                                    {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_MINIMIZED,
                                     SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED},
                                    {Type::Background, Type::Foreground}},
                      LifecycleCase{"MinimisedTwiceIsOneBackground",
                                    {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                                    {Type::Background, Type::Foreground}},
                      LifecycleCase{"RestoringAWindowThatWasNotMinimisedSaysNothing",
                                    {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MAXIMIZED},
                                    {}},
                      LifecycleCase{"MinimisedFromMaximisedComesBackMaximised",
                                    {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MAXIMIZED},
                                    {Type::Background, Type::Foreground}}),
    [](const ::testing::TestParamInfo<LifecycleCase>& tp) { return std::string(tp.param.name); });

// Eight events go in and three come out. The right button neither starts a touch nor ends the left
// one's: its release comes while the left is held, and the left release after it must still be
// heard as the TouchUp.
TEST_F(BackendWindowTest, TheLeftButtonIsOneTouchFromPressToRelease)
{
    pushMotion(1, 1);                                     // not pressed: no touch
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 2); // a release without a press
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 3);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    pushMotion(12, 22);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 12, 22);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 14, 24);
    pushMotion(15, 25);
    const std::vector<HostEvent> heard = poll();
    // Asserted, not just expected, because the lines below index heard[0] to heard[2].
    ASSERT_EQ(types(heard), (std::vector<Type>{Type::TouchDown, Type::TouchMove, Type::TouchUp}));
    for (const HostEvent& e : heard) EXPECT_EQ(e.touchId, kMouseTouchId);
    EXPECT_EQ(heard[0].x, 10.f);
    EXPECT_EQ(heard[0].y, 20.f);
    EXPECT_EQ(heard[1].x, 12.f);
    EXPECT_EQ(heard[2].y, 24.f);
}

// Two fingers on a touch screen while the mouse is held: three touches, each with its own
// id from down to up, in window pixels (the window is 64 x 40).
TEST_F(BackendWindowTest, FingersAreTouchesOfTheirOwnBesideTheMouse)
{
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5);
    // 0.25 of 64 and 0.5 of 40 give pixel (16, 20).
    pushFinger(SDL_FINGERDOWN, 501, 0.25f, 0.5f); // the move pad
    pushTouchMouse(SDL_MOUSEBUTTONDOWN, 16, 20);  // SDL's copy of that finger
    pushFinger(SDL_FINGERDOWN, 502, 0.75f, 0.5f); // the attack button, held at the same time
    pushFinger(SDL_FINGERMOTION, 501, 0.5f, 0.25f);
    pushTouchMouse(SDL_MOUSEMOTION, 32, 10);
    pushFinger(SDL_FINGERUP, 501, 0.5f, 0.25f);
    pushTouchMouse(SDL_MOUSEBUTTONUP, 32, 10);
    pushFinger(SDL_FINGERMOTION, 501, 0.1f, 0.1f); // lifted: heard no more
    // Finger 502 still holds the second id, so 503 gets the first one, which 501 gave back when it
    // lifted.
    pushFinger(SDL_FINGERDOWN, 503, 0.5f, 0.5f);   // takes the free id again
    pushFinger(SDL_FINGERUP, 502, 0.75f, 0.5f);
    pushFinger(SDL_FINGERUP, 999, 0.f, 0.f); // never went down
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 6, 6);
    const std::vector<HostEvent> heard = poll();

    struct Heard {
        Type type;
        int id;
        float x, y;
    };
    // Thirteen events were pushed and eight are heard. The five that drop out are the three mouse
    // copies of the finger, the motion of 501 after it lifted, and the release of 999.
    const Heard expected[] = {
        {Type::TouchDown, kMouseTouchId, 5, 5},
        {Type::TouchDown, kFirstFingerTouchId, 16, 20},
        {Type::TouchDown, kFirstFingerTouchId + 1, 48, 20},
        {Type::TouchMove, kFirstFingerTouchId, 32, 10},
        {Type::TouchUp, kFirstFingerTouchId, 32, 10},
        {Type::TouchDown, kFirstFingerTouchId, 32, 20},
        {Type::TouchUp, kFirstFingerTouchId + 1, 48, 20},
        {Type::TouchUp, kMouseTouchId, 6, 6},
    };
    ASSERT_EQ(heard.size(), std::size(expected));
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].type, expected[i].type);
        EXPECT_EQ(heard[i].touchId, expected[i].id);
        EXPECT_FLOAT_EQ(heard[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(heard[i].y, expected[i].y);
    }
}

TEST_F(BackendWindowTest, FingersBeyondTheOnesFollowedAreIgnoredUntilOneLifts)
{
    // The loop runs to kMaxFingers inclusive, so it puts down one finger more than can be
    // followed.
    for (int f = 0; f <= kMaxFingers; ++f) pushFinger(SDL_FINGERDOWN, 100 + f, 0.5f, 0.5f);
    pushFinger(SDL_FINGERUP, 100 + kMaxFingers, 0.5f, 0.5f); // the one that was not followed
    // Finger 103 was the fourth down and holds the first finger id plus 3, which 200 then takes
    // over. This needs kMaxFingers to be at least 4.
    pushFinger(SDL_FINGERUP, 103, 0.5f, 0.5f);
    pushFinger(SDL_FINGERDOWN, 200, 0.5f, 0.5f);
    const std::vector<HostEvent> heard = poll();
    // One down for each followed finger, then the up of 103 and the down of 200. The extra finger
    // adds neither a down nor an up.
    ASSERT_EQ(heard.size(), size_t(kMaxFingers) + 2);
    EXPECT_EQ(heard[kMaxFingers - 1].touchId, kFirstFingerTouchId + kMaxFingers - 1);
    EXPECT_EQ(heard[kMaxFingers].type, Type::TouchUp);
    EXPECT_EQ(heard[kMaxFingers].touchId, kFirstFingerTouchId + 3);
    EXPECT_EQ(heard[kMaxFingers + 1].type, Type::TouchDown);
    EXPECT_EQ(heard[kMaxFingers + 1].touchId, kFirstFingerTouchId + 3);
}

TEST_F(BackendWindowTest, TheWindowResizesAndGoesFullScreenAndBack)
{
    SDL_Window* w = nullptr; // the one window there is
    // The test has no handle to the window, so it tries ids upwards; SDL returns null for an id
    // that has no window.
    for (Uint32 id = 1; id < 1000 && !w; ++id) w = SDL_GetWindowFromID(id);
    ASSERT_TRUE(w);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE);
    SDL_SetWindowSize(w, 128, 50);
    std::vector<HostEvent> events;
    backend->pollEvents(events);
    // Searched for, not taken as the first event, since a resize may bring other events with it.
    auto resized =
        std::find_if(events.begin(), events.end(), [](const HostEvent& e) { return e.type == Type::Resized; });
    ASSERT_NE(resized, events.end());
    EXPECT_EQ(resized->x, 128.f);
    EXPECT_EQ(resized->y, 50.f);
    EXPECT_EQ(backend->getFrameSize(), Size(128.f, 50.f));
    EXPECT_FALSE(backend->isFullscreen());
    ASSERT_TRUE(backend->setFullscreen(true));
    EXPECT_TRUE(backend->isFullscreen());
    ASSERT_TRUE(backend->setFullscreen(false));
    EXPECT_FALSE(backend->isFullscreen());
}

TEST_F(BackendWindowTest, ClosingTheWindowIsQuit)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_EQ(types(poll()), std::vector<Type>{Type::Quit});
}

// The override stands before the backend, so the backend is destroyed first and the variable is
// restored after it.
TEST(BackendAudioTest, NoSoundDeviceFallsBackToSilenceAndLeavesNoAudioRunning)
{
    EnvOverride driver("SDL_AUDIODRIVER", "no-such-sound-driver");
    BackendConfig c;
    c.render = RenderMode::None;
    c.audio = AudioMode::Mixer;
    std::string error;
    std::unique_ptr<Backend> backend = Backend::create(c, error);
    ASSERT_TRUE(backend) << error;
    ASSERT_NE(Audio::getInstance().getBackend(), nullptr);
    EXPECT_STREQ(Audio::getInstance().getBackend()->getName(), "silent");
    // The failed attempt to open the mixer must not leave SDL's audio subsystem initialised behind
    // the silent backend.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// Headless runs go on for hours: their audio must keep nothing per call.
TEST(BackendAudioTest, HeadlessModesPlayOnTheSilentBackendThatKeepsNoCalls)
{
    for (RenderMode mode : {RenderMode::None, RenderMode::Software}) {
        BackendConfig c;
        c.render = mode;
        // The audio mode is not set here on purpose: this checks what a config has when only the
        // render mode is chosen.
        EXPECT_EQ(c.audio, AudioMode::Silent) << "the default";
        std::string error;
        std::unique_ptr<Backend> backend = Backend::create(c, error);
        ASSERT_TRUE(backend) << error;
        Audio& audio = Audio::getInstance();
        EXPECT_STREQ(audio.getBackend()->getName(), "silent");
        EXPECT_EQ(audio.getRecording(), nullptr) << "nothing records the calls";
    }
}

TEST(BackendNoDisplayTest, AnInvisibleFallbackWindowIsRefused)
{
    // With all three variables gone SDL has to pick a driver by itself. They come back at the end
    // of the scope, also when the test is skipped.
    EnvOverride driver("SDL_VIDEODRIVER", nullptr);
    EnvOverride x("DISPLAY", nullptr);
    EnvOverride wayland("WAYLAND_DISPLAY", nullptr);
    // Which driver SDL settles on here depends on the machine (a console may have a DRM screen).
    if (SDL_VideoInit(nullptr) != 0) GTEST_SKIP() << "no video driver at all: " << SDL_GetError();
    // The name is copied before SDL_VideoQuit, because it belongs to the driver that call shuts
    // down.
    const std::string chosen = SDL_GetCurrentVideoDriver();
    SDL_VideoQuit();
    if (chosen != "offscreen" && chosen != "dummy") GTEST_SKIP() << "SDL found a screen: " << chosen;

    std::string error;
    EXPECT_FALSE(windowBackend(error));
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
    EXPECT_NE(error.find("--headless"), std::string::npos) << error;
    // A refused window must also shut down the video subsystem it started in order to find out.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
