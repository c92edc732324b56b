/*
 * Checks the design size that ComputeDesignSize derives from a window's frame size, with one
 * parameterised test run over a list of frame and expected design sizes.
 */
#include <gtest/gtest.h>

#include "AppDelegate.h"

#include <string>

namespace {

struct MetricsCase {
    float frameW, frameH;
    float designW, designH;
};

class ScreenMetrics : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(ScreenMetrics, OneAxisKeepsItsBaseTheOtherFollowsTheAspect)
{
    const MetricsCase& c = GetParam();
    qe::Size size = ComputeDesignSize(c.frameW, c.frameH);
    EXPECT_NEAR(size.width, c.designW, 0.05f);
    EXPECT_NEAR(size.height, c.designH, 0.05f);
    EXPECT_NEAR(size.width / size.height, c.frameW / c.frameH, 1e-4f);
}

// The base is 960 x 640, ratio 1.5. A wider frame keeps height 640: 1920 x 1080 gives 640 * 1920 /
// 1080 = 1137.78. A narrower one keeps width 960: 2048 x 1536 gives 960 * 1536 / 2048 = 720.
INSTANTIATE_TEST_SUITE_P(Frames, ScreenMetrics,
                         ::testing::Values(MetricsCase{1920, 1080, 1137.78f, 640}, MetricsCase{2048, 1536, 960, 720},
                                           MetricsCase{960, 640, 960, 640}, MetricsCase{1136, 640, 1136, 640},
                                           MetricsCase{480, 320, 960, 640}, MetricsCase{640, 960, 960, 1440}),
                         [](const auto& tp) {
                             return "frame" + std::to_string(int(tp.param.frameW)) + "x" +
                                    std::to_string(int(tp.param.frameH));
                         });

} // namespace
