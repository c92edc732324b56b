// Starting levels again and again leaves each search path once.
#include <gtest/gtest.h>

#include <algorithm>

#include "LevelFixture.h"

namespace {

class LevelStarts : public LevelFixture {};

TEST_F(LevelStarts, ManyStartsLeaveEachSearchPathOnce)
{
    Start();
    Stop();
    // A copy, since the reference taken later shows the live list.
    const std::vector<std::string> afterOne = qe::FileUtils::instance().searchPaths();
    for (int i = 0; i < 30; ++i) {
        Start();
        Stop();
    }
    const std::vector<std::string>& paths = qe::FileUtils::instance().searchPaths();
    EXPECT_EQ(paths, afterOne);
    // Equality alone would miss a path that the very first start had already added twice.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "ress/ui/"), 1);
}

} // namespace
