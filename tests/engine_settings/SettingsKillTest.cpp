// A process writing its settings is killed at random moments: every time, the settings
// file and its last good copy are each a whole copy that was written, old or new, and the
// next start reads them without setting anything aside.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Copy k of the settings: large enough that a write takes a while.
Json::Value Copy(int k)
{
    Json::Value v(Json::objectValue);
    v["n"] = k;
    v["pad"] = std::string(256 * 1024, static_cast<char>('a' + k % 26));
    return v;
}

// The counter of a whole copy as it was written; -1 for anything else.
int WholeCopy(const std::string& text)
{
    std::string error;
    Json::Value v;
    if (!qe::UserDefault::parse(text, v, error) || !v["n"].isInt()) return -1;
    const int k = v["n"].asInt();
    return text == qe::writeJsonIndented(Copy(k)) ? k : -1;
}

TEST(SettingsKill, AWriterKilledMidWriteLeavesAWholeOldOrNewCopy)
{
    const int kills = EnvInt("QUOREL_SETTINGS_KILLS", 40);
    const unsigned seed = static_cast<unsigned>(EnvInt("QUOREL_SETTINGS_SEED", 29));
    std::string tmpl = (fs::temp_directory_path() / "qe_settings_kill_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    auto& files = qe::FileUtils::instance();
    const std::string savedWritable = files.writablePath();
    files.setWritablePath(dir.string());
    auto& ud = qe::UserDefault::instance();
    ud.reload();
    std::string log;
    qe::setLogSink([&](const std::string& m) { log += m + "\n"; });

    // Copy 0 is on disk before the first writer starts.
    {
        std::string error;
        const Json::Value first = Copy(0);
        ud.setIntegerForKey("n", 0);
        ud.setStringForKey("pad", first["pad"].asString());
        ASSERT_TRUE(ud.flush(error)) << error;
    }
    std::mt19937 rng(seed);
    int last = 0, lastCopy = 0, unchanged = 0, moved = 0;
    for (int kill = 0; kill < kills; ++kill) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Writes copy after copy from where the file stands, as a game would at each
            // change, until it is killed.
            qe::setLogSink([](const std::string&) {});
            ud.reload();
            std::string error; // the writer is killed at a random point: its reasons go nowhere
            for (int k = ud.getIntegerForKey("n", 0) + 1;; ++k) {
                const Json::Value next = Copy(k);
                ud.setIntegerForKey("n", k);
                ud.setStringForKey("pad", next["pad"].asString());
                ud.flush(error);
            }
        }
        usleep(static_cast<useconds_t>(1000 + rng() % 30000));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

        const int now = WholeCopy(ReadAll(dir / "settings.json"));
        const int copy = WholeCopy(ReadAll(dir / "settings.json.bak"));
        ASSERT_GE(now, last) << "kill " << kill << ": settings.json is not a whole copy, or an older one";
        // The last good copy is written second: a whole copy, never newer than the file
        // and never older than it was.
        ASSERT_TRUE(copy >= lastCopy && copy <= now) << "kill " << kill << ": copy " << copy << " beside " << now;
        lastCopy = copy;
        unchanged += now == last;
        last = now;

        // The next start reads the file as it stands and keeps nothing aside.
        log.clear();
        ud.reload();
        EXPECT_EQ(ud.getIntegerForKey("n", -1), now);
        for (const auto& e : fs::directory_iterator(dir))
            moved += e.path().filename().string().rfind("settings.json.corrupt", 0) == 0;
        ASSERT_EQ(moved, 0) << log;
    }
    std::printf("kills: %d, copies written: %d, kills before a new copy was whole: %d\n", kills, last, unchanged);

    qe::setLogSink(nullptr);
    files.setWritablePath(savedWritable);
    ud.reload();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
