// The eight handlers against a temporary store and the fixture tables.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <sqlite3.h>

#include "ServerHarness.h"

namespace {

// Requests go through the live server, while Exec, Q and Dump open the store file on their own. A
// test can so check what was written and not just what was answered, but a balance changed by Exec
// reaches the server's cached values only after another login.
class Handlers : public ::testing::Test, public ServerFixture {
protected:
    // Sets the logged-in player's balances and furthest scene in the store, then logs in
    // again so that the server's cached values follow.
    void SetAccount(int money, int gem, int scene = -1)
    {
        // There is no where clause, so each player in the store gets these balances. A negative
        // scene leaves scene_id as it is.
        Exec("update qr_user set money=" + std::to_string(money) + ", gem=" + std::to_string(gem) +
             (scene >= 0 ? ", scene_id=" + std::to_string(scene) : std::string()));
        // A failed ASSERT returns from this helper but not from the test that called it, so the
        // test goes on after the failure is recorded.
        ASSERT_TRUE(Login()["b_result"].asBool());
    }
    void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(mstrStore.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        // The message is copied before sqlite3_free releases it, and the connection is closed
        // before rc is checked, so that a failing statement still leaves no handle open on the
        // store.
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
    // A new reader is opened for each query, so the value is what the store holds after the last
    // request.
    long long Q(const std::string& sql) { return StoreReader(mstrStore).Value(sql); }
    // Sends the text as it stands, for requests that a Json::Value could not express, such as
    // broken JSON or text with a comment in it.
    Json::Value SendText(int type, const std::string& text) { return ::Send(*mpServer, type, text); }
    // Everything the store holds, to show that a refused request changed nothing.
    std::string Dump()
    {
        StoreReader r(mstrStore);
        std::string out;
        for (const char* t : {"qr_user", "qr_equip", "qr_item", "qr_star"}) {
            for (const auto& row : r.Rows(std::string("select * from ") + t)) {
                out += t;
                // Each value is written with its table and column, so that two dumps that differ
                // show in the failure message which value moved.
                for (const auto& [k, v] : row) out += " " + k + "=" + std::to_string(v);
                out += "\n";
            }
        }
        return out;
    }
    // Turns a weapon kind (csv_id) into the key of its row. The query does not look at the player,
    // so it suits a store where a single row has that kind; with two players, call it before the
    // second one logs in or join on ssid instead.
    int EquipKey(int csv)
    {
        return static_cast<int>(Q("select equip_id from qr_equip where csv_id=" + std::to_string(csv)));
    }
    // The same for items, and with the same condition: one row of that kind in the store.
    int ItemKey(int csv)
    {
        return static_cast<int>(Q("select item_id from qr_item where csv_id=" + std::to_string(csv)));
    }
    // The outcome of the parse is not looked at, so the text has to be valid JSON. Use SendText
    // for text that is meant to be malformed.
    Json::Value J(const std::string& text)
    {
        Json::Value v;
        Json::Reader().parse(text, v);
        return v;
    }
};

// --- Login --------------------------------------------------------------------------

TEST_F(Handlers, FirstLoginCreatesThePlayerWithTheDefaults)
{
    Json::Value r = Login(42);
    ASSERT_TRUE(r["b_result"].asBool());
    EXPECT_EQ(r["n_csv_id"].asInt(), 1);
    EXPECT_EQ(r["n_hp_max"].asInt(), 100);
    EXPECT_EQ(r["n_money"].asInt(), 500);
    EXPECT_EQ(r["n_gem"].asInt(), Q("select gem from qr_user")); // the column's default
    EXPECT_GT(r["n_gem"].asInt(), 0);
    EXPECT_EQ(r["n_scene_id"].asInt(), 101);
    ASSERT_EQ(r["n_equip_num"].asInt(), 2);
    const Json::Value& e = r["v_equip_data"];
    ASSERT_EQ(e.size(), 2u);
    // Default weapons fill the slots from 0, all fitted, level 1, full ammunition.
    const int expect[2][3] = {{1, 0, 90}, {2, 1, 20}};
    // A full weapon holds its magazines times the bullets in each: 3 * 30 = 90 for weapon 1 and 2
    // * 10 = 20 for weapon 2.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(e[k]["n_csv_id"].asInt(), expect[k][0]);
        EXPECT_EQ(e[k]["n_slot_no"].asInt(), expect[k][1]);
        EXPECT_EQ(e[k]["n_bullet_num"].asInt(), expect[k][2]);
        EXPECT_EQ(e[k]["n_level"].asInt(), 1);
        // asInt would turn a JSON true into 1 as well, so the kind is checked first: the flag has
        // to travel as a number.
        EXPECT_TRUE(e[k]["b_fitted"].isInt());
        EXPECT_EQ(e[k]["b_fitted"].asInt(), 1);
    }
    EXPECT_EQ(r["n_item_num"].asInt(), 1);
    EXPECT_EQ(r["v_item_data"][0]["n_csv_id"].asInt(), 1);
    EXPECT_EQ(r["v_item_data"][0]["n_num"].asInt(), 2);
    EXPECT_EQ(r["n_star_recnum"].asInt(), 0);
    EXPECT_TRUE(r["v_star_data"].isNull());
    EXPECT_TRUE(r.isMember("v_star_data"));
}

TEST_F(Handlers, SecondLoginFindsThePlayerAndCreatesNothing)
{
    Json::Value first = Login(42);
    std::string before = Dump();
    Json::Value again = Login(42);
    // The whole reply is compared, row keys included, so a login that replaced the rows by equal
    // ones would fail here as well as in the dump.
    EXPECT_EQ(Compact(first), Compact(again));
    EXPECT_EQ(before, Dump());
    Json::Value other = Login(43);
    EXPECT_NE(other["n_user_id"].asInt(), first["n_user_id"].asInt());
    EXPECT_EQ(Q("select count(*) from qr_user"), 2);
}

TEST_F(Handlers, MalformedRequestsAreRefusedAndChangeNothing)
{
    // The player is logged in first, so that the refusals below come from the text and not from a
    // missing login.
    Login(42);
    std::string before = Dump();
    const char* notObjects[] = {"", "not json", "[1,2]", "42", "null", "{\"n_ss_id\":7} trailing", "{\"a\":1"};
    for (int type = 0; type <= 7; ++type) {
        for (const char* text : notObjects) {
            Json::Value r = ::Send(*mpServer, type, std::string(text));
            // A null reply would also read as b_result false, so the test first makes sure that an
            // answer was posted at all.
            ASSERT_TRUE(r.isObject()) << "type " << type << ": " << text;
            EXPECT_FALSE(r["b_result"].asBool()) << "type " << type << ": " << text;
        }
    }
    // Keys of the wrong kind are not guessed at.
    for (const char* text :
         {"{\"n_ss_id\":\"7\"}", "{\"n_ss_id\":1.5}", "{\"n_ss_id\":99999999999}", "{\"n_ss_id\":[7]}"}) {
        // A number as text, a fraction, a number too large for a 32-bit int and an array: none may
        // be converted into some player's id.
        EXPECT_FALSE(::Send(*mpServer, NETP_LOGIN, std::string(text))["b_result"].asBool()) << text;
    }
    EXPECT_EQ(before, Dump());
}

TEST_F(Handlers, NothingButLoginIsServedBeforeLogin)
{
    // Ordered by request type, from type 1 in entry 0 to type 7 in entry 6, which needs no fields
    // and so sends an empty object.
    const char* requests[] = {
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":3}",
        "{\"b_gem\":true,\"n_money\":100,\"b_ret_val\":true}",
        "{\"n_recno\":3}",
        "{\"n_weapon_type\":0,\"n_item_id\":1,\"n_recno\":1,\"n_get_num\":1}",
        "{\"n_fit_type\":0,\"n_new_item_id\":1,\"n_new_csvid\":1,\"n_new_slot_no\":2,\"n_new_fitted\":1}",
        "{\"n_weapon_type\":0,\"n_lvup_type\":0,\"n_level\":1,\"n_csvid\":1,\"n_item_id\":1}",
        "{}",
    };
    // Another player exists, so a request acting on user 0 or on the cached values could reach rows.
    Login(42);
    // A second server on the same store keeps the rows but has no login. It starts without the
    // fixture tables, so they are attached again before the first request.
    mpServer->release();
    mpServer = new CProcessMsg(mstrStore, CNetClient::GameTables(), CNetClient::GameMailbox());
    mpTables->Attach(*mpServer);
    std::string before = Dump();
    for (int type = 1; type <= 7; ++type) {
        // Login is type 0 and is left out of the loop, hence the index type - 1.
        Json::Value r = ::Send(*mpServer, type, std::string(requests[type - 1]));
        ASSERT_TRUE(r.isObject()) << type;
        EXPECT_FALSE(r["b_result"].asBool()) << type;
    }
    EXPECT_EQ(before, Dump());
}

// --- SaveGInfo ----------------------------------------------------------------------

TEST_F(Handlers, StarsPayEachPrizeOnceAndTheFurthestSceneMovesOn)
{
    Login(42);
    // Read from the store because the starting gems are the column's default and not a number this
    // test knows.
    const int gem0 = static_cast<int>(Q("select gem from qr_user"));
    struct Case {
        int scene, stars, money;
        int getGem, furthest, starRow;
    };
    // prize_gem: 101 "5_10_20", 102 "5_10" (short), 103 "1_2_3"
    const Case cases[] = {
        {101, 2, 30, 15, 102, 2}, // first win: first two prizes, furthest moves on
        {101, 2, 10, 0, 102, 2},  // same stars again: nothing
        {101, 1, 0, 0, 102, 2},   // fewer stars keep the record
        {101, 3, 5, 20, 102, 3},  // the third star only
        {103, 1, 0, 1, 102, 1},   // a later scene won early: no move
        {102, 3, 0, 15, 103, 3},  // short list: the missing third prize pays nothing
        {103, 3, 0, 5, 104, 3},   // last row won: furthest is its ID + 1
    };
    // The cases build on each other for one player, so both balances are running totals. Scene 101
    // pays 5 + 10 = 15 for two stars and later just the 20 for the third; scene 103 pays 1, then 2
    // + 3 = 5. After the last case the gems are up by 56 and the money is 545.
    int gem = gem0, money = 500;
    for (const Case& c : cases) {
        Json::Value req;
        req["n_user_id"] = 9999; // not used
        req["n_money"] = c.money;
        req["n_scene_id"] = c.scene;
        req["n_star_num"] = c.stars;
        Json::Value r = Send(NETP_SAVEGINFO, req);
        gem += c.getGem;
        money += c.money;
        SCOPED_TRACE(Compact(req));
        ASSERT_TRUE(r["b_result"].asBool());
        EXPECT_EQ(r["n_get_gem"].asInt(), c.getGem);
        EXPECT_EQ(r["n_gem"].asInt(), gem);
        EXPECT_EQ(r["n_money"].asInt(), money);
        // Winning 103 while the furthest scene is 102 moves nothing, and winning 102 afterwards
        // leads to 103 and not past it, even though 103 has been won already.
        EXPECT_EQ(r["n_scene_id"].asInt(), c.furthest);
        EXPECT_EQ(r["n_old_scene_id"], req["n_scene_id"]);
        EXPECT_EQ(r["n_star_num"], req["n_star_num"]);
        // The row keeps the best result, so after two stars and then one it still says 2.
        EXPECT_EQ(Q("select star_num from qr_star where scene_id=" + std::to_string(c.scene)), c.starRow);
        EXPECT_EQ(Q("select gem from qr_user"), gem);
        EXPECT_EQ(Q("select money from qr_user"), money);
        EXPECT_EQ(Q("select scene_id from qr_user"), c.furthest);
    }
    // Seven results for three scenes leave three rows: a repeated scene updates its row instead of
    // adding another.
    EXPECT_EQ(Q("select count(*) from qr_star"), 3);
}

TEST_F(Handlers, LevelResultWritesOnlyThePlayersOwnRows)
{
    Login(43);
    // Read while player 43 is alone in the store, as EquipKey could not tell the two players' rows
    // apart later.
    const int foreign = EquipKey(1);
    Login(42);
    const int mine = static_cast<int>(
        Q("select equip_id from qr_equip e join qr_user u using(user_id) where ssid=42 and e.csv_id=2"));
    const int myItem = static_cast<int>(Q("select item_id from qr_item i join qr_user u using(user_id) where ssid=42"));
    Json::Value req = J("{\"n_money\":0,\"n_scene_id\":101,\"n_star_num\":1,\"n_equip_num\":2,\"n_item_num\":1}");
    req["v_equip_data"][0]["n_equip_id"] = mine;
    req["v_equip_data"][0]["n_fitted"] = false; // a flag reads as 0/1
    req["v_equip_data"][0]["n_bullet_num"] = 7;
    // Another player's weapon does not make the request fail. The reply is still true and the
    // player's own rows are written, but this row has to stay as it was.
    req["v_equip_data"][1]["n_equip_id"] = foreign;
    req["v_equip_data"][1]["n_fitted"] = 0;
    req["v_equip_data"][1]["n_bullet_num"] = 1;
    req["v_item_data"][0]["n_item_id"] = myItem;
    req["v_item_data"][0]["n_num"] = 5;
    ASSERT_TRUE(Send(NETP_SAVEGINFO, req)["b_result"].asBool());
    EXPECT_EQ(Q("select bullet_num from qr_equip where equip_id=" + std::to_string(mine)), 7);
    EXPECT_EQ(Q("select fitted from qr_equip where equip_id=" + std::to_string(mine)), 0);
    // Still the 90 bullets and the fitted flag that player 43 got at the first login.
    EXPECT_EQ(Q("select bullet_num from qr_equip where equip_id=" + std::to_string(foreign)), 90);
    EXPECT_EQ(Q("select fitted from qr_equip where equip_id=" + std::to_string(foreign)), 1);
    EXPECT_EQ(Q("select num from qr_item where item_id=" + std::to_string(myItem)), 5);
}

TEST_F(Handlers, LevelResultsOutsideWhatTheGameSendsAreRefused)
{
    Login(42);
    std::string before = Dump();
    // Each case is a normal win of scene 101 with one thing wrong: stars outside 1 to 3, a
    // negative amount, a scene not in the table, a flag other than 0 or 1, or an array that is
    // none. Adding 2147483647 to the 500 coins already held would overflow an int.
    const char* cases[] = {
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":0}",
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":4}",
        "{\"n_money\":-10,\"n_scene_id\":101,\"n_star_num\":2}",
        "{\"n_money\":10,\"n_scene_id\":555,\"n_star_num\":2}",
        "{\"n_money\":2147483647,\"n_scene_id\":101,\"n_star_num\":2}",
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":2,\"n_equip_num\":1,\"v_equip_data\":[{\"n_equip_id\":1,\"n_"
        "fitted\":1,\"n_bullet_num\":-5}]}",
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":2,\"n_equip_num\":1,\"v_equip_data\":[{\"n_equip_id\":1,\"n_"
        "fitted\":3,\"n_bullet_num\":5}]}",
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":2,\"n_item_num\":1,\"v_item_data\":[{\"n_item_id\":1,\"n_"
        "num\":-1}]}",
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":2,\"n_equip_num\":1,\"v_equip_data\":7}",
        "{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":2,\"n_equip_num\":1,\"v_equip_data\":[3]}",
    };
    for (const char* text : cases) {
        Json::Value r = ::Send(*mpServer, NETP_SAVEGINFO, std::string(text));
        EXPECT_FALSE(r["b_result"].asBool()) << text;
        // Compared after each case, so that the message names the request that wrote something.
        EXPECT_EQ(before, Dump()) << text;
    }
    // A count beyond the array reads no more than the array holds.
    Json::Value r = ::Send(
        *mpServer, NETP_SAVEGINFO,
        std::string(
            "{\"n_money\":1,\"n_scene_id\":101,\"n_star_num\":1,\"n_equip_num\":2000000000,\"v_equip_data\":null}"));
    EXPECT_TRUE(r["b_result"].asBool());
}

// --- SaveBill and Revival -----------------------------------------------------------

TEST_F(Handlers, CreditsReachTheirBalance)
{
    Login(42);
    const int gem0 = static_cast<int>(Q("select gem from qr_user"));
    // b_gem picks the balance: false credits coins, 500 + 250 = 750. b_ret_val decides whether an
    // answer is posted at all.
    Json::Value r = Send(NETP_SAVEBILL, J("{\"b_gem\":false,\"n_money\":250,\"b_ret_val\":true,\"b_gift\":false}"));
    EXPECT_TRUE(r["b_result"].asBool());
    EXPECT_EQ(r["n_money"].asInt(), 750);
    EXPECT_FALSE(r["b_gem"].asBool());
    EXPECT_FALSE(r["b_gift"].asBool());
    // The weapon's fields belong to a reply with a gift, so a plain credit must not carry them.
    EXPECT_FALSE(r.isMember("n_equip_id"));
    // Gems without a reply: nothing posted, the store credited all the same.
    r = Send(NETP_SAVEBILL, J("{\"b_gem\":true,\"n_money\":40,\"b_ret_val\":false}"));
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(Q("select gem from qr_user"), gem0 + 40);
    // The gem credit must leave the coins where the first credit put them.
    EXPECT_EQ(Q("select money from qr_user"), 750);
    // A refused credit that asked for no reply posts nothing either.
    std::string before = Dump();
    r = Send(NETP_SAVEBILL, J("{\"b_gem\":true,\"n_money\":-40,\"b_ret_val\":false}"));
    EXPECT_TRUE(r.isNull());
    r = Send(NETP_SAVEBILL, J("{\"b_gem\":false,\"n_money\":-1,\"b_ret_val\":true}"));
    EXPECT_FALSE(r["b_result"].asBool());
    EXPECT_EQ(before, Dump());
}

TEST_F(Handlers, GiftsTakeTheNextSlotOrTheLastOne)
{
    Login(42);
    // A coin pack of the shop, with its gift.
    auto gift = [&]() {
        // b_gift asks for the weapon in n_weapon_id on top of the 10 coins. The same request is
        // sent three times against different stores.
        return Send(NETP_SAVEBILL, J("{\"b_gem\":false,\"n_money\":10,\"b_ret_val\":true,\"b_gift\":true,"
                                     "\"n_weapon_id\":14}"));
    };
    // Slots 0 and 1 are taken by the defaults.
    Json::Value r = gift();
    ASSERT_TRUE(r["b_result"].asBool());
    EXPECT_EQ(r["n_csv_id"].asInt(), 14);
    // The lowest free slot is taken, but the weapon arrives unfitted, at its highest level and
    // with full ammunition.
    EXPECT_EQ(r["n_slot_no"].asInt(), 2);
    EXPECT_EQ(r["b_fitted"].asInt(), 0);
    EXPECT_EQ(r["n_level"].asInt(), 3); // max_lv
    EXPECT_EQ(r["n_bullet_num"].asInt(), 40);
    EXPECT_EQ(r["n_equip_id"].asInt(), EquipKey(14));

    // With slots 2, 3 and 4 taken (the one in 4 fitted) it takes the last one.
    Exec("delete from qr_equip where csv_id=14");
    Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,5,1,2,0,1 from qr_user");
    Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,6,1,3,0,1 from qr_user");
    Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,7,1,4,1,1 from qr_user");
    // No slot is free now. The gift pushes weapon 7 out of slot 4 and inherits its fitted flag,
    // while weapon 7 goes to slot -1 with the flag cleared, so that no two weapons share a slot.
    r = gift();
    ASSERT_TRUE(r["b_result"].asBool());
    EXPECT_EQ(r["n_slot_no"].asInt(), 4);
    EXPECT_EQ(r["b_fitted"].asInt(), 1); // the displaced weapon's flag
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=7"), -1);
    EXPECT_EQ(Q("select fitted from qr_equip where csv_id=7"), 0);

    // Owned below its maximum, it is raised and keeps its slot and ammunition.
    const int key = EquipKey(14);
    // The level is lowered behind the server's back to make the gift worth something: it goes from
    // 1 to 3, while 7 bullets and slot 4 stay.
    Exec("update qr_equip set level=1, bullet_num=7 where csv_id=14");
    r = gift();
    EXPECT_EQ(r["n_equip_id"].asInt(), key);
    EXPECT_EQ(r["n_level"].asInt(), 3);
    EXPECT_EQ(r["n_slot_no"].asInt(), 4);
    EXPECT_EQ(r["n_bullet_num"].asInt(), 7);
    // The same row was updated; a second row of this kind would mean the player owned the weapon
    // twice.
    EXPECT_EQ(Q("select count(*) from qr_equip where csv_id=14"), 1);
}

TEST_F(Handlers, RevivalCostsTenGems)
{
    Login(42);
    struct Case {
        int gem;
        bool ok;
        int deposit, after;
    };
    // b_Deposit has two meanings. After a success it is the balance left, 30 - 10 = 20; after a
    // refusal it is the amount missing, 10 - 9 = 1 or 10 - 0 = 10.
    const Case cases[] = {{30, true, 20, 20}, {10, true, 0, 0}, {9, false, 1, 9}, {0, false, 10, 0}};
    for (const Case& c : cases) {
        SetAccount(100, c.gem);
        // The body has to be an object, but its fields have no effect.
        Json::Value r = Send(NETP_REVIVAL, J("{\"anything\":1}"));
        EXPECT_EQ(r["b_result"].asBool(), c.ok) << c.gem;
        // True stands for a price in gems, in refusals too.
        EXPECT_TRUE(r["b_cost_type"].asBool());
        EXPECT_EQ(r["b_Deposit"].asInt(), c.deposit) << c.gem;
        EXPECT_EQ(Q("select gem from qr_user"), c.after);
    }
}

// --- Weapon handlers ----------------------------------------------------------------

TEST_F(Handlers, UnlockChargesByProgressAndCurrency)
{
    Login(42);
    struct Case {
        int recno, money, gem, scene;
        bool ok, gemCost;
        int deposit;
    };
    // Row 3: coins, unlock_scene 102, base 300, more 600. Row 4: gems, unlock 101, base 20.
    const Case cases[] = {
        {3, 700, 0, 101, true, false, 100}, // before its scene: the higher price
        {3, 700, 0, 102, true, false, 400}, // from its scene on: the base price
        {3, 599, 0, 101, false, false, 1},  // short by one
        {4, 0, 25, 101, true, true, 5},     {4, 1000, 19, 101, false, true, 1},
    };
    for (const Case& c : cases) {
        // An earlier case may have unlocked the weapon, and an owned one is refused whatever the
        // balance.
        Exec("delete from qr_equip where csv_id in (3,4)");
        // Row 3 costs 600 before scene 102 and 300 from there on: 700 coins leave 100 or 400, and
        // 599 are 1 short. Row 4 costs 20 gems: 25 leave 5, and with 19 the player is 1 short
        // however many coins there are.
        SetAccount(c.money, c.gem, c.scene);
        std::string before = Dump();
        Json::Value req;
        req["n_recno"] = c.recno;
        Json::Value r = Send(NETP_WEAPONUNLOCK, req);
        SCOPED_TRACE(c.recno * 1000 + c.money);
        EXPECT_EQ(r["b_result"].asBool(), c.ok);
        EXPECT_EQ(r["b_cost_type"].asBool(), c.gemCost);
        EXPECT_EQ(r["b_Deposit"].asInt(), c.deposit);
        if (!c.ok) {
            EXPECT_EQ(before, Dump());
            EXPECT_FALSE(r.isMember("n_equip_id"));
            continue;
        }
        // n_recno counts the table's rows from 1 while the fixture's list starts at 0. The row
        // number is not the weapon's id, which is read from the row.
        const int csv = mFix.weapons[c.recno - 1].id;
        EXPECT_EQ(r["n_csv_id"].asInt(), csv);
        EXPECT_EQ(r["n_equip_id"].asInt(), EquipKey(csv));
        // Unlike a gift, an unlocked weapon takes no slot: it stays at -1 until it is fitted.
        EXPECT_EQ(r["n_slot_no"].asInt(), -1);
        EXPECT_EQ(r["b_fitted"].asInt(), 0);
        EXPECT_EQ(r["n_level"].asInt(), 1);
        EXPECT_EQ(r["n_bullet_num"].asInt(), mFix.weapons[c.recno - 1].cartNum * mFix.weapons[c.recno - 1].cartBullets);
        // The balance named by b_cost_type is the one that must have been charged, down to exactly
        // the amount in the reply.
        EXPECT_EQ(Q(c.gemCost ? "select gem from qr_user" : "select money from qr_user"), c.deposit);
    }
}

TEST_F(Handlers, UnlockOfAnOwnedOrUnknownWeaponChargesNothing)
{
    Login(42);
    // Enough of both currencies, so that a price cannot be what causes the refusals.
    SetAccount(5000, 500);
    std::string before = Dump();
    for (int recno : {1, 2, 0, 9, -1}) { // rows 1 and 2 are owned defaults
        Json::Value req;
        req["n_recno"] = recno;
        EXPECT_FALSE(Send(NETP_WEAPONUNLOCK, req)["b_result"].asBool()) << recno;
    }
    EXPECT_EQ(before, Dump());
}

TEST_F(Handlers, AmmunitionPricesAndAmounts)
{
    Login(42);
    struct Case {
        int type, recno, count, money;
        bool ok;
        int deposit, added;
    };
    // Weapon row 1: cartridge_cost 50, 30 bullets. Item row 1: cartridge_cost 30.
    const Case cases[] = {
        {0, 1, 10, 1000, true, 575, 300},                                  // 500 less the discount: 425
        {1, 1, 1, 1000, true, 950, 30},                                    // tab 1 is a weapon tab too
        {2, 1, 1, 49, false, 1, 0},       {3, 1, 10, 1000, true, 745, 10}, // items: the count itself; 300 * 0.85 = 255
        {3, 1, 1, 30, true, 0, 1},
    };
    // Ten packs get 15 percent off and a single one does not: 10 * 50 = 500 becomes 425 and leaves
    // 575 of 1000, while one pack leaves 950. Ten items cost 255 instead of 300 and leave 745.
    // With 49 coins for a price of 50, the deposit is the 1 coin missing.
    for (const Case& c : cases) {
        SetAccount(c.money, 0);
        // Types 0 to 2 name weapons and type 3 items, which live in another table with a count
        // instead of bullets.
        const bool item = c.type > 2;
        const int key = item ? ItemKey(1) : EquipKey(1);
        const char* countSql =
            item ? "select num from qr_item where csv_id=1" : "select bullet_num from qr_equip where csv_id=1";
        // The ammunition is not reset between cases, so each one is measured from what the store
        // holds just before it.
        const long long before = Q(countSql);
        Json::Value req;
        req["n_weapon_type"] = c.type;
        req["n_item_id"] = key;
        req["n_recno"] = c.recno;
        req["n_get_num"] = c.count;
        Json::Value r = Send(NETP_BUYBULLET, req);
        SCOPED_TRACE(Compact(req));
        EXPECT_EQ(r["b_result"].asBool(), c.ok);
        EXPECT_FALSE(r["b_cost_type"].asBool());
        EXPECT_EQ(r["b_Deposit"].asInt(), c.deposit);
        // Holds for refused cases too, where added is 0.
        EXPECT_EQ(Q(countSql), before + c.added);
        if (c.ok) {
            EXPECT_EQ(r["n_weapon_type"].asInt(), c.type);
            EXPECT_EQ(r["n_csv_id"].asInt(), 1);
            // The reply gives the new total and not the amount bought: the first case goes from 90
            // to 390.
            EXPECT_EQ(r["n_bullet_num"].asInt(), before + c.added);
            EXPECT_EQ(Q("select money from qr_user"), c.deposit);
        }
    }
}

TEST_F(Handlers, AmmunitionForRowsNotThePlayersOrBadCountsIsRefused)
{
    Login(43);
    const int foreign = EquipKey(1);
    Login(42);
    // Enough coins for the small counts, so those refusals come from the key, the row or the count
    // itself.
    SetAccount(100000, 0);
    const int mine = static_cast<int>(
        Q("select equip_id from qr_equip e join qr_user u using(user_id) where ssid=42 and e.csv_id=1"));
    struct Case {
        int type, key, recno, count;
    };
    // The last count would cost 2000000000 * 50 = 100000000000, far beyond a 32-bit int, and must
    // not wrap round to a price the player can pay.
    const Case cases[] = {
        {0, mine, 1, 0},  {0, mine, 1, -10}, {0, foreign, 1, 1},
        {0, 99999, 1, 1}, {0, mine, 2, 1}, // the price of row 2 for the bullets of row 1
        {0, mine, 0, 1},  {0, mine, 99, 1},  {0, mine, 1, 2000000000},
    };
    std::string before = Dump();
    for (const Case& c : cases) {
        Json::Value req;
        req["n_weapon_type"] = c.type;
        req["n_item_id"] = c.key;
        req["n_recno"] = c.recno;
        req["n_get_num"] = c.count;
        EXPECT_FALSE(Send(NETP_BUYBULLET, req)["b_result"].asBool()) << Compact(req);
    }
    EXPECT_EQ(before, Dump());
}

TEST_F(Handlers, FittingMovesOldOutThenNewIn)
{
    Login(42);
    SetAccount(1000, 0);
    // Weapon 5 is owned but lies in no slot, which is what slotNo -1 with fitted 0 stands for.
    Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,5,1,-1,0,1 from qr_user");
    const int k1 = EquipKey(1), k5 = EquipKey(5);
    // Fit type 0: only the new weapon moves.
    Json::Value req;
    req["n_fit_type"] = 0;
    // The old weapon is named here as well, to show that fit type 0 leaves it alone.
    req["n_old_item_id"] = k1;
    req["n_old_csvid"] = 1;
    req["n_new_item_id"] = k5;
    req["n_new_csvid"] = 5;
    req["n_new_slot_no"] = 3;
    req["n_new_fitted"] = 1;
    Json::Value r = Send(NETP_WEAPONFIT, req);
    ASSERT_TRUE(r["b_result"].asBool());
    for (const char* key : {"n_fit_type", "n_old_csvid", "n_new_csvid", "n_new_slot_no", "n_new_fitted"})
        EXPECT_EQ(r[key].asInt(), req[key].asInt()) << key;
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=5"), 3);
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=1"), 0);
    // Fit type 1: a swap through slot 0.
    req["n_fit_type"] = 1;
    // Weapon 1 holds slot 0, so it has to leave before weapon 5 can enter; it ends at slot -1 and
    // unfitted.
    req["n_new_slot_no"] = 0;
    ASSERT_TRUE(Send(NETP_WEAPONFIT, req)["b_result"].asBool());
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=1"), -1);
    EXPECT_EQ(Q("select fitted from qr_equip where csv_id=1"), 0);
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=5"), 0);
    // Only taking off.
    req["n_new_item_id"] = -1;
    // A new key of -1 means that nothing is put on. The kind, slot and flag left over from the
    // swap then have no effect, and weapon 5 comes out of slot 0.
    req["n_old_item_id"] = k5;
    req["n_old_csvid"] = 5;
    ASSERT_TRUE(Send(NETP_WEAPONFIT, req)["b_result"].asBool());
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=5"), -1);
}

TEST_F(Handlers, FittingRowsNotThePlayersOrBadSlotsIsRefused)
{
    Login(43);
    const int foreign = EquipKey(2);
    Login(42);
    const int mine = static_cast<int>(
        Q("select equip_id from qr_equip e join qr_user u using(user_id) where ssid=42 and e.csv_id=2"));
    struct Case {
        int fitType, oldKey, oldCsv, newKey, newCsv, slot, fitted;
    };
    // Slots end at 4 and a flag is 0 or 1, so 5, -2 and a fitted value of 2 fall outside. In the
    // last case the old weapon is the player's own and the new one is not: the request is refused
    // as a whole, so the old weapon must not have been taken off either.
    const Case cases[] = {
        {0, 0, 0, mine, 2, 5, 1},     {0, 0, 0, mine, 2, -2, 1},      {0, 0, 0, mine, 2, 2, 2},
        {0, 0, 0, foreign, 2, 2, 1},  {0, 0, 0, mine, 1, 2, 1}, // key and kind disagree
        {1, foreign, 2, -1, 0, 0, 0}, {1, mine, 2, foreign, 2, 1, 1},
    };
    std::string before = Dump();
    for (const Case& c : cases) {
        Json::Value req;
        req["n_fit_type"] = c.fitType;
        req["n_old_item_id"] = c.oldKey;
        req["n_old_csvid"] = c.oldCsv;
        req["n_new_item_id"] = c.newKey;
        req["n_new_csvid"] = c.newCsv;
        req["n_new_slot_no"] = c.slot;
        req["n_new_fitted"] = c.fitted;
        EXPECT_FALSE(Send(NETP_WEAPONFIT, req)["b_result"].asBool()) << Compact(req);
    }
    // One comparison covers all cases, since none of them may change the store.
    EXPECT_EQ(before, Dump());
}

TEST_F(Handlers, UpgradesByOneLevelOrToTheTop)
{
    Login(42);
    Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,3,1,-1,0,1 from qr_user");
    struct Case {
        int type, csv, fromLevel, toMax, money, gem;
        bool ok, gemCost;
        int deposit, newLevel;
    };
    // toMax adds up the levels on the way and takes 15 percent off: 100 + 200 + 300 = 600 becomes
    // 510 and leaves 90 of 600 coins. For the item, 10 + 20 = 30 gems become 25.5, of which 25 are
    // charged, leaving 5 of 30. A single level is paid in full.
    const Case cases[] = {
        {0, 3, 1, 1, 600, 0, true, false, 90, 4},  // 100 + 200 + 300 less the discount: 510
        {0, 1, 1, 0, 150, 0, true, false, 50, 2},  // one level: row (1, 1) costs 100
        {0, 1, 3, 0, 150, 0, true, false, 150, 3}, // at the top: free, level stays
        {0, 1, 2, 0, 199, 0, false, false, 1, 2},  // short by one
        {3, 1, 1, 0, 0, 10, true, true, 0, 2},     // items pay gems
        {3, 1, 1, 1, 0, 30, true, true, 5, 3},     // 10 + 20 less the discount: 25
        {0, 4, 1, 0, 1000, 6, true, true, 1, 2},   // a gem weapon
    };
    for (const Case& c : cases) {
        const bool item = c.type > 2;
        // Weapon 4 is not among the weapons a new player gets, so its row is added when its case
        // comes up.
        if (c.csv == 4 && !item)
            Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,4,1,-1,0,1 from "
                 "qr_user");
        // The stored level has to match the n_level sent below, as a request with a stale level is
        // refused.
        Exec(std::string("update ") + (item ? "qr_item" : "qr_equip") + " set level=" + std::to_string(c.fromLevel) +
             " where csv_id=" + std::to_string(c.csv));
        SetAccount(c.money, c.gem);
        Json::Value req;
        req["n_weapon_type"] = c.type;
        req["n_lvup_type"] = c.toMax;
        req["n_level"] = c.fromLevel;
        req["n_csvid"] = c.csv;
        req["n_item_id"] = item ? ItemKey(c.csv) : EquipKey(c.csv);
        Json::Value r = Send(NETP_WEAPONLVUP, req);
        SCOPED_TRACE(Compact(req));
        EXPECT_EQ(r["b_result"].asBool(), c.ok);
        EXPECT_EQ(r["b_cost_type"].asBool(), c.gemCost);
        EXPECT_EQ(r["b_Deposit"].asInt(), c.deposit);
        const std::string level = std::string("select level from ") + (item ? "qr_item" : "qr_equip") +
                                  " where csv_id=" + std::to_string(c.csv);
        // Read from the store for refused cases too, where newLevel is the level the case started
        // from.
        EXPECT_EQ(Q(level), c.newLevel);
        if (c.ok) {
            EXPECT_EQ(r["n_level"].asInt(), c.newLevel);
            EXPECT_EQ(r["n_csv_id"].asInt(), c.csv);
            EXPECT_EQ(r["n_weapon_type"].asInt(), c.type);
        }
    }
}

TEST_F(Handlers, UpgradesThatCannotBePricedOrAreNotThePlayersAreRefused)
{
    Login(43);
    const int foreign = EquipKey(1);
    Login(42);
    // Limited to player 42, because player 43 owns a weapon of the same kind.
    Exec("update qr_equip set level=4 where csv_id=2 and user_id=(select user_id from qr_user where ssid=42)");
    // With this much money, an upgrade that is refused cannot have failed for its price.
    SetAccount(100000, 1000);
    const int mine1 = static_cast<int>(
        Q("select equip_id from qr_equip e join qr_user u using(user_id) where ssid=42 and e.csv_id=1"));
    const int mine2 = static_cast<int>(
        Q("select equip_id from qr_equip e join qr_user u using(user_id) where ssid=42 and e.csv_id=2"));
    struct Case {
        int csv, key, level, toMax;
    };
    // Kind, key and level must all agree with the stored row. The last case sends a kind that is
    // in no table together with a real key.
    const Case cases[] = {
        {2, mine2, 4, 0},   // no upgrade row for level 4: the price is unknown
        {1, foreign, 1, 0}, // another player's weapon
        {1, mine1, 2, 0},   // a stale level: the weapon is at level 1
        {1, mine2, 1, 0},   // key and kind disagree
        {99, mine1, 1, 1},
    };
    std::string before = Dump();
    for (const Case& c : cases) {
        Json::Value req;
        req["n_weapon_type"] = 0;
        req["n_lvup_type"] = c.toMax;
        req["n_level"] = c.level;
        req["n_csvid"] = c.csv;
        req["n_item_id"] = c.key;
        EXPECT_FALSE(Send(NETP_WEAPONLVUP, req)["b_result"].asBool()) << Compact(req);
    }
    EXPECT_EQ(before, Dump());
}

// --- All or nothing -----------------------------------------------------------------

TEST_F(Handlers, AFailedStatementAfterTheChargeUndoesTheCharge)
{
    Login(42);
    // At scene 102 weapon 3 costs its base price of 300, so the charge would bring the 1000 coins
    // down to 700 before the insert fails.
    SetAccount(1000, 0, 102);
    // The store refuses the new weapon's row, after the price has been written.
    Exec("create trigger refuse before insert on qr_equip when new.csv_id=3 begin select raise(abort, 'disk full'); "
         "end");
    std::string before = Dump();
    Json::Value req;
    req["n_recno"] = 3;
    Json::Value r = Send(NETP_WEAPONUNLOCK, req);
    EXPECT_FALSE(r["b_result"].asBool());
    EXPECT_EQ(before, Dump());
    // The cached balance was restored too: buying 20 packs (850) is still affordable.
    req = Json::Value();
    req["n_weapon_type"] = 0;
    req["n_item_id"] = EquipKey(1);
    req["n_recno"] = 1;
    req["n_get_num"] = 20;
    r = Send(NETP_BUYBULLET, req);
    EXPECT_TRUE(r["b_result"].asBool());
    // Twenty packs cost 20 * 50 = 1000 less 15 percent, 850, which leaves 150. Had the cached
    // balance stayed at 700 after the failed unlock, this purchase would have been refused.
    EXPECT_EQ(r["b_Deposit"].asInt(), 150);
}

TEST_F(Handlers, AFailedLevelResultPaysNoPrize)
{
    Login(42);
    const long long gem = Q("select gem from qr_user");
    Exec("create trigger refuse before update of scene_id on qr_user begin select raise(abort, 'disk full'); end");
    Json::Value r = Send(NETP_SAVEGINFO, J("{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":3}"));
    EXPECT_FALSE(r["b_result"].asBool());
    // The trigger stops the write of scene_id, and neither the stars nor the gems may remain: a
    // recorded star without its gems would lose the prize for good.
    EXPECT_EQ(Q("select count(*) from qr_star"), 0);
    EXPECT_EQ(Q("select gem from qr_user"), gem);
    Exec("drop trigger refuse");
    // The stars were not recorded, so the prize is still there to be won.
    r = Send(NETP_SAVEGINFO, J("{\"n_money\":10,\"n_scene_id\":101,\"n_star_num\":3}"));
    // The full 5 + 10 + 20 for three stars, as if the failed attempt had never been made.
    EXPECT_EQ(r["n_get_gem"].asInt(), 35);
    EXPECT_EQ(r["n_gem"].asInt(), gem + 35);
}

// --- States the screens never make -------------------------------------------------

TEST_F(Handlers, StatesTheScreensNeverMakeAreRefusedAndChangeNothing)
{
    Login(42);
    // Balances and progress are high enough that neither a price nor a scene can explain a
    // refusal.
    SetAccount(100000, 100000, 103);
    const std::string k1 = std::to_string(EquipKey(1)), k2 = std::to_string(EquipKey(2)),
                      i1 = std::to_string(ItemKey(1));
    // Weapon 2: 10 bullets a magazine, at most 20 magazines. Item 1: at most 20.
    struct Case {
        const char* what;
        int type;
        std::string body;
    } const cases[] = {
        {"extra lives past the item's limit", NETP_SAVEGINFO,
         "{\"n_money\":0,\"n_scene_id\":101,\"n_star_num\":1,\"n_item_num\":1,\"v_item_data\":[{\"n_item_id\":" + i1 +
             ",\"n_num\":2147483647}]}"},
        {"25 magazines where 20 fit", NETP_SAVEGINFO,
         "{\"n_money\":0,\"n_scene_id\":101,\"n_star_num\":1,\"n_equip_num\":1,\"v_equip_data\":[{\"n_equip_id\":" +
             k2 + ",\"n_fitted\":1,\"n_bullet_num\":250}]}"},
        {"buying past the limit", NETP_BUYBULLET,
         "{\"n_weapon_type\":0,\"n_item_id\":" + k2 + ",\"n_recno\":2,\"n_get_num\":19}"},
        {"items bought past the limit", NETP_BUYBULLET,
         "{\"n_weapon_type\":3,\"n_item_id\":" + i1 + ",\"n_recno\":1,\"n_get_num\":19}"},
        {"two weapons in slot 0", NETP_WEAPONFIT,
         "{\"n_fit_type\":0,\"n_new_item_id\":" + k2 + ",\"n_new_csvid\":2,\"n_new_slot_no\":0,\"n_new_fitted\":1}"},
        {"unlocking a monster's weapon", NETP_WEAPONUNLOCK, "{\"n_recno\":9}"},
        {"a monster's weapon as a gift", NETP_SAVEBILL,
         "{\"b_gem\":false,\"n_money\":5,\"b_ret_val\":true,\"b_gift\":true,\"n_weapon_id\":9}"},
        {"login without an id", NETP_LOGIN, "{}"},
        {"login with id 0", NETP_LOGIN, "{\"n_ss_id\":0}"},
        {"login with id 1000000", NETP_LOGIN, "{\"n_ss_id\":1000000}"},
        {"login with a negative id", NETP_LOGIN, "{\"n_ss_id\":-7}"},
        {"login with an id as text", NETP_LOGIN, "{\"n_ss_id\":\"42\"}"},
        {"login with an id as a flag", NETP_LOGIN, "{\"n_ss_id\":true}"},
        {"a comment in the request", NETP_SAVEBILL, "{\"b_gem\":false,\"n_money\":5 /* more */,\"b_ret_val\":true}"},
    };
    // Weapon 2 starts with 20 bullets and may hold 20 * 10 = 200, so 19 more magazines would make
    // 210. Item 1 starts at 2, so 19 more would make 21 where 20 fit.
    const std::string before = Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value r = SendText(c.type, c.body);
        // The reply must be exactly this object. A refusal for lack of money also carries a cost
        // type and the missing amount; these requests must not be answered as if more money would
        // help.
        EXPECT_EQ(r, J("{\"b_result\":false}"));
        EXPECT_EQ(Dump(), before);
    }
    // The slot check leaves an honest swap alone: fitting into a slot the same request frees.
    Json::Value r = SendText(NETP_WEAPONFIT, "{\"n_fit_type\":1,\"n_old_item_id\":" + k1 +
                                                 ",\"n_old_csvid\":1,\"n_new_item_id\":" + k2 +
                                                 ",\"n_new_csvid\":2,\"n_new_slot_no\":0,\"n_new_fitted\":1}");
    // Weapon 1 gives up slot 0 in the same request, so the slot counts as free. That it works at
    // all also shows that the refused logins above left the player logged in.
    EXPECT_TRUE(r["b_result"].asBool());
    // And buying up to the limit is sold.
    r = SendText(NETP_BUYBULLET, "{\"n_weapon_type\":0,\"n_item_id\":" + k2 + ",\"n_recno\":2,\"n_get_num\":18}");
    EXPECT_TRUE(r["b_result"].asBool());
    // 20 bullets plus 18 magazines of 10 are exactly the 200 allowed, one magazine fewer than the
    // refused purchase.
    EXPECT_EQ(r["n_bullet_num"].asInt(), 200);
}

} // namespace
