/*
 * Checks the audio front through a recording backend and the trace writer through the file it
 * produces. The audio tests point the search paths at temporary folders and compare return values,
 * log messages and recorded calls. The trace test reads its lines back while the trace is still
 * open. Search paths, log sink and frame source are shared by the process, so each test resets
 * those it sets before its locals and folders go.
 */
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/audio/Audio.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace qe;

namespace {

// Gives an empty string when no folder can be made, which the callers check before building paths
// from it. They also remove the folder themselves.
std::string tempDir()
{
    char tmpl[] = "/tmp/qe_audio_XXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

} // namespace

TEST(AudioTest, RecordsCallsAndReportsAMissingFileOnce)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    // Four bytes are enough: the file only has to exist, as the recording backend does not decode
    // it.
    std::ofstream(dir + "/hit.wav") << "RIFF";
    FileUtils::instance().setSearchPaths({dir});

    Audio& audio = Audio::getInstance();
    audio.setBackend(std::make_unique<RecordingAudioBackend>());
    RecordingAudioBackend* rec = audio.getRecording();
    ASSERT_TRUE(rec);
    std::vector<std::string> logs;
    // The sink refers to the local vector, so it is taken out again before the test ends.
    setLogSink([&](const std::string& m) { logs.push_back(m); });

    audio.playBackgroundMusic("hit.wav", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.pauseBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeBackgroundMusic();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // A playing effect has a nonzero id; 0 means that nothing was started.
    EXPECT_NE(audio.playEffect("hit.wav", false, 1.5f, -0.5f, 0.25f), 0u);
    EXPECT_EQ(audio.playEffect("gone.wav"), 0u);
    EXPECT_EQ(audio.playEffect("gone.wav"), 0u);
    audio.stopBackgroundMusic(true);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    setLogSink(nullptr);

    // Two requests for the missing file leave one message, so a sound asked for over and over
    // cannot flood the log.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("gone.wav"), std::string::npos);
    const auto& calls = rec->getCalls();
    // Play, pause, resume, three effects and stop make seven; the isBackgroundMusicPlaying queries
    // are not recorded.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].name, "playBackgroundMusic");
    EXPECT_EQ(calls[0].file, "hit.wav");
    EXPECT_EQ(calls[0].args, (std::vector<float>{1.f}));
    EXPECT_EQ(calls[3].name, "playEffect");
    EXPECT_EQ(calls[3].args, (std::vector<float>{0.f, 1.5f, -0.5f, 0.25f}));
    EXPECT_EQ(calls[4].file, "gone.wav"); // recorded even though nothing plays
    EXPECT_EQ(calls[6].name, "stopBackgroundMusic");
    rec->clearCalls();
    EXPECT_TRUE(rec->getCalls().empty());

    FileUtils::instance().setSearchPaths({});
    std::filesystem::remove_all(dir);
}

// Names are resolved once; a change of the search paths resolves them again.
TEST(AudioTest, ASoundFoundAfterTheSearchPathsChange)
{
    const std::string empty = tempDir(), full = tempDir();
    ASSERT_FALSE(empty.empty() || full.empty());
    std::ofstream(full + "/late.wav") << "RIFF";
    Audio& audio = Audio::getInstance();
    audio.setBackend(std::make_unique<RecordingAudioBackend>());
    setLogSink([](const std::string&) {});
    FileUtils::instance().setSearchPaths({empty});
    EXPECT_EQ(audio.playEffect("late.wav"), 0u);
    FileUtils::instance().addSearchPath(full);
    EXPECT_NE(audio.playEffect("late.wav"), 0u);
    // Taking the folder away must also forget the successful lookup, or the old path would still
    // be used.
    FileUtils::instance().setSearchPaths({empty});
    EXPECT_EQ(audio.playEffect("late.wav"), 0u);
    setLogSink(nullptr);
    FileUtils::instance().setSearchPaths({});
    std::filesystem::remove_all(empty);
    std::filesystem::remove_all(full);
}

TEST(TraceTest, WritesOneFlushedJsonObjectALineWithTheFrameFirst)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/trace.jsonl";
    uint64_t frame = 7;
    // The source is asked at every write, so changing the local variable changes the next line's
    // frame.
    Trace::setFrameSource([&] { return frame; });
    std::string error;
    ASSERT_TRUE(Trace::open(path, error)) << error;
    Json::Value e(Json::objectValue);
    e["event"] = "scene";
    e["name"] = "CSomeScene";
    Trace::write(e);
    frame = 9;
    e["frame"] = 1000; // the trace's own frame wins
    Trace::write(e);
    // Flushed line by line: readable before the trace closes.
    std::ifstream in(path);
    std::string l1, l2;
    std::getline(in, l1);
    std::getline(in, l2);
    // jsoncpp orders members by key, which would put "frame" after "event"; the trace has to place
    // it in front itself.
    EXPECT_EQ(l1, R"({"frame":7,"event":"scene","name":"CSomeScene"})");
    // Ten characters reach just past the 9; had the event's own 1000 won, the tenth would be a 1.
    EXPECT_EQ(l2.substr(0, 10), R"({"frame":9)");
    Json::Value parsed;
    std::string errs;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(l2.data(), l2.data() + l2.size(), &parsed, &errs)) << errs;
    EXPECT_EQ(parsed["frame"].asUInt64(), 9u);
    Trace::close();
    EXPECT_FALSE(Trace::isOpen());
    Trace::write(e); // closed: nothing, no crash

    // A failed open returns false and names the path in the error; the missing folders are not
    // created.
    EXPECT_FALSE(Trace::open(dir + "/no/such/dir/t.jsonl", error));
    EXPECT_NE(error.find("no/such/dir"), std::string::npos);
    // The source captured the local frame by reference and must not outlive it.
    Trace::setFrameSource(nullptr);
    std::filesystem::remove_all(dir);
}
