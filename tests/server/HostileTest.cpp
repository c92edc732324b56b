// Requests no screen sends, line by line through the serve protocol: each is refused whole
// and changes nothing, while the honest request beside it is served.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "AccountModel.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"

namespace {

// Each test gets its own store file, a client serving from it and a logged-in user who owns guns 1
// and 2 plus an unfitted blade. Requests go in as raw text through Line, while Exec and Q reach
// the same file through SQLite, so a test can compare what the server answers with what is really
// stored.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the store must exist and its path be set before GetMe is asked for
        // the server, and the tables must be attached before the login line is served.
        mstrStore = mDir.File("serverdata.db");
        CreateStore(mstrStore);
        CNetClient::SetStorePath(mstrStore);
        mTables.Attach(*CNetClient::GetMe()->GetServer());
        ASSERT_NE(Line("{\"type\":0,\"body\":{\"n_ss_id\":42}}").find("\"b_result\":true"), std::string::npos);
        // A blade in no slot beside the defaults (guns 1 and 2 in slots 0 and 1).
        Exec("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) select user_id,15,1,-1,0,10 "
             "from qr_user");
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown before it destroys the fixture's members, so the client goes
        // while mTables and mDir still exist.
        CNetClient::Destroy();
        CNetClient::SetStorePath("");
    }
    std::string Line(const std::string& line) { return CNetClient::ServeLine(line); }
    void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        // ASSERT needs a void function and leaves only Exec when it fails; the calling test runs
        // on.
        ASSERT_EQ(sqlite3_open(mstrStore.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    long long Q(const std::string& sql) { return StoreReader(mstrStore).Value(sql); }
    // Looks up the row's equip_id as text, because Fit pastes keys into the JSON unquoted.
    std::string Key(int csv)
    {
        return std::to_string(Q("select equip_id from qr_equip where csv_id=" + std::to_string(csv)));
    }

    TempDir mDir;
    std::string mstrStore;
    // Must stay declared above mTables, which is built from it; members initialise in declaration
    // order.
    SFixture mFix = SFixture::Standard();
    SFixtureTables mTables{mFix};
};

std::string Bill(bool gem, int money, int weapon)
{
    return std::string("{\"type\":2,\"body\":{\"b_gem\":") + (gem ? "true" : "false") +
           ",\"n_money\":" + std::to_string(money) +
           ",\"b_ret_val\":true,\"b_gift\":true,\"n_weapon_id\":" + std::to_string(weapon) + "}}";
}

// An old item of "-1" with csv -1 means nothing is swapped out.
std::string Fit(int fitType, const std::string& oldKey, int oldCsv, const std::string& newKey, int newCsv, int slot,
                int fitted)
{
    return "{\"type\":5,\"body\":{\"n_fit_type\":" + std::to_string(fitType) + ",\"n_old_item_id\":" + oldKey +
           ",\"n_old_csvid\":" + std::to_string(oldCsv) + ",\"n_new_item_id\":" + newKey +
           ",\"n_new_csvid\":" + std::to_string(newCsv) + ",\"n_new_slot_no\":" + std::to_string(slot) +
           ",\"n_new_fitted\":" + std::to_string(fitted) + "}}";
}

TEST_F(Hostile, RequestsNoScreenSendsAreRefusedWhole)
{
    const std::string gun1 = Key(1), gun2 = Key(2), blade = Key(15);
    const std::string refusedBill = "{\"type\":2,\"reply\":{\"b_result\":false}}";
    const std::string refusedFit = "{\"type\":5,\"reply\":{\"b_result\":false}}";
    // A marker, not a reply: the loop checks such answers only for their opening, so the error's
    // wording is free to change.
    const std::string notALine = "error";
    struct Case {
        const char* what;
        std::string line;
        std::string answer; // the whole reply line, or "error" for a line refused as such
    } const cases[] = {
        {"a shop weapon that is not the gift", Bill(false, 2000, 7), refusedBill},
        {"an owned weapon raised to its maximum", Bill(false, 2000, 1), refusedBill},
        {"a weapon the game does not know", Bill(false, 2000, 999), refusedBill},
        {"the gift with gems", Bill(true, 10, 14), refusedBill},
        {"the gift for nothing", Bill(false, 0, 14), refusedBill},
        {"the gift with coins no pack holds", Bill(false, 11, 14), refusedBill},
        {"fitted in no slot", Fit(0, "-1", -1, gun2, 2, -1, 1), refusedFit},
        {"a blade into a gun slot", Fit(0, "-1", -1, blade, 15, 2, 0), refusedFit},
        {"a blade into the gun slot its swap frees", Fit(1, gun2, 2, blade, 15, 1, 1), refusedFit},
        {"bytes after a NUL in the line",
         std::string("{\"type\":2,\"body\":{\"b_ret_val\":true,\"n_money\":5}}\0{\"n_money\":9}", 62), notALine},
        {"a NUL inside a key's text",
         std::string("{\"type\":2,\"body\":{\"b_ret_val\":true,\"n_money\":5,\"x\":\"a\0b\"}}", 58), notALine},
        {"a NUL written into the body's text",
         "{\"type\":2,\"body\":\"{\\\"b_ret_val\\\":true,\\\"n_money\\\":5}\\u0000x\"}", refusedBill},
    };
    // Taken once, so every case is held to the same starting state; SCOPED_TRACE names the one
    // that first breaks it.
    const std::string before = AccountModel::DescribeStore(mstrStore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = Line(c.line);
        if (c.answer == notALine)
            EXPECT_EQ(answer.rfind("{\"error\":", 0), 0u) << answer;
        else
            EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(AccountModel::DescribeStore(mstrStore), before);
    }
    // Nothing was credited, not even in the server's cached balance.
    const std::string zero = Line("{\"type\":2,\"body\":{\"b_gem\":false,\"n_money\":0,\"b_ret_val\":true}}");
    EXPECT_NE(zero.find("\"n_money\":500"), std::string::npos) << zero;

    // The honest requests beside them are served.
    const std::string gift = Line(Bill(false, 2000, 14));
    EXPECT_NE(gift.find("\"b_result\":true"), std::string::npos) << gift;
    EXPECT_NE(gift.find("\"n_csv_id\":14"), std::string::npos) << gift;
    // The same blade refused in slots 1 and 2 is accepted in slot 0, in exchange for gun 1.
    EXPECT_NE(Line(Fit(1, gun1, 1, blade, 15, 0, 1)).find("\"b_result\":true"), std::string::npos);
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=15"), 0);
    // Slot -1 with fitted 0 takes gun 2 out; the refused case differs only in fitted 1.
    EXPECT_NE(Line(Fit(0, "-1", -1, gun2, 2, -1, 0)).find("\"b_result\":true"), std::string::npos);
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=2"), -1);
}

} // namespace
