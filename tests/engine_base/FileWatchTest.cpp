/*
 * Checks when qe::FileWatch reports a file as changed. The fixture writes two real files into a
 * temporary folder, each test hands paths to setFiles, edits the disk and calls poll, and Changed
 * collects what takeChanged yields. The first poll after an edit only notices it; a second poll
 * that finds the same state makes it reportable. That is why an expected report here comes after
 * two polls with nothing written between them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/base/FileWatch.h"

namespace fs = std::filesystem;

namespace {

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep parallel runs and neighbouring tests out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("quorel-watch-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        map_ = (dir_ / "a.tmx").string();
        layout_ = (dir_ / "a.ccbi").string();
        Write(map_, "one");
        Write(layout_, "layout");
    }
    void TearDown() override { fs::remove_all(dir_); }
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::vector<std::string> Changed()
    {
        std::vector<std::string> out;
        watch_.takeChanged(out);
        return out;
    }

    fs::path dir_;
    std::string map_, layout_;
    qe::FileWatch watch_{std::chrono::milliseconds(0)};
};

TEST_F(FileWatchTest, WhatTheFilesHoldWhenSetIsNoChange)
{
    watch_.setFiles({map_, layout_});
    for (int i = 0; i < 3; ++i) watch_.poll();
    EXPECT_TRUE(Changed().empty());
}

TEST_F(FileWatchTest, AChangeIsReportedOnceAfterItHasStoodForAPoll)
{
    watch_.setFiles({map_, layout_});
    Write(map_, "two, longer");
    watch_.poll();
    EXPECT_TRUE(Changed().empty()) << "reported while it may still be written";
    watch_.poll();
    EXPECT_EQ(Changed(), std::vector<std::string>{map_});
    watch_.poll();
    watch_.poll();
    EXPECT_TRUE(Changed().empty()) << "reported twice";
}

TEST_F(FileWatchTest, AFileWrittenInSeveralGoesIsReportedWhenItStands)
{
    watch_.setFiles({map_});
    Write(map_, "half");
    watch_.poll();
    // The second write restarts the wait: poll one saw "half", poll two sees a new state, and only
    // poll three finds it unchanged.
    Write(map_, "half and the rest");
    watch_.poll();
    EXPECT_TRUE(Changed().empty());
    watch_.poll();
    EXPECT_EQ(Changed(), std::vector<std::string>{map_});
}

TEST_F(FileWatchTest, ANewFileRenamedOverTheOldIsAChangeEvenWithTheSameSizeAndTime)
{
    watch_.setFiles({map_});
    const std::string fresh = (dir_ / "a.tmx.new").string();
    Write(fresh, "owt"); // as long as "one"
    // Size and time now both match the old file, so a watch comparing only those two would miss
    // the replacement.
    fs::last_write_time(fresh, fs::last_write_time(map_));
    fs::rename(fresh, map_);
    watch_.poll();
    watch_.poll();
    EXPECT_EQ(Changed(), std::vector<std::string>{map_});
}

TEST_F(FileWatchTest, AFileThatGoesOrComesIsAChange)
{
    const std::string later = (dir_ / "b.tmx").string();
    watch_.setFiles({later, layout_});
    Write(later, "here now");
    fs::remove(layout_);
    watch_.poll();
    watch_.poll();
    // The order expected is that of the setFiles list, not the alphabetical one.
    EXPECT_EQ(Changed(), (std::vector<std::string>{later, layout_}));
}

TEST_F(FileWatchTest, NewFilesReplaceTheOldAndTheirStateIsTheBaseline)
{
    watch_.setFiles({map_});
    Write(map_, "changed before the switch");
    watch_.poll();
    // The edit has been noticed by one poll but not reported; setting the files again must drop
    // it, even though map_ stays in the list.
    watch_.setFiles({map_, layout_});
    watch_.poll();
    watch_.poll();
    EXPECT_TRUE(Changed().empty()) << "a change from before setFiles was reported";
    Write(layout_, "edited layout");
    watch_.poll();
    watch_.poll();
    EXPECT_EQ(Changed(), std::vector<std::string>{layout_});
}

} // namespace
