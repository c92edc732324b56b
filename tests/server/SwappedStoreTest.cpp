// The store's files swapped or deleted under a running server: requests are refused from
// then on, nothing is written into a file the server did not open, and what it answered
// is kept where it still can be. A clean exit of the game leaves no log files behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <json/reader.h>
#include <sqlite3.h>

#include "ServerHarness.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SwappedStore : public ::testing::Test {
protected:
    static Json::Value J(const char* text)
    {
        Json::Value v;
        EXPECT_TRUE(Json::Reader().parse(text, v));
        return v;
    }
    static Json::Value Login(CProcessMsg& server, int ssid = 42)
    {
        Json::Value r;
        r["n_ss_id"] = ssid;
        return Send(server, NETP_LOGIN, r);
    }
    static Json::Value Win(CProcessMsg& server, int money)
    {
        Json::Value r;
        r["n_money"] = money;
        r["n_scene_id"] = 101;
        r["n_star_num"] = 1;
        return Send(server, NETP_SAVEGINFO, r);
    }
    // The coins a store file holds on its own, read from a copy without the log beside it.
    long long MoneyInFileAlone(const std::string& path)
    {
        const std::string copy = mDir.File("alone.db");
        fs::remove(copy);
        fs::copy_file(path, copy);
        return StoreReader(copy).Value("select money from qr_user where ssid=42");
    }
    // Another player's store and its log, copied while that store is open, as a copy
    // taken from another device would be.
    std::string OtherStore()
    {
        const std::string other = mDir.File("other/serverdata.db");
        fs::remove_all(mDir.File("other"));
        fs::create_directories(mDir.File("other"));
        CreateStore(other);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "pragma journal_mode=wal; pragma wal_autocheckpoint=0; "
                               "insert into qr_user (ssid, money) values (7, 123)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const std::string copy = mDir.File("other.db");
        fs::remove(copy);
        fs::remove(copy + "-wal");
        fs::copy_file(other, copy);
        fs::copy_file(other + "-wal", copy + "-wal");
        sqlite3_close(db);
        return copy;
    }

    TempDir mDir, mCase;
    SFixture mFix = SFixture::Standard();
    SFixtureTables mTables{mFix};
};

TEST_F(SwappedStore, RequestsAreRefusedAndNothingIsWrittenIntoAFileNotOpened)
{
    struct Case {
        const char* what;
        const char* says;
        // The opened log is still at the path: it is emptied, so it never meets the new file.
        bool logEmptied;
        // Changes the files at the store's path; returns where the opened store file now is
        // ("" when it is gone).
        std::function<std::string(const std::string& store)> swap;
    };
    const Case cases[] = {
        {"the store replaced by another player's, with its log", "replaced", false,
         [&](const std::string& store) {
             const std::string other = OtherStore();
             fs::rename(store, mDir.File("mine.db"));
             fs::copy_file(other + "-wal", store + ".new-wal");
             fs::rename(store + ".new-wal", store + "-wal");
             fs::copy_file(other, store + ".new");
             fs::rename(store + ".new", store);
             return mDir.File("mine.db");
         }},
        {"the store replaced, its log left as it was", "replaced", true,
         [&](const std::string& store) {
             const std::string other = OtherStore();
             fs::rename(store, mDir.File("mine.db"));
             fs::copy_file(other, store);
             return mDir.File("mine.db");
         }},
        {"the store deleted", "deleted", true,
         [&](const std::string& store) {
             fs::remove(store);
             return std::string();
         }},
        {"the log deleted", "deleted", false,
         [&](const std::string& store) {
             fs::remove(store + "-wal");
             return store;
         }},
    };
    // Each swap found by the next request, or only when the server closes.
    for (const bool request : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(request ? "then a request" : "then the server closes");
            // A fresh folder, store and server for each case.
            fs::remove_all(mCase.mstrPath);
            fs::create_directories(mCase.mstrPath);
            fs::remove(mDir.File("mine.db"));
            const std::string store = mCase.File("serverdata.db");
            CreateStore(store);
            CProcessMsg* server = new CProcessMsg(store, CNetClient::GameTables(), CNetClient::GameMailbox());
            mTables.Attach(*server);
            ASSERT_TRUE(Login(*server)["b_result"].asBool());
            const Json::Value answered = Win(*server, 250);
            ASSERT_TRUE(answered["b_result"].asBool());
            ASSERT_TRUE(fs::exists(store + "-wal"));

            const std::string mine = c.swap(store);
            const std::string atPath = fs::exists(store) ? ReadAll(store) : "";
            const std::string logAtPath = fs::exists(store + "-wal") ? ReadAll(store + "-wal") : "";

            testing::internal::CaptureStderr();
            if (!request) {
                server->release();
                const std::string err = testing::internal::GetCapturedStderr();
                EXPECT_NE(err.find(c.says), std::string::npos) << err;
            } else {
                const Json::Value refused = Win(*server, 100);
                Json::Value bill;
                bill["n_money"] = 5;
                bill["b_ret_val"] = true;
                const Json::Value credit = Send(*server, NETP_SAVEBILL, bill);
                const Json::Value login = Login(*server);
                const std::string err = testing::internal::GetCapturedStderr();
                EXPECT_EQ(refused, J("{\"b_result\":false}"));
                EXPECT_EQ(credit, J("{\"b_result\":false}"));
                EXPECT_EQ(login, J("{\"b_result\":false}"));
                EXPECT_NE(err.find(store), std::string::npos) << err;
                EXPECT_NE(err.find(c.says), std::string::npos) << err;
                EXPECT_FALSE(server->IsStoreReady());
                EXPECT_NE(server->GetStoreError().find(c.says), std::string::npos) << server->GetStoreError();
                server->release();
            }
            // The server closed, a file at the path that it did not open is as it was made,
            // and so is the log, unless it is the one the server opened.
            if (mine != store) {
                EXPECT_TRUE((fs::exists(store) ? ReadAll(store) : "") == atPath)
                    << "the file now at the path was written";
            }
            if (c.logEmptied) {
                EXPECT_TRUE(fs::exists(store + "-wal") && fs::file_size(store + "-wal") == 0);
            } else {
                EXPECT_TRUE((fs::exists(store + "-wal") ? ReadAll(store + "-wal") : "") == logAtPath)
                    << "the log now at the path was written";
            }
            if (fs::exists(store)) {
                StoreReader reader(store);
                EXPECT_EQ(reader.IntegrityCheck(), "ok");
                // Nothing of this player's went into a file that took the store's place.
                if (mine != store) {
                    EXPECT_EQ(reader.Value("select count(*) from qr_user where ssid=42"), 0);
                }
            }
            // What was answered is in the store file that was opened, whole without any log.
            if (!mine.empty()) {
                EXPECT_EQ(MoneyInFileAlone(mine), answered["n_money"].asInt());
            }
        }
}

TEST(CleanExit, TheGameLeavesNoLogFilesBehind)
{
    const char* bin = std::getenv("QUOREL_BINARY_DIR");
    const char* res = std::getenv("QUOREL_RESOURCES");
    ASSERT_TRUE(bin && res);
    TempDir dir;
    const std::string data = dir.File("data");
    const std::string trace = dir.File("trace.jsonl");
    const std::string cmd = std::string(bin) + "/quorel --headless --frames 600 --seed 1 --data-dir '" + data +
                            "' --resources '" + res + "' --trace '" + trace + "' 2>'" + dir.File("err.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(dir.File("err.txt"));
    // The run logged in, so the store was open and written.
    EXPECT_NE(ReadAll(trace).find("\"event\":\"reply\""), std::string::npos);
    ASSERT_TRUE(fs::exists(data + "/serverdata.db"));
    EXPECT_FALSE(fs::exists(data + "/serverdata.db-wal"));
    EXPECT_FALSE(fs::exists(data + "/serverdata.db-shm"));
    EXPECT_EQ(StoreReader(data + "/serverdata.db").Value("select count(*) from qr_user"), 1);
}

} // namespace
