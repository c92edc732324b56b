/*
 * Checks the settings store against real files: a test puts values in through the setters and
 * flush, or writes settings.json and its neighbours by hand, then compares what the getters, the
 * folder and the log show. The fixture gives each test an empty temporary folder and points the
 * process-wide FileUtils and UserDefault at it. reload only drops what is in memory; the file is
 * read at the first access after it, so a test may still change files between the two. That first
 * access is also when a bad store is moved aside and the last good copy takes its place.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"

namespace fs = std::filesystem;

namespace {

// Reads raw bytes, so that comparisons are exact. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content of the file. The stream closes on return, so the store can read the
// text straight afterwards.
void WriteAll(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The settings and the log sink are shared by the whole process, so a test must start from an
// empty folder and leave no values or callbacks behind.
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, which is why the name is held in a string that
        // can be changed.
        std::string tmpl = (fs::temp_directory_path() / "qe_settings_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // The folder is set before the reload, so that the first read of the test looks here and
        // not in the folder of the test before.
        qe::FileUtils::instance().setWritablePath(dir_.string());
        qe::UserDefault::instance().reload();
        // The sink holds a pointer to this fixture; TearDown has to take it away before the
        // fixture is destroyed.
        qe::setLogSink([this](const std::string& m) { log_ += m + "\n"; });
    }
    void TearDown() override
    {
        qe::setLogSink(nullptr);
        qe::UserDefault::instance().reload();
        std::error_code ec;
        // With an error code a failed removal does not throw out of TearDown.
        fs::remove_all(dir_, ec);
    }
    fs::path store() const { return dir_ / "settings.json"; }
    // Files beside the store whose name starts with the given prefix.
    std::vector<fs::path> filesStartingWith(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start of the name, so this is a plain prefix
        // test. A folder is listed in no particular order: callers with several files compare them
        // as sets.
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
        return found;
    }

    fs::path dir_;
    // Each message logged since the sink was set or the test last cleared it, one to a line.
    std::string log_;
};

TEST_F(UserDefaultTest, FlushedValuesOfEveryTypeSurviveALaterStart)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    // Each default given to the getters below differs from the stored value, so a key that was
    // lost in the file cannot pass for one that was read.
    ud.setIntegerForKey("ssid", 424242);
    ud.setBoolForKey("music_on", false);
    ud.setFloatForKey("volume", 0.25f);
    ud.setStringForKey("guide_list", "1^4^9");
    ASSERT_TRUE(ud.flush(error)) << error;

    ud.reload();
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 424242);
    EXPECT_FALSE(ud.getBoolForKey("music_on", true));
    EXPECT_FLOAT_EQ(ud.getFloatForKey("volume", 1.f), 0.25f);
    EXPECT_EQ(ud.getStringForKey("guide_list", "x"), "1^4^9");
    // The temporary file is renamed over the store, so none is left after a good flush.
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
}

TEST_F(UserDefaultTest, AbsentKeysAndValuesOfAnotherTypeReadAsTheDefault)
{
    // No value is converted: the text "12" is not 12, the number 1 is not true, and true is not
    // 1.0. 9999999999 is above 2147483647, the largest 32-bit int, and must give the default
    // rather than a cut-off number.
    WriteAll(store(), R"({"n": "12", "b": 1, "t": true, "s": 5, "f": "x", "big": 9999999999})");
    auto& ud = qe::UserDefault::instance();
    EXPECT_EQ(ud.getIntegerForKey("missing", 7), 7);
    EXPECT_EQ(ud.getIntegerForKey("n", 3), 3);
    EXPECT_EQ(ud.getIntegerForKey("big", 3), 3);
    EXPECT_FALSE(ud.getBoolForKey("b", false));
    EXPECT_EQ(ud.getStringForKey("s", "d"), "d");
    EXPECT_FLOAT_EQ(ud.getFloatForKey("f", 2.5f), 2.5f);
    EXPECT_FLOAT_EQ(ud.getFloatForKey("t", 2.5f), 2.5f);
}

TEST_F(UserDefaultTest, ChangesNotFlushedAreNotOnDisk)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 5);
    ASSERT_TRUE(ud.flush(error)) << error;
    ud.setIntegerForKey("ssid", 6);
    // Drops the 6, which was only in memory; the next read finds the 5 that was flushed.
    ud.reload();
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 5);
}

TEST_F(UserDefaultTest, CrashBetweenWriteAndRenameKeepsTheGoodStore)
{
    std::string error;
    // A crash after the temporary file was written but before it replaced the store.
    WriteAll(store(), "{\"ssid\": 77, \"guide_begin\": true}\n");
    // Cut off in the middle, and with another ssid: reading 1 would mean that the temporary file
    // had been taken for the store.
    WriteAll(dir_ / "settings.json.tmp", "{\"ssid\": 1");
    auto& ud = qe::UserDefault::instance();
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 77);
    EXPECT_TRUE(ud.getBoolForKey("guide_begin", false));
    EXPECT_TRUE(filesStartingWith("settings.json.corrupt").empty());

    // The next flush replaces the stale temporary file and keeps the old values.
    ud.setBoolForKey("sound_on", false);
    ASSERT_TRUE(ud.flush(error)) << error;
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
    // ssid was not set in this test, so finding 77 again shows that a flush writes the loaded
    // values along with the changed one.
    ud.reload();
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 77);
    EXPECT_FALSE(ud.getBoolForKey("sound_on", true));
}

TEST_F(UserDefaultTest, AStoreThatDoesNotParseIsSetAsideNotWiped)
{
    std::string error;
    // The last is the 522-byte file nested 256 deep that once aborted every start.
    const std::string deep = "{\"a\": " + std::string(256, '[') + std::string(256, ']') + "}";
    // In turn: cut off, an array and a number where an object is needed, an empty file, text after
    // the object, bytes that are not UTF-8, a comment, and nesting that is too deep. Each must be
    // refused as a whole.
    const std::string cases[] = {"{\"ssid\": 12",         "[1, 2]", "42", "", "{\"a\": 1} extra", "\xff\xfe{}",
                                 "{\"a\": 1 /* note */}", deep};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        // The round before left a file set aside, and its flush wrote a last good copy. Both must
        // go, or the count below would be wrong and the store would be filled from the copy.
        for (const auto& p : filesStartingWith("settings.json.corrupt")) fs::remove(p);
        // Without a last good copy the store starts empty.
        fs::remove(dir_ / "settings.json.bak");
        log_.clear();
        WriteAll(store(), text);
        auto& ud = qe::UserDefault::instance();
        ud.reload();
        // The first case has ssid 12 before it breaks off; -1 shows that nothing is kept from a
        // partly read file.
        EXPECT_EQ(ud.getIntegerForKey("ssid", -1), -1);
        auto aside = filesStartingWith("settings.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        // settings.json.corrupt-YYYYMMDD-HHMMSS
        EXPECT_EQ(aside[0].filename().string().size(), std::string("settings.json.corrupt-20240101-120000").size());
        EXPECT_EQ(ReadAll(aside[0]), text);
        // The file was moved, not copied: its name stays free until the next flush.
        EXPECT_FALSE(fs::exists(store()));
        EXPECT_NE(log_.find(aside[0].string()), std::string::npos) << log_;

        ud.setIntegerForKey("ssid", 3);
        ASSERT_TRUE(ud.flush(error)) << error;
        ud.reload();
        EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 3);
        // The new store is written beside the file set aside, whose bytes must not change.
        EXPECT_EQ(ReadAll(aside[0]), text);
    }
}

TEST_F(UserDefaultTest, ADamagedOrMissingStoreIsReadFromTheLastGoodCopy)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 776425);
    ud.setBoolForKey("guide_begin", true);
    ASSERT_TRUE(ud.flush(error)) << error;
    // One flush writes the same bytes to the store and to its copy.
    ASSERT_EQ(ReadAll(dir_ / "settings.json.bak"), ReadAll(store()));

    // A null text stands for a file built in the loop, or for no file at all when remove is set.
    struct Case {
        const char* name;
        bool remove;
        const char* text;
    } const cases[] = {
        {"does not parse", false, "{\"ssid\": 7764"}, {"nested too deep", false, nullptr}, {"missing", true, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& p : filesStartingWith("settings.json.corrupt")) fs::remove(p);
        // 300 arrays inside one another, well formed apart from their depth.
        const std::string text = c.text ? c.text : std::string(300, '[') + std::string(300, ']');
        if (c.remove)
            fs::remove(store());
        else
            WriteAll(store(), text);
        ud.reload();
        EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 776425);
        EXPECT_TRUE(ud.getBoolForKey("guide_begin", false));
        if (!c.remove) {
            auto aside = filesStartingWith("settings.json.corrupt-");
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(ReadAll(aside[0]), text);
        }
        // Values that came from the copy must be as good to flush as values read from the store.
        ASSERT_TRUE(ud.flush(error)) << error;
    }
}

TEST_F(UserDefaultTest, SetAsideKeepsTheFileAndGoesOnFromTheCopyThenFromNothing)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 5);
    ASSERT_TRUE(ud.flush(error)) << error;
    // A value no flush wrote, by hand, in the store only.
    WriteAll(store(), "{\"ssid\": \"5\"}");
    ud.reload();
    // The file parses, so the store has no objection of its own: it is the caller who knows that
    // the id should be a number, and who gives the reason for the log.
    ASSERT_TRUE(ud.setAside("has a bad id"));
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 5);
    auto aside = filesStartingWith("settings.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), "{\"ssid\": \"5\"}");
    EXPECT_NE(log_.find("has a bad id"), std::string::npos) << log_;

    // The store file is whole again at once, from the copy.
    const std::string copy = ReadAll(dir_ / "settings.json.bak");
    EXPECT_EQ(ReadAll(store()), copy);
    // The copy found wrong as well: it is kept too, and nothing is left in memory.
    ASSERT_TRUE(ud.setAside("still a bad id"));
    EXPECT_FALSE(ud.hasKey("ssid"));
    // Compared by content, as the names hold the time and the folder has no order. By the second
    // call the store and its copy held the same bytes, and these are kept once.
    std::multiset<std::string> kept;
    for (const auto& p : filesStartingWith("settings.json.corrupt-")) kept.insert(ReadAll(p));
    EXPECT_EQ(kept, (std::multiset<std::string>{"{\"ssid\": \"5\"}", copy}));
}

TEST_F(UserDefaultTest, ARelativeWritableFolderIsTakenFromTheWorkingFolder)
{
    std::string error;
    // The working folder belongs to the whole process. Results are gathered in locals first, and
    // checked only after it and the resource root are back.
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    // Names are resolved against the resource folder: the writable one must not be.
    qe::FileUtils::instance().setResourceRoot("/nonexistent-resources");
    qe::FileUtils::instance().setWritablePath("saves");
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 31);
    const bool flushed = ud.flush(error);
    ud.reload();
    const int read = ud.getIntegerForKey("ssid", 0);
    const std::string path = qe::FileUtils::instance().writablePath();
    fs::current_path(old);
    qe::FileUtils::instance().setResourceRoot("");
    EXPECT_TRUE(flushed);
    EXPECT_EQ(read, 31);
    // The relative name comes back as an absolute path with a slash at the end.
    EXPECT_EQ(path, (dir_ / "saves").string() + "/");
    EXPECT_TRUE(fs::exists(dir_ / "saves" / "settings.json"));
}

TEST_F(UserDefaultTest, TwoBrokenStoresInOneSecondAreBothKept)
{
    auto& ud = qe::UserDefault::instance();
    WriteAll(store(), "{1");
    ud.reload();
    // Any access will do: it makes the store read "{1" and move it aside. Without it the next
    // write would replace that file before it was ever looked at.
    ud.hasKey("x");
    WriteAll(store(), "{2");
    ud.reload();
    ud.hasKey("x");
    auto aside = filesStartingWith("settings.json.corrupt-");
    // The names carry the time only to the second, so the second file must get a name of its own
    // instead of replacing the first.
    ASSERT_EQ(aside.size(), 2u);
    std::set<std::string> contents{ReadAll(aside[0]), ReadAll(aside[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"{1", "{2"}));
}

TEST_F(UserDefaultTest, FlushThatCannotWriteReportsFailure)
{
    // A writable folder under a regular file can never be created.
    WriteAll(dir_ / "plain", "x");
    qe::FileUtils::instance().setWritablePath((dir_ / "plain" / "sub").string());
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 9);
    std::string error;
    EXPECT_FALSE(ud.flush(error));
    // The caller gets the path that failed, and the log reports the loss as well.
    EXPECT_NE(error.find("plain/sub/settings.json"), std::string::npos) << error;
    EXPECT_NE(log_.find("not saved"), std::string::npos);
}

TEST_F(UserDefaultTest, AnotherWritableFolderIsAnotherStore)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 11);
    ASSERT_TRUE(ud.flush(error)) << error;
    fs::create_directories(dir_ / "other");
    qe::FileUtils::instance().setWritablePath((dir_ / "other").string());
    // No reload is called here: changing the writable folder is enough to make the next read look
    // there, and going back finds the 11 that was flushed.
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 0);
    qe::FileUtils::instance().setWritablePath(dir_.string());
    EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 11);
}

TEST_F(UserDefaultTest, AnUnreadableStoreIsSetAsideAndReadFromTheLastGoodCopy)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 776425);
    ud.setBoolForKey("guide_begin", true);
    ASSERT_TRUE(ud.flush(error)) << error;

    // The link to itself cannot be resolved at all, while the one to gone.json resolves to a
    // missing file: a check that follows links would take that store for absent and leave the link
    // where it is.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    } const cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
        {"a link that leads nowhere", [](const fs::path& p) { fs::create_symlink("gone.json", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& p : filesStartingWith("settings.json.corrupt")) fs::remove_all(p);
        log_.clear();
        fs::remove(store());
        c.make(store());
        ud.reload();
        alarm(60); // a read that waited on the FIFO would end the run here
        EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 776425);
        alarm(0);
        EXPECT_TRUE(ud.getBoolForKey("guide_begin", false));
        // Kept aside as it was, not deleted; the store is a file again.
        auto aside = filesStartingWith("settings.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(log_.find(aside[0].string()), std::string::npos) << log_;
        // symlink_status looks at the entry itself, so a link to a regular file would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store())));
        ASSERT_TRUE(ud.flush(error)) << error;
        ud.reload();
        EXPECT_EQ(ud.getIntegerForKey("ssid", 0), 776425);
    }
}

TEST_F(UserDefaultTest, NothingButAFileIsWrittenAndNoWriteWaits)
{
    std::string first;
    auto& ud = qe::UserDefault::instance();
    ud.setIntegerForKey("ssid", 5);
    ASSERT_TRUE(ud.flush(first)) << first;
    const std::string before = ReadAll(store());
    WriteAll(dir_ / "elsewhere", "theirs");

    // Something other than a file stands where flush wants to write. If it blocks the store, flush
    // fails and gives the reason in its error; if it blocks only the copy, flush succeeds and the
    // reason goes to the log.
    struct Case {
        const char* name;
        const char* file; // what stands where a write goes
        std::function<void(const fs::path&)> make;
        const char* says;
        bool stored; // the store is written all the same (only its copy could not be)
    } const cases[] = {
        {"a FIFO as the temporary file", "settings.json.tmp",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "FIFO", false},
        {"a folder as the temporary file", "settings.json.tmp", [](const fs::path& p) { fs::create_directory(p); },
         "folder", false},
        {"a link as the temporary file", "settings.json.tmp",
         [this](const fs::path& p) { fs::create_symlink(dir_ / "elsewhere", p); }, "link", false},
        {"a FIFO as the copy's temporary file", "settings.json.bak.tmp",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "FIFO", true},
        {"a folder as the copy", "settings.json.bak", [](const fs::path& p) { fs::create_directory(p); }, "folder",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the same start each round, since a case that reaches the store leaves ssid 6 in
        // it.
        fs::remove_all(dir_ / "settings.json.bak");
        WriteAll(dir_ / "settings.json.bak", before);
        WriteAll(store(), before);
        const fs::path odd = dir_ / c.file;
        // For the last case this removes the good copy just written, to make room for the folder.
        fs::remove_all(odd);
        c.make(odd);
        log_.clear();
        ud.setIntegerForKey("ssid", 6);
        std::string error;
        alarm(60); // an open that waited for a reader would end the run here
        const bool flushed = ud.flush(error);
        alarm(0);
        EXPECT_EQ(flushed, c.stored);
        const std::string said = c.stored ? log_ : error;
        EXPECT_NE(said.find(odd.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Left as it was, and nothing written through it.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(odd)));
        EXPECT_EQ(ReadAll(dir_ / "elsewhere"), "theirs");
        if (!c.stored) {
            // The temporary file is dealt with first, so a failure there leaves the old store byte
            // for byte.
            EXPECT_EQ(ReadAll(store()), before);
        }
        fs::remove_all(odd);
    }
}

} // namespace
