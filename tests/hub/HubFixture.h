#pragma once

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/writer.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/AsyncTextureLoader.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/LayoutReader.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "UIInteractive.h"
#include "UIInteractiveScene.h"
#include "support/GameEnvironmentTest.h"

// The built resources, a fresh director and a real store in a temporary folder; a player
// logged in through the message client and the hub built on top.
class HubFixture : public GameEnvironmentTest {
protected:
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mDir = env_.folder();
        CNetClient::Destroy();
        CNetClient::SetStorePath(Store());
        director = env_.director();
        g_Winsize = qe::Size(1136.f, 640.f);
        g_Winsizehalf = qe::Vec2(568.f, 320.f);
        g_pGameinfo->mSsidInfo.mmGuides.clear();
        g_pGameinfo->mUserInfo.mmStars.clear();
    }
    void TearDown() override
    {
        if (director) {
            director->reset();
            qe::AsyncTextureLoader::getInstance().cancelAll();
            CNetClient::Destroy();
            for (auto& [type, message] : g_pGameinfo->mmMessages) message->release();
            g_pGameinfo->mmMessages.clear();
        }
        GameEnvironmentTest::TearDown();
    }
    std::string Store() const { return (mDir / "serverdata.db").string(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) director->mainLoop(1.f / 60.f);
    }
    // Sends a request as a screen would and hands back its reply (null when none).
    Json::Value Request(int type, const std::string& body)
    {
        CNetClient::GetMe()->SendMsg(type, body.c_str(), nullptr, nullptr);
        CNetMessage* m = g_pGameinfo->PopMessage(type, nullptr, nullptr);
        Json::Value v;
        if (m) {
            Json::Reader().parse(m->mstrData, v);
            m->release();
        }
        return v;
    }
    // Logs player 42 in and takes the reply over into the game-wide state.
    void Login()
    {
        Json::Value reply = Request(0, R"({"n_ss_id":42})");
        ASSERT_TRUE(reply["b_result"].asBool());
        g_pGameinfo->mUserInfo.mmEquips.clear();
        g_pGameinfo->mUserInfo.mmItems.clear();
        g_pGameinfo->mUserInfo.mmStars.clear();
        ASSERT_TRUE(g_pGameinfo->InitHeroInfo(reply));
    }
    void Sql(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Store().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
    long long Q(const std::string& sql)
    {
        sqlite3* db = nullptr;
        long long out = -999999;
        if (sqlite3_open(Store().c_str(), &db) != SQLITE_OK) return out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // Builds the hub on the current game-wide state and waits for its opening.
    CUIInteractive* OpenHub(bool waitReady = true)
    {
        auto* scene = CUIInteractiveScene::create();
        director->runWithScene(scene);
        Frames(1);
        hub = scene->mpInteractive;
        if (hub && waitReady) {
            for (int i = 0; i < 120 && !hub->mbReady; ++i) Frames(1);
        }
        return hub;
    }
    // Waits for the open timeline and for replies to be polled.
    void Settle()
    {
        Frames(16);
        for (int i = 0; i < 120 && hub && !hub->mbReady; ++i) Frames(1);
    }
    // The row of the current tab showing table id `id`, -1 when none.
    int RowOf(int id)
    {
        CTable* table = g_pGameinfo->GetTable(hub->mpCurTab == hub->m_Btn_tab[3] ? CSV_ITEM : CSV_EQUIP);
        for (size_t i = 0; i < hub->mvRows.size(); ++i) {
            table->mnCurRow = hub->mvRows[i].nRecNo;
            if (table->FieldByName("ID")->AsInt() == id) return static_cast<int>(i);
        }
        return -1;
    }
    void Tab(int t) { hub->doWeaponInfo(hub->m_Btn_tab[t], qe::ControlEvent::TouchUpInside); }
    void Select(int tab, int id)
    {
        if (hub->mpCurTab != hub->m_Btn_tab[tab]) Tab(tab);
        int row = RowOf(id);
        ASSERT_GE(row, 0) << "no row for " << id;
        hub->SelectRow(row);
    }
    // The text of the tips bubble over the hub, "" when none is up.
    std::string Tip()
    {
        for (qe::Node* child : hub->getChildren()) {
            if (child->getChildren().empty()) continue;
            auto* label = dynamic_cast<qe::Label*>(child->getChildren().front()->getChildByTag(8765));
            if (label) return label->getString();
        }
        return "";
    }
    std::string Text(qe::Label* label) { return label ? label->getString() : "<none>"; }
    // A logged-in player with `money` coins and `gem` gems, on the weapons panel.
    void Player(int money, int gem, int scene = 101)
    {
        Login();
        Sql("update qr_user set money=" + std::to_string(money) + ", gem=" + std::to_string(gem) +
            ", scene_id=" + std::to_string(scene));
        CNetClient::Destroy(); // the server keeps the balances it read: start it again
        Login();
        ASSERT_NE(OpenHub(), nullptr);
        hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
        Settle();
        ASSERT_EQ(hub->mstrPanel, "wuqi");
    }
    void Unlock(int tab, int id)
    {
        Select(tab, id);
        hub->doJiesuo(nullptr, qe::ControlEvent::TouchUpInside);
        Settle();
    }
    void Fit(int tab, int id)
    {
        Select(tab, id);
        hub->doZhuangbei(nullptr, qe::ControlEvent::TouchUpInside);
        Settle();
    }
    SItemInfo& Owned(int id) { return g_pGameinfo->mUserInfo.mmEquips.at(id); }

    std::filesystem::path mDir;
    qe::Director* director = nullptr;
    CUIInteractive* hub = nullptr;
};
