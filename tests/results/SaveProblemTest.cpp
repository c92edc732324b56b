// A won level whose result the local server refuses to save: the coin ceiling, a full disk,
// a folder made read-only during the run. The player is told what went wrong and that the
// earlier progress is safe, and goes on: tries again (which succeeds once the cause is
// gone) or leaves without the result. The store is real; the small filesystem is made by
// tests/scripts/small_disk.sh, which names it in QUOREL_SMALL_FS.
#include "../level/LevelFixture.h"

#include <json/json.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "GameScene.h"
#include "NetMessage.h"
#include "NoTouchLayer.h"
#include "ProcessMsg.h"
#include "SqlliteDBase.h"
#include "KeyFeed.h"
#include "UISaveFail.h"
#include "UITaskWin.h"
#include "engine/base/UserDefault.h"
#include "engine/scene/Label.h"

namespace {

class SaveProblem : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({});
        mStore = (dir_ / "save" / "serverdata.db").string();
    }
    void TearDown() override
    {
        if (director_) Stop();
        LevelFixture::TearDown();
    }
    // A store at `path`, a player logged in, level 101 started.
    void Begin(const std::string& path)
    {
        mStore = path;
        CNetClient::Destroy();
        CNetClient::SetStorePath(path);
        ASSERT_TRUE(Login()) << "the login is answered";
        Start();
    }
    bool Login()
    {
        CNetClient::GetMe()->SendMsg(0, R"({"n_ss_id":77})", nullptr, nullptr);
        CNetMessage* login = g_pGameinfo->PopMessage(0, nullptr, nullptr);
        if (!login) return false;
        Json::Value account;
        Json::Reader().parse(login->mstrData, account);
        login->release();
        if (!account["b_result"].asBool()) return false;
        SUserInfo& user = g_pGameinfo->mUserInfo;
        user.mnUserId = account["n_user_id"].asInt();
        user.mnGem = account["n_gem"].asInt();
        user.mnMoney = account["n_money"].asInt();
        user.mnSceneId = account["n_scene_id"].asInt();
        return true;
    }
    // A statement on the store through a connection of its own.
    void Store(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(mStore.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // The first column of the first row of a query, "" when there is none.
    std::string Query(const char* sql)
    {
        sqlite3* db = nullptr;
        std::string out;
        if (sqlite3_open_v2(mStore.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    // Wins the level with a minute left and 40 coins gathered.
    void Win()
    {
        CGameLayer* level = g_pGameinfo->mpGameLayer;
        ASSERT_NE(level, nullptr);
        g_pGameinfo->mfTimeLimit = 300.f;
        g_pGameinfo->mfTimeLeft = 100.f;
        g_pGameinfo->mnGatherCoins = 40;
        level->EndGame(true);
        level->ReceiveEndGame(0.f);
    }
    // The unsaved-result dialog on the HUD, or null.
    static CUISaveFail* Dialog()
    {
        qe::Node* hud = CGameScene::HudNode();
        if (!hud) return nullptr;
        for (qe::Node* child : hud->getChildren())
            if (dynamic_cast<CNoTouchLayer*>(child))
                for (qe::Node* inner : child->getChildren())
                    if (auto* dialog = dynamic_cast<CUISaveFail*>(inner)) return dialog;
        return nullptr;
    }
    static CUITaskWin* Victory()
    {
        qe::Node* hud = CGameScene::HudNode();
        return hud ? hud->getChildByTag<CUITaskWin*>(4500) : nullptr;
    }
    static std::string Text(qe::Label* label) { return label ? label->getString() : "<no label>"; }
    // What the dialog tells: the reason is the one the refusal names, and the earlier
    // progress is safe.
    void ExpectTold(CUISaveFail* dialog, const char* reasonKey, const char* reason)
    {
        ASSERT_NE(dialog, nullptr) << "the unsaved-result dialog is shown";
        EXPECT_EQ(Text(dialog->m_save_title), CGameInfo::GetChinese("baocun_biaoti"));
        EXPECT_EQ(Text(dialog->m_save_reason).rfind(CGameInfo::GetChinese(reasonKey), 0), 0u)
            << Text(dialog->m_save_reason);
        EXPECT_EQ(Text(dialog->m_save_safe), CGameInfo::GetChinese("baocun_anquan"));
        auto shown = traced("dialog", "baocun");
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back()["reason"].asString(), reason);
        EXPECT_EQ(Victory(), nullptr) << "no victory for a result that is not saved";
        EXPECT_EQ(Query("select scene_id from qr_user"), "101") << "the progress before the level stays";
        EXPECT_EQ(Query("select count(*) from qr_star"), "0");
    }
    // Tries the save again as the Return key does.
    void RetryByKey()
    {
        TapKey("Return");
        if (g_pGameinfo->mpGameLayer) g_pGameinfo->mpGameLayer->ReceiveEndGame(0.f);
    }
    void ExpectSaved()
    {
        EXPECT_EQ(Dialog(), nullptr);
        EXPECT_NE(Victory(), nullptr) << "the saved result opens the victory dialog";
        EXPECT_EQ(Query("select scene_id from qr_user"), "102");
        EXPECT_EQ(Query("select star_num from qr_star where scene_id=101"), "3");
        EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    }

    std::string mStore;
};

TEST_F(SaveProblem, AtTheCoinCeilingTheWinIsNotSavedAndThePlayerLeavesWithoutIt)
{
    Begin(mStore);
    if (HasFatalFailure()) return;
    Store("update qr_user set money=2147483647");
    CNetClient::Destroy(); // the server keeps the balances it read at the login
    ASSERT_TRUE(Login());
    Win();
    ExpectTold(Dialog(), "baocun_jinbi", "ceiling");
    EXPECT_EQ(Query("select money from qr_user"), "2147483647");

    // Trying again meets the same ceiling.
    RetryByKey();
    ExpectTold(Dialog(), "baocun_jinbi", "ceiling");
    EXPECT_EQ(traced("dialog", "baocun").size(), 2u);

    // On the first level there is no hub yet: leaving plays it again, without the result.
    CUISaveFail* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->doLeave(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, 2147483647);
    for (int i = 0; i < 600 && traced("level_start").size() < 2; ++i) frames(1);
    EXPECT_EQ(traced("level_start").size(), 2u) << "the level starts again";
    EXPECT_EQ(Query("select count(*) from qr_star"), "0");
}

TEST_F(SaveProblem, APlayerPastTheFirstLevelLeavesForTheHub)
{
    Begin(mStore);
    if (HasFatalFailure()) return;
    Store("update qr_user set money=2147483647, scene_id=102");
    CNetClient::Destroy();
    ASSERT_TRUE(Login());
    ASSERT_EQ(g_pGameinfo->mUserInfo.mnSceneId, 102);
    Win();
    CUISaveFail* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    TapKey("Escape");
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 1) << "back to the hub";
    auto buttons = traced("button", "leave");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]["selector"].asString(), "doLeave");
}

// The small filesystem the script made, or a loud skip.
class SmallDisk : public SaveProblem {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("QUOREL_SMALL_FS");
        if (!dir || !*dir)
            GTEST_SKIP() << "SKIPPED: no small filesystem; tests/scripts/small_disk.sh runs this with one "
                            "(QUOREL_SMALL_FS)";
        mFs = dir;
        SaveProblem::SetUp();
    }
    void TearDown() override
    {
        SaveProblem::TearDown();
        if (!mFs.empty()) {
            ::mount("tmpfs", mFs.c_str(), nullptr, MS_REMOUNT, nullptr);
            std::remove((mFs + "/filler").c_str());
        }
    }
    // Writes a filler file until the disk takes no more.
    void Fill()
    {
        FILE* f = std::fopen((mFs + "/filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        static char block[4096];
        while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
        }
        std::fclose(f);
        FILE* probe = std::fopen((mFs + "/probe").c_str(), "wb");
        const bool room =
            probe && std::fwrite(block, 1, sizeof block, probe) == sizeof block && std::fflush(probe) == 0;
        if (probe) std::fclose(probe);
        std::remove((mFs + "/probe").c_str());
        ASSERT_FALSE(room) << "the disk is full";
    }
    bool Remount(bool readOnly)
    {
        if (::mount("tmpfs", mFs.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0) return true;
        ADD_FAILURE() << "cannot remount " << mFs << ": " << std::strerror(errno);
        return false;
    }
    std::string mFs;
};

TEST_F(SmallDisk, AFullDiskAtTheLevelsSaveIsToldAndTheSaveSucceedsOnceThereIsSpace)
{
    Begin(mFs + "/save/serverdata.db");
    if (HasFatalFailure()) return;
    Fill();
    Win();
    ExpectTold(Dialog(), "baocun_cipan", "disk_full");
    RetryByKey();
    ExpectTold(Dialog(), "baocun_cipan", "disk_full");

    std::remove((mFs + "/filler").c_str());
    CUISaveFail* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    dialog->doRetry(nullptr, qe::ControlEvent::TouchUpInside);
    level->ReceiveEndGame(0.f);
    ExpectSaved();
}

// A folder cannot be made read-only under files open for writing (the remount is refused
// while the store is open in it), so the settings' folder is a filesystem of its own: made
// read-only during the run, the settings cannot be written, the old file stays whole, and
// the level's result is still saved in the store's folder.
TEST_F(SmallDisk, SettingsInAFolderMadeReadOnlyDuringTheRunKeepTheOldFile)
{
    std::string error;
    const char* other = std::getenv("QUOREL_SMALL_FS2");
    if (!other || !*other) GTEST_SKIP() << "SKIPPED: no second small filesystem (QUOREL_SMALL_FS2)";
    mFs = other;
    Begin((dir_ / "save" / "serverdata.db").string());
    if (HasFatalFailure()) return;
    qe::UserDefault& settings = qe::UserDefault::instance();
    const std::string writable = qe::FileUtils::instance().writablePath();
    qe::FileUtils::instance().setWritablePath(mFs + "/");
    settings.reload();
    settings.setIntegerForKey("probe", 1);
    ASSERT_TRUE(settings.flush(error)) << error;
    auto read = [this](const char* name) {
        std::ifstream in(mFs + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string old = read("settings.json"), oldCopy = read("settings.json.bak");
    ASSERT_NE(old.find("\"probe\""), std::string::npos);

    if (!Remount(true)) return;
    settings.setIntegerForKey("probe", 2);
    std::string why;
    EXPECT_FALSE(settings.flush(why)) << "nothing can be written";
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(read("settings.json"), old) << "the old settings stay whole";
    EXPECT_EQ(read("settings.json.bak"), oldCopy);
    Win();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_NE(Victory(), nullptr) << "the store's folder is another: the result is saved";

    if (!Remount(false)) return;
    EXPECT_TRUE(settings.flush(why)) << why;
    EXPECT_NE(read("settings.json").find("2"), std::string::npos);
    qe::FileUtils::instance().setWritablePath(writable);
    settings.reload();
}

} // namespace
