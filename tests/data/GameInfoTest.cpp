/*
 * Checks the game-info object against a settings file on disk, a recording audio backend and small
 * tables written by the tests. The fixture gives each test an empty writable folder; a start of
 * the program is imitated by reloading the settings and calling Getssid on a new object, which
 * settles the id and loads the tutorial steps. Later starts are prepared by writing settings.json
 * first, directly or by a flush, and results are read back from the file, so a value held only in
 * memory fails. The text tests at the end use no fixture and restore the globals they replace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DataTestEnv.h"
#include "GameInfo.h"
#include "StoreFile.h"

#include <sqlite3.h>
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/UserDefault.h"
#include "engine/audio/Audio.h"

using namespace datatest;

namespace {

// A first or later start: the shipped resources and a writable folder of our own.
class GameInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shipped tables are needed for the guide rows, so without the resource folder the
        // fixture's tests are skipped rather than failed.
        std::string res = Env("QUOREL_RESOURCES");
        if (res.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
        qe::FileUtils::instance().setResourceRoot(res);
        qe::FileUtils::instance().setWritablePath(dir_.path().string());
        // The reload has to follow the change of writable path: settings.json is looked for there,
        // and values left in memory by an earlier test would otherwise pass for stored ones.
        qe::UserDefault::instance().reload();
        qe::Audio::getInstance().setBackend(std::make_unique<qe::RecordingAudioBackend>());
        // Sound files the audio front can find (the recording backend never decodes them).
        for (const char* f : {"ress/sound/beijing_0.mp3", "ress/sound/beijing_1.mp3", "ress/sound/chijb.mp3"})
            WriteFile(sounds_.path() / f, "ID3");
        // Taken before the sound folder is added, so that TearDown puts back a list without a
        // folder that is about to be deleted.
        savedSearchPaths_ = qe::FileUtils::instance().searchPaths();
        qe::FileUtils::instance().addSearchPath(sounds_.path().string());
    }
    void TearDown() override
    {
        qe::UserDefault::instance().reload();
        qe::FileUtils::instance().setSearchPaths(savedSearchPaths_);
    }

    // What a new start of the program reads from the settings file.
    Json::Value StoredSettings()
    {
        // Parses the bytes on disk instead of asking UserDefault, whose memory could hold a value
        // that was never flushed.
        std::string error;
        Json::Value v;
        EXPECT_TRUE(qe::UserDefault::parse(ReadFile(dir_.path() / "settings.json"), v, error)) << error;
        return v;
    }
    // Counts data rows only. Row 0 is the header, so the valid guide rows run from 1 up to and
    // including this number.
    int GuideRows()
    {
        CGameInfo probe;
        return probe.GetTable(CSV_GUIDE)->mnRowCount;
    }
    // The rows come out in ascending order whatever the order in the stored list, because they are
    // the keys of mmGuides: "4^1" gives 1, 4.
    static std::vector<int> Steps(const CGameInfo& info)
    {
        std::vector<int> rows;
        for (const auto& e : info.mSsidInfo.mmGuides) rows.push_back(e.first);
        return rows;
    }
    // Joins each call as "name:file"; a call that takes no file ends in the bare colon, as in
    // "pauseBackgroundMusic:".
    std::vector<std::string> AudioCalls()
    {
        std::vector<std::string> names;
        for (const auto& c : qe::Audio::getInstance().getRecording()->getCalls())
            names.push_back(c.name + ":" + c.file);
        return names;
    }

    TempDir dir_;
    TempDir sounds_;
    std::vector<std::string> savedSearchPaths_;
};

// A first start has no settings file, so the id is drawn and the list is filled with all guide
// rows, joined by "^" from row 1: three rows would give "1^2^3".
TEST_F(GameInfoTest, FirstStartDrawsAnIdAndStoresEveryGuideRow)
{
    // Seeding twice with the same number lets the test see the draw that Getssid will make next.
    qe::Random::seed(1234);
    int32_t r = qe::Random::next();
    qe::Random::seed(1234);

    CGameInfo info;
    int id = info.Getssid();
    // The remainder lies in 0 to 999998, so the id lies in 1 to 999999 and is never 0. A draw of
    // 999999 gives 0 + 1 = 1.
    EXPECT_EQ(id, r % 999999 + 1);
    EXPECT_EQ(info.mSsidInfo.mnSsid, id);
    EXPECT_TRUE(info.mbMusicOn);
    EXPECT_TRUE(info.mbSoundOn);
    EXPECT_STREQ(info.mpUnlimited, CGameInfo::GetChinese("wuxian"));

    int rows = GuideRows();
    ASSERT_GT(rows, 1);
    std::string list;
    for (int row = 1; row <= rows; ++row) list += (row > 1 ? "^" : "") + std::to_string(row);
    Json::Value stored = StoredSettings();
    EXPECT_EQ(stored["ssid"].asInt(), id);
    EXPECT_TRUE(stored["guide_begin"].asBool());
    EXPECT_EQ(stored["guide_list"].asString(), list);

    ASSERT_EQ(info.mSsidInfo.mmGuides.size(), static_cast<size_t>(rows));
    CTable* guide = info.GetTable(CSV_GUIDE);
    // FieldByName reads the table's current row, so the cursor is moved to row 3 before the step
    // is compared with it.
    guide->mnCurRow = 3;
    const SGuideInfo& step = info.mSsidInfo.mmGuides.at(3);
    EXPECT_EQ(step.mnRow, 3);
    EXPECT_EQ(step.mstrNextId, FieldText(guide, "next_id"));
    EXPECT_EQ(step.mnMinScene, guide->FieldByName("min_taskid")->AsInt());
    EXPECT_EQ(step.mpNode, nullptr);
    std::string id3 = FieldText(guide, "ID"), flag3 = FieldText(guide, "com_flag");
    // Several rows may share an ID or a flag, so the test searches the whole range of equal keys
    // for row 3 instead of taking the first entry.
    auto ids = info.mSsidInfo.mmGuideIds.equal_range(id3);
    EXPECT_NE(std::find_if(ids.first, ids.second, [](auto& e) { return e.second == 3; }), ids.second);
    auto flags = info.mSsidInfo.mmGuideFlags.equal_range(flag3);
    EXPECT_NE(std::find_if(flags.first, flags.second, [](auto& e) { return e.second == 3; }), flags.second);
}

// The id and the list come from the file here, and a start that changes nothing must also leave
// the file byte for byte as it was.
TEST_F(GameInfoTest, LaterStartKeepsTheIdAndTakesOnlyTheListedSteps)
{
    std::string error;
    int first = CGameInfo().Getssid();
    auto& ud = qe::UserDefault::instance();
    ud.setStringForKey("guide_list", "2^5");
    ud.setBoolForKey("music_on", false);
    ASSERT_TRUE(ud.flush(error)) << error;
    // Read after the flush, so the comparison at the end covers only what the later start writes.
    std::string before = ReadFile(dir_.path() / "settings.json");

    ud.reload();
    CGameInfo later;
    EXPECT_EQ(later.Getssid(), first);
    EXPECT_EQ(Steps(later), (std::vector<int>{2, 5}));
    EXPECT_FALSE(later.mbMusicOn);
    EXPECT_EQ(ReadFile(dir_.path() / "settings.json"), before);
}

// The first start stored guide_begin as true, so an empty list means that no steps are left. It
// must not be filled again as on a first start.
TEST_F(GameInfoTest, LaterStartWithAnEmptyListHasNoTutorial)
{
    std::string error;
    CGameInfo().Getssid();
    qe::UserDefault::instance().setStringForKey("guide_list", "");
    ASSERT_TRUE(qe::UserDefault::instance().flush(error)) << error;
    qe::UserDefault::instance().reload();
    CGameInfo later;
    later.Getssid();
    EXPECT_TRUE(later.mSsidInfo.mmGuides.empty());
    EXPECT_TRUE(later.mSsidInfo.mmGuideIds.empty());
}

// With guide_begin set but no id, only the id is new. The listed steps stay, and the list is
// written back in row order: "4^1" becomes "1^4".
TEST_F(GameInfoTest, LostIdWithTutorialBegunDrawsANewIdAndKeepsTheListedSteps)
{
    std::string error;
    auto& ud = qe::UserDefault::instance();
    ud.setBoolForKey("guide_begin", true);
    ud.setStringForKey("guide_list", "4^1");
    ASSERT_TRUE(ud.flush(error)) << error;
    ud.reload();
    CGameInfo info;
    int id = info.Getssid();
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 999999);
    EXPECT_EQ(Steps(info), (std::vector<int>{1, 4}));
    Json::Value stored = StoredSettings();
    EXPECT_EQ(stored["ssid"].asInt(), id);
    EXPECT_EQ(stored["guide_list"].asString(), "1^4");
}

// The id is the only way back to the player's coins, gems and levels in the store.
TEST_F(GameInfoTest, AnIdOfTheWrongKindIsSetAsideAndThePlayerKept)
{
    const int first = CGameInfo().Getssid();
    // Each value breaks the rule of a whole number from 1 to 999999 in its own way: a string, a
    // number too large for an int, zero, a fraction, a negative, one past the top, and two other
    // JSON types.
    const char* const values[] = {"\"776425\"", "1e30", "0", "2.5", "-4", "1000000", "true", "null"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        // Copies set aside for the previous value are removed, so that the check below can demand
        // exactly one, holding this value's text.
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) fs::remove(e.path());
        const std::string text = std::string("{\"ssid\": ") + value + ", \"guide_begin\": true}";
        WriteFile(dir_.path() / "settings.json", text);
        qe::UserDefault::instance().reload();
        // The damaged file no longer holds the first id, so it has to be recovered from elsewhere,
        // not drawn anew.
        EXPECT_EQ(CGameInfo().Getssid(), first);
        EXPECT_EQ(StoredSettings()["ssid"].asInt(), first);
        // The file as it was is kept for a person to look at.
        std::vector<std::string> kept;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0)
                kept.push_back(ReadFile(e.path()));
        EXPECT_EQ(kept, std::vector<std::string>{text});
    }
}

// Two fallbacks in turn: the highest login sequence in the store, then the newest user when the
// login table does not exist.
TEST_F(GameInfoTest, WithoutSettingsOrTheirCopyThePlayerWhoLoggedInLastContinues)
{
    // A store with two players, the second the one who played last.
    const fs::path store = dir_.path() / "serverdata.db";
    std::string error;
    ASSERT_TRUE(CStoreFile::Install(store.string(), error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.string().c_str(), &db), SQLITE_OK);
    // The logins pair user 2 with sequence 1 and user 1 with sequence 2. User 1, the row with
    // 4242, therefore played last although 777 was added later.
    ASSERT_EQ(sqlite3_exec(db,
                           "insert into qr_user (ssid) values (4242), (777);"
                           "create table if not exists qr_login (user_id INTEGER PRIMARY KEY, seq INTEGER NOT NULL);"
                           "insert into qr_login values (2, 1), (1, 2);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The JSON breaks off in the middle, so its 12 must not be taken as an id.
    WriteFile(dir_.path() / "settings.json", "{\"ssid\": 12");
    qe::UserDefault::instance().reload();
    CGameInfo info;
    EXPECT_EQ(info.Getssid(), 4242);
    EXPECT_EQ(StoredSettings()["ssid"].asInt(), 4242);
    // A store from before logins were recorded: the newest player.
    db = nullptr;
    ASSERT_EQ(sqlite3_open(store.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "drop table qr_login", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The start above stored 4242 again. Both the settings and their copy have to go, or the id
    // would be found there and the store not asked.
    fs::remove(dir_.path() / "settings.json");
    fs::remove(dir_.path() / "settings.json.bak");
    qe::UserDefault::instance().reload();
    EXPECT_EQ(CGameInfo().Getssid(), 777);
}

// An entry counts only when it is all digits and names a row from 1 to the last one; a bad entry
// is dropped without spoiling its neighbours.
TEST_F(GameInfoTest, GuideListEntriesThatAreNoRowNumberAreSkipped)
{
    std::string error;
    int rows = GuideRows();
    ASSERT_GE(rows, 3);
    const std::string last = std::to_string(rows), past = std::to_string(rows + 1);
    struct Case {
        std::string list;
        std::vector<int> steps;
    } cases[] = {
        {"0^2", {2}},
        {"abc^3", {3}},
        {"2^^3", {2, 3}},
        {"3x^ 2^+2^-1", {}},
        {past + "^" + last, {rows}},
        {"99999999999999999999^1", {1}},
        {"3^3", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        auto& ud = qe::UserDefault::instance();
        ud.reload();
        // A valid id and guide_begin make this a later start, so the list is read as written and
        // not filled with every row.
        ud.setIntegerForKey("ssid", 77);
        ud.setBoolForKey("guide_begin", true);
        ud.setStringForKey("guide_list", c.list);
        ASSERT_TRUE(ud.flush(error)) << error;
        ud.reload();
        CGameInfo info;
        info.Getssid();
        EXPECT_EQ(Steps(info), c.steps);
        // mmGuideIds can hold equal keys, so a row taken twice would show here even though
        // mmGuides would hide it.
        EXPECT_EQ(info.mSsidInfo.mmGuideIds.size(), c.steps.size());
        // Row 0 is the header: nothing may have been recorded from it.
        EXPECT_EQ(info.mSsidInfo.mmGuideIds.count("ID"), 0u);
    }
}

// The test never flushes: the setters themselves must have written the file by the time it is
// read.
TEST_F(GameInfoTest, SwitchesAreStoredAtOnce)
{
    CGameInfo info;
    info.Getssid();
    info.SetMusicOn(false);
    info.SetSoundOn(false);
    Json::Value stored = StoredSettings();
    EXPECT_FALSE(stored["music_on"].asBool());
    EXPECT_FALSE(stored["sound_on"].asBool());
    info.SetSoundOn(true);
    EXPECT_TRUE(StoredSettings()["sound_on"].asBool());
}

// The switch works on the player as well as on the flag: off pauses, on resumes the same file, and
// a file asked for in between is started instead.
TEST_F(GameInfoTest, MusicSwitchPausesResumesAndRemembers)
{
    CGameInfo info;
    info.Getssid();
    auto* rec = qe::Audio::getInstance().getRecording();
    ASSERT_NE(rec, nullptr);

    info.PlayMusic("ress/sound/beijing_0.mp3");
    info.SetMusicOn(true); // already on: nothing
    EXPECT_EQ(AudioCalls(), (std::vector<std::string>{"playBackgroundMusic:ress/sound/beijing_0.mp3"}));
    ASSERT_EQ(rec->getCalls()[0].args, (std::vector<float>{1.f}));

    rec->clearCalls();
    info.SetMusicOn(false);
    info.SetMusicOn(true);
    EXPECT_EQ(AudioCalls(), (std::vector<std::string>{"pauseBackgroundMusic:", "resumeBackgroundMusic:"}));

    // Music asked for while off is only remembered, then started when switched on.
    rec->clearCalls();
    info.SetMusicOn(false);
    info.PlayMusic("ress/sound/beijing_1.mp3");
    info.SetMusicOn(true);
    EXPECT_EQ(AudioCalls(),
              (std::vector<std::string>{"pauseBackgroundMusic:", "playBackgroundMusic:ress/sound/beijing_1.mp3"}));
    EXPECT_EQ(info.mstrMusicFile, "ress/sound/beijing_1.mp3");
}

// Switching off stops effects already sounding, and a PlaySound while off does not reach the
// backend. Switching off a second time adds no second stop.
TEST_F(GameInfoTest, SoundSwitchSilencesEffects)
{
    CGameInfo info;
    info.Getssid();
    auto* rec = qe::Audio::getInstance().getRecording();
    info.PlaySound("ress/sound/chijb.mp3");
    ASSERT_EQ(rec->getCalls().size(), 1u);
    EXPECT_EQ(rec->getCalls()[0].args, (std::vector<float>{0.f, 1.f, 0.f, 1.f}));
    rec->clearCalls();
    info.SetSoundOn(false);
    info.PlaySound("ress/sound/chijb.mp3");
    info.SetSoundOn(false);
    EXPECT_EQ(AudioCalls(), (std::vector<std::string>{"stopAllEffects:"}));
}

TEST(GameInfoText, GetChineseTextsAndMisses)
{
    TempDir dir;
    // The table has "hello" twice to show that the first row wins.
    WriteScrambled(dir.path() / "data" / "language.csv",
                   "ID,string\r\nkey,text\r\ntext,text\r\nhello,first\r\nhello,second\r\nwuxian,inf\r\n");
    auto& fu = qe::FileUtils::instance();
    std::string oldRoot = fu.resourceRoot();
    fu.setResourceRoot(dir.path().string());
    CGameInfo* saved = g_pGameinfo;
    // Built after the resource root is changed, so that its texts come from the small table above
    // and not from the shipped one.
    g_pGameinfo = new CGameInfo();

    EXPECT_STREQ(CGameInfo::GetChinese("hello"), "first");
    const char* inf = CGameInfo::GetChinese("wuxian");
    EXPECT_STREQ(inf, "inf");
    std::string key = "no_such_key";
    const char* miss = CGameInfo::GetChinese(key.c_str());
    // The caller's buffer is overwritten to prove that a missing key is returned as a lasting
    // copy, not as the pointer passed in.
    key.assign("overwritten");
    EXPECT_STREQ(miss, "no_such_key");
    // Asking again for the same missing key gives the same pointer, and misses do not move texts
    // handed out earlier, so callers can hold on to them.
    EXPECT_EQ(CGameInfo::GetChinese("no_such_key"), miss);
    EXPECT_EQ(CGameInfo::GetChinese("wuxian"), inf);

    delete g_pGameinfo;
    g_pGameinfo = saved;
    fu.setResourceRoot(oldRoot);
}

// The result holds at most 511 characters. Of 600 letters and "!", the first 511 letters remain
// and the "!" is lost without an error; a text of exactly 511 comes through whole.
TEST(GameInfoText, FormatStrCutsAt511)
{
    EXPECT_EQ(CGameInfo::FormatStr("%d/%s", 30, "inf"), "30/inf");
    std::string big(600, 'a');
    std::string out = CGameInfo::FormatStr("%s!", big.c_str());
    EXPECT_EQ(out, std::string(511, 'a'));
    EXPECT_EQ(CGameInfo::FormatStr("%s", std::string(511, 'b').c_str()).size(), 511u);
}

// Empty parts are kept, so a text with n separators gives n + 1 parts: "1_2_" gives "1", "2" and
// "". Old contents of the output are replaced.
TEST(GameInfoText, SplitString)
{
    struct Case {
        std::string text;
        const char* sep;
        std::vector<std::string> out;
    } cases[] = {
        {"1_2_3", "_", {"1", "2", "3"}}, {"7", "_", {"7"}},
        {"1_2_", "_", {"1", "2", ""}},   {"_", "_", {"", ""}},
        {"_1", "_", {"", "1"}},          {"3^4^7", "^", {"3", "4", "7"}},
        {"1_2", "^", {"1_2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> out{"stale"};
        CGameInfo::SplitString(c.text, c.sep, out);
        EXPECT_EQ(out, c.out);
    }
    // An empty text is the exception: the output is left as it was, so a caller reusing a vector
    // must clear it first.
    std::vector<std::string> untouched{"keep"};
    CGameInfo::SplitString("", "_", untouched);
    EXPECT_EQ(untouched, (std::vector<std::string>{"keep"}));
}

} // namespace
