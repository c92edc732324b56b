// One process per player's folder: a second one is refused at once, naming the folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// Runs `body` in a child process; its exit code.
template <class F>
int InChild(F body)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FolderLock, HeldForTheProcessAndRefusedToAnother)
{
    std::string error;
    std::string tmpl = (fs::temp_directory_path() / "qe_lock_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;

    // Another process may take it while this one has not.
    EXPECT_EQ(InChild([&] { return qe::FileUtils::lockFolder(dir, error) ? 0 : 1; }), 0);

    ASSERT_TRUE(qe::FileUtils::lockFolder(dir, error)) << error;
    // Again in the same process, also by another spelling of the folder.
    EXPECT_TRUE(qe::FileUtils::lockFolder(dir + "/", error)) << error;
    EXPECT_TRUE(qe::FileUtils::lockFolder(dir + "/./", error)) << error;

    const int child = InChild([&] {
        std::string why;
        if (qe::FileUtils::lockFolder(dir, why)) return 0;
        // The message names the folder and says what to do.
        return why.find(dir) != std::string::npos && why.find("another") != std::string::npos ? 1 : 2;
    });
    EXPECT_EQ(child, 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(FolderLock, AFolderThatCannotHoldTheLockIsRefused)
{
    std::string error;
    EXPECT_FALSE(qe::FileUtils::lockFolder("/nonexistent/quorel-folder", error));
    EXPECT_NE(error.find("/nonexistent/quorel-folder"), std::string::npos) << error;
}

TEST(FolderLock, ALockFileThatIsNoFileIsRefused)
{
    std::string tmpl = (fs::temp_directory_path() / "qe_lock_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(mkfifo((dir + "/quorel.lock").c_str(), 0644), 0);
    // In a child: this process may hold locks of other tests' folders.
    const int child = InChild([&] {
        std::string why;
        if (qe::FileUtils::lockFolder(dir, why)) return 0;
        return why.find(dir + "/quorel.lock") != std::string::npos && why.find("not a file") != std::string::npos ? 1
                                                                                                                  : 2;
    });
    EXPECT_EQ(child, 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
