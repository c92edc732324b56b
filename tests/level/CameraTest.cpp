// The camera: look-ahead, clamping to the map, easing, the exact follow and the shake.
#include <gtest/gtest.h>

#include <cmath>

#include "AppDelegate.h"
#include "GameLayer.h"
#include "engine/base/Random.h"

namespace {

// Drives the level's camera by hand, one SetViewCenter call per tick, and compares the layer's
// position with values worked out from the easing rules. The camera's memory between ticks is in
// mCamera: the hero's last x and the running shake, which DoShakeCamera starts and SetViewCenter
// plays out. The table test sets that memory anew for each case, while the shake tests let it run
// from tick to tick. The screen size is global, so the fixture fixes it for known numbers and
// restores it afterwards.
class Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSavedSize = g_Winsize;
        mSavedHalf = g_Winsizehalf;
        g_Winsize = {960.f, 640.f};
        g_Winsizehalf = {480.f, 320.f};
        // Made after the screen size is set; the reference that new gives is the fixture's own,
        // released in TearDown.
        mpLayer = new CGameLayer();
        mpLayer->init();
        // With a 960 by 640 screen the layer's x runs from 0 down to 960 - 4000 = -3040, and its y
        // from 0 down to 640 - 1280 = -640.
        mpLayer->mMapSize = {4000.f, 1280.f};
    }
    void TearDown() override
    {
        mpLayer->release();
        g_Winsize = mSavedSize;
        g_Winsizehalf = mSavedHalf;
    }
    qe::Size mSavedSize;
    qe::Vec2 mSavedHalf;
    CGameLayer* mpLayer = nullptr;
};

// The share of the gap closed in a tick is a stiffness times this: 70 across gives about 0.0194,
// 300 up and down gives 1/12.
constexpr float kEase = 1.f / 3600.f;

TEST_F(Camera, EachTickEasesTowardsALookAheadPointClampedToTheMap)
{
    struct Case {
        const char* name;
        qe::Vec2 layer;  // the layer's position before the tick
        float lastHeroX; // the hero's x a tick earlier
        qe::Vec2 hero;
        bool facingRight, jumping;
        // The look-ahead point is the hero's place plus 200 the way it faces and 100 up, clamped
        // so the view stays on the map; the target is half the screen minus that point. A hero at
        // (1000, 300) facing right gives 480 - 1200 = -720 and 320 - 400 = -80. At the right edge,
        // 3900 + 200 is clamped to 3520, which gives -3040: from -3000 only the eased share of -40
        // is moved, and the hero's run of 100 is not added.
        qe::Vec2 expected;
    } cases[] = {
        // Look-ahead (1200, 400): target (-720, -80).
        {"ahead and above, from rest",
         {0.f, 0.f},
         1000.f,
         {1000.f, 300.f},
         true,
         false,
         {-720.f * 70.f * kEase, -80.f * 300.f * kEase}},
        {"on target: nothing moves", {-720.f, -80.f}, 1000.f, {1000.f, 300.f}, true, false, {-720.f, -80.f}},
        {"the hero's run is followed exactly",
         {-710.f, -80.f},
         990.f,
         {1000.f, 300.f},
         true,
         false,
         {-710.f - 10.f * 70.f * kEase - 10.f, -80.f}},
        {"on target the run is not followed yet",
         {-720.f, -80.f},
         990.f,
         {1000.f, 300.f},
         true,
         false,
         {-720.f, -80.f}},
        {"facing left looks 200 behind",
         {-520.f, -80.f},
         1000.f,
         {1000.f, 300.f},
         false,
         false,
         {-520.f + 200.f * 70.f * kEase, -80.f}},
        {"at the left edge only the drift is left",
         {-50.f, 0.f},
         120.f,
         {100.f, 220.f},
         false,
         false,
         {-50.f + 50.f * 70.f * kEase, 0.f}},
        {"at the right edge too",
         {-3000.f, 0.f},
         3800.f,
         {3900.f, 220.f},
         true,
         false,
         {-3000.f + (-40.f) * 70.f * kEase, 0.f}},
        {"a gap of 400 is cut to 150 at once",
         {-720.f, 0.f},
         1000.f,
         {1000.f, 620.f},
         true,
         false,
         {-720.f, -400.f + 150.f}},
        {"a gap below too", {-720.f, -700.f}, 1000.f, {1000.f, 300.f}, true, false, {-720.f, -80.f - 150.f}},
        {"a gap of 100 eases by a twelfth",
         {-720.f, -80.f},
         1000.f,
         {1000.f, 400.f},
         true,
         false,
         {-720.f, -80.f - 100.f * 300.f * kEase}},
        {"but not during a jump", {-720.f, -80.f}, 1000.f, {1000.f, 400.f}, true, true, {-720.f, -80.f}},
        {"a jump still follows the run",
         {-715.f, -80.f},
         995.f,
         {1000.f, 400.f},
         true,
         true,
         {-715.f - 5.f * 70.f * kEase - 5.f, -80.f}},
        {"the top clamps", {-720.f, -640.f}, 1000.f, {1000.f, 1250.f}, true, false, {-720.f, -640.f}},
    };
    for (const auto& c : cases) {
        mpLayer->setPosition(c.layer);
        mpLayer->mCamera.mfLastHeroX = c.lastHeroX;
        // Without this the tick would count as the first one and lastHeroX would not be used.
        mpLayer->mCamera.mbHaveLastHeroX = true;
        mpLayer->SetViewCenter(c.hero, c.facingRight, c.jumping);
        EXPECT_NEAR(mpLayer->getPositionX(), c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(mpLayer->getPositionY(), c.expected.y, 1e-3f) << c.name;
        // The tick leaves the hero's x behind for the next one to measure the run from.
        EXPECT_EQ(mpLayer->mCamera.mfLastHeroX, c.hero.x) << c.name;
    }
}

TEST_F(Camera, TheFirstTickHasNoHeroMovementToFollow)
{
    // This is the target for a hero at (1000, 300) facing right, so there is no easing to hide a
    // shift.
    mpLayer->setPosition(-720.f, -80.f);
    mpLayer->SetViewCenter({1000.f, 300.f}, true, false);
    EXPECT_NEAR(mpLayer->getPositionX(), -720.f, 1e-4f);
}

TEST_F(Camera, AShakeDecaysAndAlwaysLiftsTheView)
{
    qe::Random::seed(7);
    const qe::Vec2 target{-720.f, -80.f};
    mpLayer->setPosition(target);
    mpLayer->DoShakeCamera(7.f, 0.4f);
    int shaking = 0;
    float firstLift = 0.f, lastLift = 0.f;
    // 40 ticks run well past the end of the shake; those after it are skipped below.
    for (int tick = 0; tick < 40; ++tick) {
        // Read before the call, because the tick sizes its offset by the time left at its start
        // and then counts that down.
        const float before = mpLayer->mCamera.mfShakeTime;
        // Passed as jumping, which switches the vertical easing off.
        mpLayer->SetViewCenter({1000.f, 300.f}, true, true);
        if (before <= 0.f) continue;
        ++shaking;
        const qe::Vec2 offset = mpLayer->mCamera.mLastShake;
        // The strength falls in a straight line with the time left: 7 at 0.4 s, 3.5 at 0.2 s. The
        // offset is this times sin r across and cos r * 1.618 up, which gives the bounds below.
        const float a = 7.f * before / 0.4f;
        EXPECT_LE(std::fabs(offset.x), a * std::sin(1.f) + 1e-4f) << tick;
        EXPECT_GT(offset.y, 0.f) << "cos r > 0 on [-1, 1): always upwards, tick " << tick;
        EXPECT_LE(offset.y, a * 1.618f + 1e-4f) << tick;
        EXPECT_GE(offset.y, a * std::cos(1.f) * 1.618f - 1e-4f) << tick;
        if (shaking == 1) firstLift = offset.y;
        lastLift = offset.y;
    }
    // 0.4 s is 24 ticks of 1/60 s; rounding may leave a sliver of time for a 25th.
    EXPECT_GE(shaking, 24);
    EXPECT_LE(shaking, 25);
    // The first lift is at least 7 * 1.618 * cos 1, about 6.1, against a limit of about 5.4.
    EXPECT_GT(firstLift, 10.f * std::cos(1.f));
    EXPECT_LT(lastLift, 1.f) << "the shake fades out";

    // A new shake replaces the old one and takes the last offset back out first.
    mpLayer->setPosition(target + mpLayer->mCamera.mLastShake);
    mpLayer->DoShakeCamera(3.f, 1.f);
    // The rate is one over the duration.
    EXPECT_FLOAT_EQ(mpLayer->mCamera.mfShakeRate, 1.f);
    mpLayer->SetViewCenter({1000.f, 300.f}, true, true);
    // Holds only if the old offset is gone from the position; otherwise both would add up.
    EXPECT_NEAR(mpLayer->getPositionY(), target.y + mpLayer->mCamera.mLastShake.y, 1e-3f);
}

// A coin burst in the middle of an explosion's shake does not cut it short; once the
// explosion's has faded below the burst's strength, the burst's takes over.
TEST_F(Camera, AWeakerShakeDoesNotCutAStrongerOneShort)
{
    mpLayer->DoShakeCamera(CGameLayer::kBlastShake, CGameLayer::kBlastShakeTime);
    mpLayer->SetViewCenter({1000.f, 300.f}, true, true);
    mpLayer->DoShakeCamera(7.f, 0.4f);
    EXPECT_FLOAT_EQ(mpLayer->mCamera.mfShakeMagnitude, CGameLayer::kBlastShake) << "the explosion's runs on";
    // Rate times time is the share of the shake still to run, so the product is its strength now.
    // A new shake is measured against this, not against the starting strength. Each tick lowers
    // the time left, so the loop ends.
    while (mpLayer->mCamera.mfShakeRate * mpLayer->mCamera.mfShakeTime * mpLayer->mCamera.mfShakeMagnitude > 7.f)
        mpLayer->SetViewCenter({1000.f, 300.f}, true, true);
    mpLayer->DoShakeCamera(7.f, 0.4f);
    EXPECT_FLOAT_EQ(mpLayer->mCamera.mfShakeMagnitude, 7.f) << "the burst's takes over";
    EXPECT_FLOAT_EQ(mpLayer->mCamera.mfShakeTime, 0.4f);
}

} // namespace
