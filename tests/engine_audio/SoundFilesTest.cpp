/*
 * Runs each shipped mp3 through two decoders, the whole-file Decode and SDL_mixer's streaming
 * Mix_LoadMUS, and compares their results. The fixture opens a mixer before every test and skips
 * the test if none opens. A second test feeds both decoders junk and expects both to refuse it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DecodedSound.h"

namespace fs = std::filesystem;
using namespace soundtest;

namespace {

std::vector<fs::path> ShippedSounds()
{
    // Stays empty when the variable is unset or the folder can't be read, since `ec` takes the
    // error instead of a throw.
    std::vector<fs::path> out;
    const char* res = std::getenv("QUOREL_RESOURCES");
    if (!res) return out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(res) / "ress" / "sound", ec))
        if (e.path().extension() == ".mp3") out.push_back(e.path());
    // Directory order is unspecified; sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

class SoundFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        mixer_ = OpenMixer(why);
        if (!mixer_) GTEST_SKIP() << "no audio device opens, even on the dummy driver: " << why;
    }
    std::unique_ptr<qe::MixerAudio> mixer_;
};

TEST_F(SoundFiles, EveryShippedMp3DecodesAsEffectAndAsMusic)
{
    // An unset variable skips, while a set one with no sounds under it fails below.
    if (!std::getenv("QUOREL_RESOURCES")) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    const auto files = ShippedSounds();
    ASSERT_FALSE(files.empty()) << "no .mp3 under " << std::getenv("QUOREL_RESOURCES") << "/ress/sound";
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        const Decoded d = Decode(f.string());
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_GE(d.Seconds(), 0.05);
        EXPECT_LE(d.Seconds(), 45.0);
        // Audible, and not driven into the rails by the encoder.
        EXPECT_GT(Db(Peak(d.mono)), -12.f);
        EXPECT_LT(Peak(d.mono), 0.999f);

        Mix_Music* m = Mix_LoadMUS(f.string().c_str());
        ASSERT_NE(m, nullptr) << Mix_GetError();
        // The streaming decoder and the whole-file one must agree on the length.
        EXPECT_NEAR(Mix_MusicDuration(m), d.Seconds(), 0.06);
        Mix_FreeMusic(m);
    }
}

TEST_F(SoundFiles, ARandomFileNamedMp3IsRefused)
{
    // The check above must be able to fail: bytes that are no MPEG stream do not decode.
    const fs::path dir = fs::temp_directory_path() / ("quorel_snd_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path bad = dir / "noise.mp3";
    {
        // The inner scope closes the stream, so the bytes are on disk before decoding.
        std::ofstream out(bad, std::ios::binary);
        // For i = 1, 7919 % 251 is 138, and the mask makes it 10. No byte exceeds 127, so the 0xFF
        // that starts an MPEG frame never occurs.
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) % 251 & 0x7f));
    }
    EXPECT_FALSE(Decode(bad.string()).error.empty());
    EXPECT_EQ(Mix_LoadMUS(bad.string().c_str()), nullptr);
    fs::remove_all(dir);
}

} // namespace
