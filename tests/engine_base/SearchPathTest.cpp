// Search paths: one entry per folder however it is spelt, so that adding a folder again
// never makes a lookup try it twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/base/FileUtils.h"

namespace fs = std::filesystem;

namespace {

class SearchPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = qe::FileUtils::instance().searchPaths();
        savedRoot_ = qe::FileUtils::instance().resourceRoot();
        qe::FileUtils::instance().setSearchPaths({});
    }
    void TearDown() override
    {
        qe::FileUtils::instance().setSearchPaths(saved_);
        qe::FileUtils::instance().setResourceRoot(savedRoot_);
    }
    std::vector<std::string> saved_;
    std::string savedRoot_;
};

TEST_F(SearchPath, EverySpellingOfAFolderIsOneEntry)
{
    auto& files = qe::FileUtils::instance();
    for (const char* dir : {"ress/ui", "ress/ui/", "./ress/ui", "ress//ui/", "ress/ui/.", "ress/x/../ui"})
        files.addSearchPath(dir);
    EXPECT_EQ(files.searchPaths(), std::vector<std::string>{"ress/ui/"});
    // Another folder is another entry, kept in the order given; an absolute one too.
    files.addSearchPath("ress/uix");
    files.addSearchPath("/abs//dir");
    files.addSearchPath("ress/ui");
    files.addSearchPath("/abs/dir/");
    EXPECT_EQ(files.searchPaths(), (std::vector<std::string>{"ress/ui/", "ress/uix/", "/abs/dir/"}));
    files.setSearchPaths({"a", "a/", "b", "./a"});
    EXPECT_EQ(files.searchPaths(), (std::vector<std::string>{"a/", "b/"}));
}

// What was found stays found when a folder already searched is added again (a level
// start adds its folders each time): the caches of names found are not thrown away.
TEST_F(SearchPath, AddingAFolderAgainKeepsWhatWasFound)
{
    auto& files = qe::FileUtils::instance();
    files.addSearchPath("ress/ui");
    const uint64_t generation = files.lookupGeneration();
    for (const char* dir : {"ress/ui", "ress/ui/", "./ress/ui"}) files.addSearchPath(dir);
    EXPECT_EQ(files.lookupGeneration(), generation);
    files.addSearchPath("ress/scene");
    EXPECT_NE(files.lookupGeneration(), generation) << "a new folder may find other files";
}

TEST_F(SearchPath, ANormalisedPathStillFindsItsFiles)
{
    const fs::path root = fs::temp_directory_path() / ("qe_search_" + std::to_string(::getpid()));
    fs::create_directories(root / "ress" / "ui");
    std::ofstream(root / "ress" / "ui" / "a.png") << "x";
    auto& files = qe::FileUtils::instance();
    files.setResourceRoot(root.string());
    files.addSearchPath("./ress//ui");
    EXPECT_EQ(files.fullPathForFilename("a.png"), (root / "ress" / "ui" / "a.png").string());
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
