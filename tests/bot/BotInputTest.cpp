// The bot's fingers and keys: what goes out, frame by frame.
#include "bot/BotInput.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using K = qe::InputEvent::Kind;

// Runs one frame of input: Begin gets the frame number and the list to fill, then act makes its
// calls. Without act, the list holds only what Begin itself sent, such as a lift that fell due.
// The list is local, so calls that send events belong inside act.
std::vector<qe::InputEvent> Frame(CBotInput& input, uint64_t frame, const std::function<void()>& act = {})
{
    std::vector<qe::InputEvent> out;
    input.Begin(frame, &out);
    if (act) act();
    return out;
}

} // namespace

TEST(BotInput, AHeldKeyGoesDownOnceAndUpWhenLetGo)
{
    CBotInput input;
    auto a = Frame(input, 10, [&] { input.Hold("Right", true); });
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, K::KeyDown);
    EXPECT_EQ(a[0].key, "Right");
    EXPECT_EQ(a[0].frame, 10u);
    // Hold may be repeated with the same state; only a change sends an event.
    EXPECT_TRUE(Frame(input, 11, [&] { input.Hold("Right", true); }).empty());
    auto b = Frame(input, 12, [&] { input.Hold("Right", false); });
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].kind, K::KeyUp);
    EXPECT_FALSE(input.IsHeld("Right"));
}

TEST(BotInput, ATapLiftsThreeFramesLaterAndNoSecondOneStartsMeanwhile)
{
    CBotInput input;
    auto a = Frame(input, 5, [&] { EXPECT_TRUE(input.Tap(qe::Vec2(10.f, 20.f))); });
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, K::TouchDown);
    EXPECT_EQ(a[0].location.x, 10.f);
    EXPECT_TRUE(input.Busy());
    // While the finger is down a second tap is refused and sends nothing.
    EXPECT_TRUE(Frame(input, 6, [&] { EXPECT_FALSE(input.Tap(qe::Vec2(1.f, 1.f))); }).empty());
    EXPECT_TRUE(Frame(input, 7).empty());
    // The tap went down on frame 5, so it lifts on 5 + 3 = 8, at its own point and not the refused
    // one.
    auto c = Frame(input, 8);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, K::TouchUp);
    EXPECT_EQ(c[0].location.y, 20.f);
    EXPECT_FALSE(input.Busy());
}

TEST(BotInput, APressAndARepressComeBackDown)
{
    CBotInput input;
    auto a = Frame(input, 1, [&] { input.Press("Space", 3); });
    ASSERT_EQ(a.size(), 1u);
    EXPECT_TRUE(Frame(input, 2, [&] { input.Press("Space", 3); }).empty()); // still down
    // Pressed on frame 1 for 3 frames, the key comes up on 4. The repeat on frame 2 did not push
    // that to 5.
    auto up = Frame(input, 4);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, K::KeyUp);

    Frame(input, 5, [&] { input.Hold("J", true); });
    auto re = Frame(input, 6, [&] {
        input.Repress("J");
        // Letting go meanwhile does not cut in before the press comes back.
        input.Hold("J", false);
    });
    ASSERT_EQ(re.size(), 1u);
    EXPECT_EQ(re[0].kind, K::KeyUp);
    // The second half of the repress needs no call: the next Begin sends the key down.
    auto back = Frame(input, 7);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].kind, K::KeyDown);
    EXPECT_TRUE(input.IsHeld("J"));
}

TEST(BotInput, LettingGoOfEverythingLiftsTheFingerAndTheKeys)
{
    CBotInput input;
    Frame(input, 1, [&] {
        input.Hold("Right", true);
        input.Hold("J", true);
        input.Tap(qe::Vec2(3.f, 4.f));
    });
    auto out = Frame(input, 2, [&] { input.ReleaseAll(); });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, K::TouchUp);
    EXPECT_EQ(out[1].kind, K::KeyUp);
    EXPECT_EQ(out[2].kind, K::KeyUp);
    EXPECT_FALSE(input.Busy());
    // Frame 5 is past the tap's own lift on frame 4, so an empty list shows that ReleaseAll left
    // no second lift pending.
    EXPECT_TRUE(Frame(input, 5).empty());
}
