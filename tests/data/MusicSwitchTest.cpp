// The music switch against what else pauses and stops the music (the level's pause, a
// screen that stops it, the window going to the background), as the recording backend
// hears it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppDelegate.h"
#include "DataTestEnv.h"
#include "GameInfo.h"
#include "engine/audio/Audio.h"
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"

using namespace datatest;

namespace {

// EnginePause and EngineStop act on the audio front directly, behind the back of the switch; the
// other steps go through the game info or the application's lifecycle handlers.
enum class Step { PlayFirst, PlaySecond, EnginePause, EngineStop, Off, On, Background, Foreground };

struct MusicCase {
    const char* name;
    std::vector<Step> steps;
    // The whole list is compared, in order, so an extra call fails a case just as a missing one
    // does.
    std::vector<std::string> heard; // recorded calls after the steps, "name:file"
};

// Test names carry the case's name; without this CTest lists its bytes.
void PrintTo(const MusicCase& c, std::ostream* out) { *out << c.name; }

const char* const kFirst = "ress/sound/beijing_1.mp3";
const char* const kSecond = "ress/sound/beijing_2.mp3";

// Runs one list of steps per case against its own game info, application object and recording
// backend, so no case inherits paused music from another.
class MusicSwitch : public ::testing::TestWithParam<MusicCase> {
protected:
    void SetUp() override
    {
        qe::FileUtils& files = qe::FileUtils::instance();
        // Saved before anything is changed; TearDown puts both values back because FileUtils is
        // shared by all tests in the process.
        mSavedRoot = files.resourceRoot();
        mSavedPaths = files.searchPaths();
        // Sound files the front can find; the recording backend never decodes them.
        for (const char* f : {kFirst, kSecond}) WriteFile(mSounds.path() / f, "ID3");
        files.setResourceRoot(mSounds.path().string());
        files.setWritablePath(mDir.path().string());
        qe::UserDefault::instance().reload();
        qe::Audio::getInstance().setBackend(std::make_unique<qe::RecordingAudioBackend>());
        mSaved = g_pGameinfo;
        g_pGameinfo = &mInfo; // the lifecycle handlers read the switch there
        // Set by hand, since Getssid is not called here to read the switch from the settings.
        mInfo.mbMusicOn = true;
    }
    void TearDown() override
    {
        // The global must stop pointing at mInfo before the fixture, which owns it, is destroyed.
        g_pGameinfo = mSaved;
        qe::Audio::getInstance().setBackend(nullptr);
        qe::UserDefault::instance().reload();
        qe::FileUtils::instance().setResourceRoot(mSavedRoot);
        qe::FileUtils::instance().setSearchPaths(mSavedPaths);
    }
    // Turns one step into the call the game would make. PlayMusic and SetMusicOn work on mInfo,
    // the same object the lifecycle handlers reach through the global.
    void Run(Step step)
    {
        qe::Audio& audio = qe::Audio::getInstance();
        switch (step) {
        case Step::PlayFirst: mInfo.PlayMusic(kFirst); break;
        case Step::PlaySecond: mInfo.PlayMusic(kSecond); break;
        case Step::EnginePause: audio.pauseBackgroundMusic(); break;
        case Step::EngineStop: audio.stopBackgroundMusic(true); break;
        case Step::Off: mInfo.SetMusicOn(false); break;
        case Step::On: mInfo.SetMusicOn(true); break;
        case Step::Background: mApp.applicationDidEnterBackground(); break;
        case Step::Foreground: mApp.applicationWillEnterForeground(); break;
        }
    }
    // Must be read before the backend is replaced, since the calls are held by the recording
    // backend itself.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> out;
        for (const auto& c : qe::Audio::getInstance().getRecording()->getCalls()) out.push_back(c.name + ":" + c.file);
        return out;
    }

    // Settings and sounds have separate folders, both removed with the fixture.
    TempDir mDir;
    TempDir mSounds;
    std::string mSavedRoot;
    std::vector<std::string> mSavedPaths;
    CGameInfo mInfo;
    CGameInfo* mSaved = nullptr;
    AppDelegate mApp;
};

TEST_P(MusicSwitch, HearsTheCallsOfTheCase)
{
    for (Step s : GetParam().steps) Run(s);
    EXPECT_EQ(Heard(), GetParam().heard);
}

const std::string kPlayFirst = std::string("playBackgroundMusic:") + kFirst;
const std::string kPlaySecond = std::string("playBackgroundMusic:") + kSecond;
// These calls carry no file, so the text ends at the colon.
const std::string kPause = "pauseBackgroundMusic:";
const std::string kResume = "resumeBackgroundMusic:";
const std::string kStop = "stopBackgroundMusic:";

using S = Step;
// Switching on resumes only when the paused music is still the current file; after a stop, or when
// another file was asked for, it plays from the start. For PlayFirst, Off, PlaySecond, On the
// second request is silent, so the calls are play first, pause, play second. Off and Background
// each send a pause even if the music is already paused, while Foreground resumes only when the
// switch is on: PlayFirst, Off, Background, Foreground gives one play and two pauses.
INSTANTIATE_TEST_SUITE_P(
    Cases, MusicSwitch,
    ::testing::Values(MusicCase{"AlreadyOnDoesNothing", {S::PlayFirst, S::On}, {kPlayFirst}},
                      MusicCase{"OffAndOnResumes", {S::PlayFirst, S::Off, S::On}, {kPlayFirst, kPause, kResume}},
                      // The level's pause dialog: the music is paused before the switch is touched.
                      MusicCase{"OffAndOnInAPausedLevelResumes",
                                {S::PlayFirst, S::EnginePause, S::Off, S::On},
                                {kPlayFirst, kPause, kPause, kResume}},
                      MusicCase{"OnAfterAStopStartsTheCurrentFile",
                                {S::PlayFirst, S::Off, S::EngineStop, S::On},
                                {kPlayFirst, kPause, kStop, kPlayFirst}},
                      MusicCase{"OnAfterAPausedLevelWasLeftStartsTheCurrentFile",
                                {S::PlayFirst, S::EnginePause, S::EngineStop, S::Off, S::On},
                                {kPlayFirst, kPause, kStop, kPause, kPlayFirst}},
                      MusicCase{
                          "MusicAskedForWhileOffStartsWhenOn", {S::Off, S::PlayFirst, S::On}, {kPause, kPlayFirst}},
                      MusicCase{"NewMusicWhileOffIsStartedNotTheOldResumed",
                                {S::PlayFirst, S::Off, S::PlaySecond, S::On},
                                {kPlayFirst, kPause, kPlaySecond}},
                      MusicCase{"ForegroundResumesMusicThatIsOn",
                                {S::PlayFirst, S::Background, S::Foreground},
                                {kPlayFirst, kPause, kResume}},
                      MusicCase{"ForegroundKeepsMusicThatIsOffSilent",
                                {S::PlayFirst, S::Off, S::Background, S::Foreground},
                                {kPlayFirst, kPause, kPause}},
                      MusicCase{"OnAfterForegroundResumesOnce",
                                {S::PlayFirst, S::Off, S::Background, S::Foreground, S::On},
                                {kPlayFirst, kPause, kPause, kResume}},
                      MusicCase{"OffInTheBackgroundStaysOffInTheForeground",
                                {S::PlayFirst, S::Background, S::Off, S::Foreground},
                                {kPlayFirst, kPause, kPause}}),
    [](const ::testing::TestParamInfo<MusicCase>& tp) { return std::string(tp.param.name); });

} // namespace
