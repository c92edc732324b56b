// A game controller through SDL's game controller interface, driven by SDL's virtual
// joystick under the dummy video driver: its controls become the keys the "pad" map names,
// plugging and pulling it out are reported, and a pulled pad lets go of what it held.
#include "engine/backend/Backend.h"
#include "engine/input/KeyBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qe;
using Type = HostEvent::Type;

namespace {

// The parameter is the render mode, so each test runs once with a window and once without: pads
// have to work in both.
class Gamepad : public ::testing::TestWithParam<RenderMode> {
protected:
    void SetUp() override
    {
        // The bindings are one instance shared by the whole process, so a test that changes them
        // would affect the next. That is why they are reset here and again in TearDown.
        KeyBindings& keys = KeyBindings::instance();
        keys.definePadControl("a", {"Space", "Return"});
        keys.definePadControl("b", {"Backspace"});
        keys.definePadControl("dpleft", {"Left"});
        // Shares the Left key with dpleft, which the test of two controls for one key relies on.
        keys.definePadControl("leftstick_left", {"Left"});
        keys.definePadControl("leftstick_right", {"Right"});
        keys.definePadControl("leftstick_up", {"Up"});
        keys.definePadControl("righttrigger", {"J"});
        keys.definePadControl("start", {"Escape"});
        keys.resetToDefaults();
        BackendConfig c;
        c.render = GetParam();
        c.width = 64;
        c.height = 40;
        c.gamepads = true;
        c.virtualPadsOnly = true;
        std::string error;
        backend_ = Backend::create(c, error);
        ASSERT_TRUE(backend_) << error;
        ASSERT_TRUE(backend_->plugVirtualPad(error)) << error;
        // Throws away the report of the pad just plugged in, so that a test's first poll holds
        // only its own events.
        poll();
        ASSERT_EQ(backend_->getPadCount(), 1u);
    }
    void TearDown() override
    {
        backend_.reset();
        KeyBindings::instance().resetToDefaults();
    }
    // What the host hears from the pad, as "down NAME" / "up NAME" / "added" / "removed".
    std::vector<std::string> poll()
    {
        // Keeps the order of the events and drops kinds not named here, such as those of the
        // window, so the expected lists are the same in both render modes.
        std::vector<HostEvent> events;
        backend_->pollEvents(events);
        std::vector<std::string> heard;
        for (const HostEvent& e : events) {
            if (e.type == Type::KeyDown) heard.push_back("down " + e.key);
            if (e.type == Type::KeyUp) heard.push_back("up " + e.key);
            if (e.type == Type::PadAdded) heard.push_back("added");
            if (e.type == Type::PadRemoved) heard.push_back("removed");
        }
        return heard;
    }
    using Heard = std::vector<std::string>;
    std::unique_ptr<Backend> backend_;
};

// One control may press several keys; they go down, and come up, in the order its entry lists
// them.
TEST_P(Gamepad, ButtonsPressTheKeysTheirEntryNames)
{
    std::string error;
    ASSERT_TRUE(backend_->setVirtualPadButton("a", true, error)) << error;
    EXPECT_EQ(poll(), (Heard{"down Space", "down Return"}));
    ASSERT_TRUE(backend_->setVirtualPadButton("a", false, error)) << error;
    EXPECT_EQ(poll(), (Heard{"up Space", "up Return"}));
    ASSERT_TRUE(backend_->setVirtualPadButton("start", true, error)) << error;
    EXPECT_EQ(poll(), (Heard{"down Escape"}));
    ASSERT_TRUE(backend_->setVirtualPadButton("start", false, error)) << error;
    EXPECT_EQ(poll(), (Heard{"up Escape"}));
    // A trigger pressed as a button is pressed all the way.
    ASSERT_TRUE(backend_->setVirtualPadButton("righttrigger", true, error)) << error;
    EXPECT_EQ(poll(), (Heard{"down J"}));
    // A control nobody bound presses nothing.
    ASSERT_TRUE(backend_->setVirtualPadButton("y", true, error)) << error;
    EXPECT_EQ(poll(), Heard{});
    // Unlike "y", which is a real control that has no key, "z" is no control at all: the call
    // fails and the message quotes the name.
    EXPECT_FALSE(backend_->setVirtualPadButton("z", true, error));
    EXPECT_NE(error.find("\"z\""), std::string::npos) << error;
}

// The gap between the two thresholds is what keeps a key steady: at -0.4 Left is not pressed on
// the way out, yet stays held on the way back from -0.6.
TEST_P(Gamepad, TheStickAndTheTriggerPressPastHalfWayAndLetGoBelowAThird)
{
    std::string error;
    struct Step {
        const char* axis;
        float value;
        Heard heard;
    };
    // The steps build on each other, as an axis keeps its value until it is set again. With leftx
    // at 0.9, lefty at -0.6 presses nothing; once leftx falls to 0.1, Right goes up and Up goes
    // down although lefty has not moved.
    const Step steps[] = {
        {"leftx", -0.4f, {}},
        {"leftx", -0.6f, {"down Left"}},
        {"leftx", -0.4f, {}}, // still held: no flutter near the edge
        {"leftx", -0.2f, {"up Left"}},
        {"leftx", 0.9f, {"down Right"}},
        {"lefty", -0.6f, {}}, // up while running right: the side outweighs it
        {"leftx", 0.1f, {"up Right", "down Up"}},
        {"lefty", 0.f, {"up Up"}},
        {"righttrigger", 0.7f, {"down J"}},
        {"righttrigger", 0.f, {"up J"}},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(backend_->setVirtualPadAxis(s.axis, s.value, error)) << error;
        // Polled after every step, so a key that comes one step early or late fails at that step.
        EXPECT_EQ(poll(), s.heard) << s.axis << " " << s.value;
    }
}

// Left is held by the d-pad and the stick together. The second press is silent, and so is the
// first release; only when the stick is centred too does the key come up.
TEST_P(Gamepad, TwoControlsForOneKeyLetItGoWhenBothDo)
{
    std::string error;
    ASSERT_TRUE(backend_->setVirtualPadButton("dpleft", true, error)) << error;
    EXPECT_EQ(poll(), (Heard{"down Left"}));
    ASSERT_TRUE(backend_->setVirtualPadAxis("leftx", -1.f, error)) << error;
    EXPECT_EQ(poll(), Heard{});
    ASSERT_TRUE(backend_->setVirtualPadButton("dpleft", false, error)) << error;
    EXPECT_EQ(poll(), Heard{});
    ASSERT_TRUE(backend_->setVirtualPadAxis("leftx", 0.f, error)) << error;
    EXPECT_EQ(poll(), (Heard{"up Left"}));
}

TEST_P(Gamepad, APulledPadLetsGoOfWhatItHeldAndPluggingInAgainWorks)
{
    std::string error;
    ASSERT_TRUE(backend_->setVirtualPadAxis("leftx", 1.f, error)) << error;
    ASSERT_TRUE(backend_->setVirtualPadButton("b", true, error)) << error;
    EXPECT_EQ(poll(), (Heard{"down Right", "down Backspace"}));
    ASSERT_TRUE(backend_->unplugVirtualPad());
    Heard heard = poll();
    // The two releases may come in either order, so they are counted, but "removed" has to be
    // last: by then the host has been told of every release.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.back(), "removed");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "up Right"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "up Backspace"), 1);
    EXPECT_EQ(backend_->getPadCount(), 0u);

    // The new pad starts with nothing held, so "added" is heard alone, with no key from the pad
    // that was pulled.
    ASSERT_TRUE(backend_->plugVirtualPad(error)) << error;
    EXPECT_EQ(poll(), Heard{"added"});
    ASSERT_TRUE(backend_->setVirtualPadButton("a", true, error)) << error;
    EXPECT_EQ(poll(), (Heard{"down Space", "down Return"}));
}

TEST_P(Gamepad, TheSettingsMapDecidesWhatAControlPresses)
{
    std::string error;
    KeyBindings& keys = KeyBindings::instance();
    keys.setKeyNameCheck(&Backend::isKeyName);
    Json::Value map(Json::objectValue), pad(Json::objectValue);
    // Replaces the whole default entry: "a" now presses K alone, not Space and Return as well. The
    // empty string for "b" takes its key away and is not reported as a problem.
    pad["a"] = "K";
    pad["b"] = "";
    std::vector<std::string> problems;
    bool changed = false;
    // Applied while the backend is already running with its pad plugged in, so the new map has to
    // reach a pad that is in use.
    keys.apply(map, pad, problems, changed);
    EXPECT_TRUE(problems.empty());
    ASSERT_TRUE(backend_->setVirtualPadButton("a", true, error)) << error;
    ASSERT_TRUE(backend_->setVirtualPadButton("b", true, error)) << error;
    // Both buttons were pressed before this one poll, so the single entry also shows that "b"
    // pressed nothing.
    EXPECT_EQ(poll(), (Heard{"down K"}));
}

INSTANTIATE_TEST_SUITE_P(Backend, Gamepad, ::testing::Values(RenderMode::Window, RenderMode::None),
                         [](const ::testing::TestParamInfo<RenderMode>& tp) {
                             return tp.param == RenderMode::Window ? std::string("DummyWindow")
                                                                   : std::string("NoWindow");
                         });

// A plain test without the fixture, as the fixture turns gamepads on. The backend itself is
// created all the same; only plugging in is refused, with the reason in error.
TEST(GamepadOff, AVirtualPadNeedsGamepadsOn)
{
    BackendConfig c;
    c.render = RenderMode::None;
    std::string error;
    auto backend = Backend::create(c, error);
    ASSERT_TRUE(backend) << error;
    EXPECT_FALSE(backend->plugVirtualPad(error));
    EXPECT_NE(error.find("gamepads are off"), std::string::npos) << error;
}

} // namespace
