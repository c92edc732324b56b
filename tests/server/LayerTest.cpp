// The server is a layer below the screens: it reads the tables and posts the replies it was
// given at construction, and needs no game-wide state.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GameInfo.h"
#include "NetMessage.h"
#include "ReplyReader.h"
#include "ServerHarness.h"

namespace {

TEST(ServerLayer, WithoutTheGameStateItReadsItsTablesAndAnswersIntoItsSink)
{
    TempDir dir;
    const std::string store = dir.File("serverdata.db");
    CreateStore(store);
    SFixtureTables tables(SFixture::Standard());
    std::vector<std::pair<int, std::string>> replies;
    auto* server = new CProcessMsg(store, tables.Source(), [&replies](int type, CNetMessage* reply) {
        replies.emplace_back(type, reply->mstrData);
        reply->release();
    });
    server->SetCoinPacks(tables.mvCoinPacks);
    CGameInfo* const game = g_pGameinfo;
    g_pGameinfo = nullptr;
    server->Dispatch(NETP_LOGIN, "{\"n_ss_id\":42}");
    // Weapon 5 of the fixture's table: 100 coins of the 500 a new player has.
    server->Dispatch(NETP_WEAPONUNLOCK, "{\"n_recno\":5}");
    g_pGameinfo = game;
    server->release();

    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].first, NETP_LOGIN);
    CReplyReader login(replies[0].second);
    EXPECT_TRUE(login.Accepted()) << replies[0].second;
    EXPECT_EQ(login.Int("n_money"), 500);
    EXPECT_EQ(login.Int("n_equip_num"), 2) << "the fixture's default weapons 1_2";
    EXPECT_EQ(replies[1].first, NETP_WEAPONUNLOCK);
    CReplyReader unlock(replies[1].second);
    EXPECT_TRUE(unlock.Accepted()) << replies[1].second;
    EXPECT_EQ(unlock.Int("n_csv_id"), 5);
    EXPECT_EQ(unlock.Int("b_Deposit"), 400);
}

TEST(ServerLayer, WithoutASinkAReplyIsDroppedAndWithoutATableTheRequestIsRefused)
{
    TempDir dir;
    const std::string store = dir.File("serverdata.db");
    CreateStore(store);
    SFixtureTables tables(SFixture::Standard());
    std::vector<std::string> replies;
    auto* server = new CProcessMsg(store, nullptr, [&replies](int, CNetMessage* reply) {
        replies.push_back(reply->mstrData);
        reply->release();
    });
    // No table for a new player to be made from.
    server->Dispatch(NETP_LOGIN, "{\"n_ss_id\":42}");
    server->release();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "{\"b_result\":false}");

    server = new CProcessMsg(store, tables.Source(), nullptr);
    server->Dispatch(NETP_LOGIN, "{\"n_ss_id\":42}");
    server->release();
    StoreReader reader(store);
    EXPECT_EQ(reader.Value("select count(*) from qr_user"), 1) << "answered, into nowhere";
}

} // namespace
