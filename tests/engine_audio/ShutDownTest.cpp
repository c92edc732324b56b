// The music's state as the front reports it, and shutting the player down and opening it
// again, on the silent backend and on the mixer (SDL's dummy sound driver).
#include "engine/audio/Audio.h"
#include "engine/backend/MixerAudio.h"
#include "engine/base/FileUtils.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace qe;

namespace {

// The front's three answers about the music taken together, so one comparison also catches a wrong
// mix, such as paused with no file.
struct MusicState {
    bool playing;
    bool paused;
    std::string file;
    bool operator==(const MusicState& o) const { return playing == o.playing && paused == o.paused && file == o.file; }
};

// gtest prints a failed comparison with this. Music paused on a.mp3 reads "-/paused/a.mp3".
std::ostream& operator<<(std::ostream& out, const MusicState& s)
{
    return out << (s.playing ? "playing" : "-") << "/" << (s.paused ? "paused" : "-") << "/" << s.file;
}

MusicState stateOf(const Audio& audio)
{
    return {audio.isBackgroundMusicPlaying(), audio.isBackgroundMusicPaused(), audio.getBackgroundMusicFile()};
}

// Puts the recording backend behind the front and gives it two music files to find. Nothing is
// decoded, so the tests need neither a sound device nor the game's resources.
class AudioFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("qe_shutdown_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The front looks a file up before it reports it as playing, so these must exist; three
        // bytes are enough for the recorder.
        std::ofstream(dir_ / "a.mp3") << "ID3";
        std::ofstream(dir_ / "b.mp3") << "ID3";
        FileUtils::instance().setSearchPaths({dir_.string()});
        Audio::getInstance().setBackend(std::make_unique<RecordingAudioBackend>());
    }
    void TearDown() override
    {
        Audio::getInstance().setBackend(nullptr);
        FileUtils::instance().setSearchPaths({});
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(AudioFront, ReportsWhichMusicIsPlayingOrPausedUntilItStops)
{
    Audio& audio = Audio::getInstance();
    EXPECT_EQ(stateOf(audio), (MusicState{false, false, ""}));
    audio.playBackgroundMusic("a.mp3", true);
    EXPECT_EQ(stateOf(audio), (MusicState{true, false, "a.mp3"}));
    audio.pauseBackgroundMusic();
    EXPECT_EQ(stateOf(audio), (MusicState{false, true, "a.mp3"}));
    // Starting another file while one is paused must replace the name and clear the paused state
    // together.
    audio.playBackgroundMusic("b.mp3", true);
    EXPECT_EQ(stateOf(audio), (MusicState{true, false, "b.mp3"}));
    audio.stopBackgroundMusic();
    EXPECT_EQ(stateOf(audio), (MusicState{false, false, ""}));
    audio.pauseBackgroundMusic(); // nothing to pause
    EXPECT_EQ(stateOf(audio), (MusicState{false, false, ""}));
    audio.playBackgroundMusic("missing.mp3", true); // nothing plays
    EXPECT_EQ(stateOf(audio), (MusicState{false, false, ""}));
}

TEST_F(AudioFront, ShutDownForgetsTheMusicAndIsRecorded)
{
    Audio& audio = Audio::getInstance();
    audio.playBackgroundMusic("a.mp3", true);
    // Paused first, so that shutDown has both a file name and a paused state to forget.
    audio.pauseBackgroundMusic();
    audio.shutDown();
    EXPECT_EQ(stateOf(audio), (MusicState{false, false, ""}));
    ASSERT_FALSE(audio.getRecording()->getCalls().empty());
    // The last entry must be the shutdown itself, so the front may not send the backend a further
    // call after it.
    EXPECT_EQ(audio.getRecording()->getCalls().back().name, "shutDown");
    audio.playBackgroundMusic("b.mp3", true);
    EXPECT_EQ(stateOf(audio), (MusicState{true, false, "b.mp3"}));
}

TEST(AudioSilent, TheHostsBackendKeepsNoCalls)
{
    Audio& audio = Audio::getInstance();
    audio.setBackend(std::make_unique<SilentAudioBackend>());
    // Null is how a caller learns that the backend in place does not record.
    EXPECT_EQ(audio.getRecording(), nullptr);
    EXPECT_STREQ(audio.getBackend()->getName(), "silent");
    audio.setBackend(nullptr); // what is left in place is silent too
    EXPECT_STREQ(audio.getBackend()->getName(), "silent");
}

// A shipped music file, decoded for real.
std::string shippedMusic()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null. The
    // empty result makes the test skip.
    const char* res = std::getenv("QUOREL_RESOURCES");
    return res ? std::string(res) + "/ress/sound/beijing_0.mp3" : std::string();
}

// Works on MixerAudio directly, without the front, and so passes a full path. It goes through
// open, closed, opened by music, closed again and opened by an effect.
TEST(MixerShutDown, ClosesTheDeviceAndTheNextSoundOpensItAgain)
{
    const std::string music = shippedMusic();
    if (music.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    std::string why;
    std::unique_ptr<MixerAudio> mixer = MixerAudio::create(why);
    if (!mixer) GTEST_SKIP() << "no audio device opens, even on the dummy driver: " << why;

    mixer->playBackgroundMusic(music, true);
    ASSERT_TRUE(mixer->isBackgroundMusicPlaying());
    mixer->pauseBackgroundMusic();
    EXPECT_TRUE(mixer->isBackgroundMusicPaused());
    EXPECT_FALSE(mixer->isBackgroundMusicPlaying());

    mixer->shutDown();
    EXPECT_FALSE(mixer->isOpen());
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // SDL_mixer answers with the number of times the device is open, so 0 shows that it is really
    // closed and not just marked so by the player.
    EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0) << "the device is still open";
    EXPECT_FALSE(mixer->isBackgroundMusicPlaying());
    EXPECT_FALSE(mixer->isBackgroundMusicPaused());
    // Calls that do not play stay harmless while it is closed and do not open it.
    mixer->resumeBackgroundMusic();
    mixer->stopBackgroundMusic(true);
    mixer->stopAllEffects();
    // Nothing is open to take the volume now, so the player has to keep it for the next opening,
    // checked below.
    mixer->setBackgroundMusicVolume(0.5f);
    // A second shutdown in a row must change nothing.
    mixer->shutDown();
    EXPECT_FALSE(mixer->isOpen());

    mixer->playBackgroundMusic(music, true);
    EXPECT_TRUE(mixer->isOpen());
    EXPECT_TRUE(mixer->isBackgroundMusicPlaying());
    // -1 asks for the volume without setting it. Half of MIX_MAX_VOLUME, which is 128, gives 64.
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2) << "the volume set while closed holds";
    // Closed once more so that the effect below, and not the music, is what opens the device.
    mixer->shutDown();
    EXPECT_NE(mixer->playEffect(music, false, 1.f, 0.f, 1.f), 0u);
    EXPECT_TRUE(mixer->isOpen());
}

} // namespace
