// Every sound the game asks for is shipped, and the music loops cleanly.
#include <gtest/gtest.h>

#include <set>

#include "CSVTable.h"
#include "DataTestEnv.h"
#include "engine/base/FileUtils.h"
#include "engine_audio/DecodedSound.h"

using namespace datatest;

namespace {

// Names played by the screens, the coin, the big bomb and the level end; not all of them
// are in the game's source yet.
const char* const kFixedSounds[] = {"beijing_0", "music_win",     "music_lose",
                                    "chijb",     "zidan_jiqiang", "shengjii_chenggong"};

std::set<std::string> Column(const char* file, const char* column)
{
    std::set<std::string> out;
    CCSVTable* t = new CCSVTable();
    if (t->Open(file)) {
        const int col = t->ColumnIndex(column);
        for (int row = 1; col >= 0 && row <= t->mnRowCount; ++row)
            if (const char* v = t->CellText(row, col); v && *v) out.insert(v);
    }
    t->Close();
    return out;
}

std::set<std::string> LevelMusic()
{
    auto names = Column("data/scenes_small.csv", "back_sound");
    names.insert("beijing_0"); // the title
    return names;
}

// "ress/sound/NAME.mp3" literals anywhere in the game's code.
std::set<std::string> SourceSounds(const fs::path& classes)
{
    std::set<std::string> out;
    const std::string head = "\"ress/sound/", tail = ".mp3\"";
    for (const auto& e : fs::directory_iterator(classes)) {
        const std::string text = ReadFile(e.path());
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
            const size_t from = at + head.size(), close = text.find('"', from);
            if (close == std::string::npos) break;
            const std::string name = text.substr(from, close + 1 - from);
            if (name.size() > tail.size() && name.ends_with(tail))
                out.insert(name.substr(0, name.size() - tail.size()));
        }
    }
    return out;
}

class SoundContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        res_ = Env("QUOREL_RESOURCES");
        if (res_.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
        oldRoot_ = qe::FileUtils::instance().resourceRoot();
        qe::FileUtils::instance().setResourceRoot(res_);
    }
    void TearDown() override
    {
        if (!res_.empty()) qe::FileUtils::instance().setResourceRoot(oldRoot_);
    }
    fs::path Sound(const std::string& name) const { return fs::path(res_) / "ress" / "sound" / (name + ".mp3"); }
    std::string res_, oldRoot_;
};

TEST_F(SoundContent, EverySoundTheTablesAndTheCodeNameIsShipped)
{
    const auto music = Column("data/scenes_small.csv", "back_sound");
    const auto fire = Column("data/equip_property.csv", "fire_sound");
    const auto hit = Column("data/equip_property.csv", "hit_sound");
    // A column read as empty would make the check below pass on nothing.
    ASSERT_FALSE(music.empty());
    ASSERT_FALSE(fire.empty());
    ASSERT_FALSE(hit.empty());

    std::map<std::string, std::string> wanted; // name -> who asks for it
    for (const auto& n : music) wanted[n] = "scenes_small.csv back_sound";
    for (const auto& n : fire) wanted[n] = "equip_property.csv fire_sound";
    for (const auto& n : hit) wanted[n] = "equip_property.csv hit_sound";
    for (const char* n : kFixedSounds) wanted.emplace(n, "the game's screens");
    const std::string src = Env("QUOREL_SOURCE");
    if (!src.empty())
        for (const auto& n : SourceSounds(fs::path(src) / "Classes")) wanted.emplace(n, "Classes/");

    std::string missing;
    for (const auto& [name, by] : wanted) {
        std::error_code ec;
        if (!fs::is_regular_file(Sound(name), ec) || fs::file_size(Sound(name), ec) == 0)
            missing += "  ress/sound/" + name + ".mp3 (named by " + by + ")\n";
    }
    EXPECT_TRUE(missing.empty()) << "missing sounds:\n" << missing;
}

TEST_F(SoundContent, MusicLoopsRunTwentyToFortySecondsAndJoinWithoutAGap)
{
    std::string why;
    auto mixer = soundtest::OpenMixer(why);
    if (!mixer) GTEST_SKIP() << "no audio device opens, even on the dummy driver: " << why;
    const auto names = LevelMusic();
    ASSERT_GT(names.size(), 1u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto d = soundtest::Decode(Sound(name).string());
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_GE(d.Seconds(), 20.0);
        EXPECT_LE(d.Seconds(), 40.0);
        // Across the loop point, 50 ms either side, no 5 ms stretch falls silent: an
        // encoder's padding or a tail cut short would show here as a drop-out.
        const size_t window = static_cast<size_t>(d.rate / 200);
        const long reach = d.rate / 20;
        float quietest = 1;
        for (long at = -reach; at < reach; at += static_cast<long>(window) / 2)
            quietest = std::min(quietest, soundtest::LoopRms(d.mono, at, window));
        EXPECT_GT(soundtest::Db(quietest), -50.f);
    }
}

} // namespace
