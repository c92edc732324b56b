// A window resized after launch: the design area keeps its size and aspect, is scaled to
// fit and centred with bars, and a click maps back through the same scale.
#include "engine/base/Ref.h"
#include "engine/platform/View.h"

#include <gtest/gtest.h>

using namespace qe;

namespace {

struct ResizeCase {
    const char* name;
    Size frame;
    float scale;
    Vec2 origin; // the design area's lower-left in the frame
};

class ViewResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ViewResize, TheDesignAreaFitsWithBarsAndClicksMapThroughTheScale)
{
    const ResizeCase& c = GetParam();
    View* view = View::createWithRect("t", Rect(0, 0, 1136, 640));
    view->retain();
    // As at launch: the width follows the frame's aspect.
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::FixedHeight);
    const Size design = view->getDesignResolutionSize();
    ASSERT_FLOAT_EQ(design.width, 1136.f);

    view->resizeFrame(c.frame.width, c.frame.height);
    EXPECT_EQ(view->getDesignResolutionSize(), design) << c.name;
    EXPECT_FLOAT_EQ(view->getScaleX(), c.scale) << c.name;
    EXPECT_FLOAT_EQ(view->getScaleY(), c.scale) << c.name;
    EXPECT_NEAR(view->getViewportOrigin().x, c.origin.x, 1e-3f) << c.name;
    EXPECT_NEAR(view->getViewportOrigin().y, c.origin.y, 1e-3f) << c.name;
    // The design area's corners land on the frame's picture, y down from the top.
    const Vec2 topLeft = view->designToFrame({0.f, design.height});
    EXPECT_NEAR(topLeft.x, c.origin.x, 1e-3f) << c.name;
    EXPECT_NEAR(topLeft.y, c.origin.y, 1e-3f) << c.name;
    const Vec2 centre = view->frameToDesign({c.frame.width / 2, c.frame.height / 2});
    EXPECT_NEAR(centre.x, design.width / 2, 1e-3f) << c.name;
    EXPECT_NEAR(centre.y, design.height / 2, 1e-3f) << c.name;
    // A click on a bar is outside the design area.
    if (c.origin.x > 0.f) {
        EXPECT_LT(view->frameToDesign({c.origin.x / 2, c.frame.height / 2}).x, 0.f) << c.name;
    }
    if (c.origin.y > 0.f) {
        EXPECT_GT(view->frameToDesign({c.frame.width / 2, c.origin.y / 2}).y, design.height) << c.name;
    }
    // Back to the launch size: the launch mapping again.
    view->resizeFrame(1136, 640);
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.f);
    EXPECT_NEAR(view->frameToDesign({0, 0}).y, 640.f, 1e-3f);
    view->release();
    AutoreleasePool::instance().drain(); // the pool's reference goes, as at a frame's end
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ViewResize,
    ::testing::Values(ResizeCase{"twice", {2272, 1280}, 2.f, {0, 0}},
                      ResizeCase{"square: bars above and below", {1136, 1136}, 1.f, {0, 248}},
                      ResizeCase{"wide: bars left and right", {2000, 640}, 1.f, {432, 0}},
                      ResizeCase{"full HD", {1920, 1080}, 1080.f / 640.f, {(1920 - 1136 * 1080.f / 640.f) / 2, 0}},
                      ResizeCase{"small", {568, 400}, 0.5f, {0, 40}}),
    [](const ::testing::TestParamInfo<ResizeCase>& i) { return std::string("case") + std::to_string(i.index); });

} // namespace
