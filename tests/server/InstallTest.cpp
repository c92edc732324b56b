// Installing the store from the resource template, and what happens to a store that is
// damaged or cannot be used: it is never deleted or overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CSVTable.h"
#include "StoreFile.h"
#include "ServerHarness.h"
#include "engine/base/FileUtils.h"

namespace {

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not an error, so callers that need the file to exist check that separately.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the bytes are flushed and the file closed when the statement ends.
// Old content is cut off first: an empty `bytes` leaves a file of length 0. The folder must
// already exist.
void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Keeps the template and the player's store in two separate temporary folders. Each WithServer
// call is one start and stop of the server on the same path, so calling it twice in a test plays a
// restart.
class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the next line replaces it, because this is the value TearDown sets again.
        // The root belongs to a shared instance and outlives the test object.
        mstrOldRoot = qe::FileUtils::instance().resourceRoot();
        qe::FileUtils::instance().setResourceRoot(mResources.mstrPath);
        std::filesystem::create_directories(mResources.File("data"));
        MakeTemplate("");
        mstrStore = mPlayer.File("saves/serverdata.db");
    }
    void TearDown() override { qe::FileUtils::instance().setResourceRoot(mstrOldRoot); }

    // The scrambled template, with extra SQL run on it.
    void MakeTemplate(const std::string& extra)
    {
        // The plain database is built in a folder of its own that disappears on return; only the
        // scrambled bytes reach the resource root. `extra` has to run before the scrambling, while
        // SQLite can still open the file. If that SQL fails, the ASSERT returns from here and the
        // template is not written.
        TempDir work;
        std::string plain = work.File("t.db");
        CreateStore(plain);
        if (!extra.empty()) {
            sqlite3* db = nullptr;
            sqlite3_open(plain.c_str(), &db);
            ASSERT_EQ(sqlite3_exec(db, extra.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        std::string bytes = ReadAll(plain);
        // Run on plain bytes this scrambles them, in place and without changing the length.
        DecryptData(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        WriteAll(mResources.File("data/serverdata.db"), bytes);
    }
    // A server on the store for the length of `body`.
    template <class F>
    void WithServer(F body)
    {
        // An ASSERT inside `body` returns from the lambda only, so the release below still runs.
        // The release comes before `tables` goes out of scope, since the server holds pointers to
        // those tables.
        auto* server = new CProcessMsg(mstrStore, CNetClient::GameTables(), CNetClient::GameMailbox());
        SFixtureTables tables(mFix);
        tables.Attach(*server);
        body(*server);
        server->release();
    }
    Json::Value Login(CProcessMsg& server, int ssid)
    {
        Json::Value r;
        r["n_ss_id"] = ssid;
        return Send(server, NETP_LOGIN, r);
    }
    // Files beside the store whose names start with its name and ".corrupt-".
    std::vector<std::string> SetAside()
    {
        std::vector<std::string> out;
        // Iterating a folder that does not exist would throw, and some tests ask before a store
        // was made.
        if (!std::filesystem::exists(std::filesystem::path(mstrStore).parent_path())) return out;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(mstrStore).parent_path())) {
            std::string name = e.path().filename().string();
            // rfind with position 0 can match only at the start of the name. A set-aside log,
            // which has the same name plus "-wal", is listed too.
            if (name.rfind("serverdata.db.corrupt-", 0) == 0) out.push_back(e.path().string());
        }
        // A name sorts before the same name with a suffix, so a set-aside store comes ahead of its
        // own "-wal" and front() is the database itself.
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir mResources, mPlayer;
    std::string mstrOldRoot, mstrStore;
    SFixture mFix = SFixture::Standard();
};

TEST_F(Install, TheFirstStartInstallsTheTemplate)
{
    WithServer([&](CProcessMsg& server) {
        EXPECT_TRUE(server.IsStoreReady()) << server.GetStoreError();
        EXPECT_TRUE(Login(server, 42)["b_result"].asBool());
    });
    // Asked through a separate connection once the server is released, so it shows what was really
    // stored: one row, for player 42.
    EXPECT_EQ(StoreReader(mstrStore).Value("select count(*) from qr_user"), 1);
    EXPECT_TRUE(SetAside().empty());
}

TEST_F(Install, ALogLeftByAStoreThatIsGoneIsKeptOutOfTheNewStore)
{
    // A store whose last request is still only in its log, then the store file is lost.
    WithServer([&](CProcessMsg& server) { Login(server, 42); });
    std::string orphan;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(mstrStore.c_str(), &db), SQLITE_OK);
        // Without automatic checkpoints the row inserted next stays in the "-wal" file and is not
        // moved into the database.
        sqlite3_exec(db, "pragma journal_mode=wal; pragma wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "insert into qr_user (ssid, money) values (7, 123456)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Must be copied while the connection is open: closing the last connection normally writes
        // the log into the database and deletes it.
        orphan = ReadAll(mstrStore + "-wal");
        sqlite3_close(db);
    }
    ASSERT_FALSE(orphan.empty());
    // Leaves only the old log in place, with no database and no index. Removing an "-shm" that is
    // already gone is no error.
    std::filesystem::remove(mstrStore);
    std::filesystem::remove(mstrStore + "-shm");
    WriteAll(mstrStore + "-wal", orphan);

    WithServer([&](CProcessMsg& server) {
        EXPECT_TRUE(server.IsStoreReady()) << server.GetStoreError();
        EXPECT_TRUE(Login(server, 42)["b_result"].asBool());
    });
    StoreReader reader(mstrStore);
    EXPECT_EQ(reader.IntegrityCheck(), "ok");
    // Player 7 exists only in the old log, so a row here could have come from nowhere else.
    EXPECT_EQ(reader.Value("select count(*) from qr_user where ssid=7"), 0) << "the old log was replayed";
    bool kept = false;
    // The end of the kept file's name is not known here, so the folder is searched by prefix and
    // the content compared with the saved bytes.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(mstrStore).parent_path()))
        kept = kept || (e.path().filename().string().rfind("serverdata.db-wal.orphan-", 0) == 0 &&
                        ReadAll(e.path().string()) == orphan);
    EXPECT_TRUE(kept) << "the old log is kept aside, unchanged";
}

TEST_F(Install, AnExistingStoreIsNeverReplacedByANewerTemplate)
{
    int user = 0;
    WithServer([&](CProcessMsg& server) { user = Login(server, 42)["n_user_id"].asInt(); });
    // Player 7 marks the second template: if it were installed over the store, the count for ssid
    // 7 below would be 1, and player 42 would be gone.
    MakeTemplate("insert into qr_user (ssid, money) values (7, 123456)");
    WithServer([&](CProcessMsg& server) {
        Json::Value r = Login(server, 42);
        EXPECT_EQ(r["n_user_id"].asInt(), user);
        EXPECT_EQ(r["n_equip_num"].asInt(), 2); // nothing granted twice
    });
    StoreReader reader(mstrStore);
    EXPECT_EQ(reader.Value("select count(*) from qr_user"), 1);
    EXPECT_EQ(reader.Value("select count(*) from qr_user where ssid=7"), 0);
}

TEST_F(Install, ADamagedStoreIsSetAsideAndANewOneInstalled)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    // A store with a player in it, to damage in each way.
    auto withPlayer = [&]() {
        // Removes the whole folder, so copies set aside by the case before are not found by
        // SetAside in this one.
        std::filesystem::remove_all(std::filesystem::path(mstrStore).parent_path());
        WithServer([&](CProcessMsg& server) { Login(server, 42); });
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string& p) {
             // The file does not start with SQLite's header. This is the one case that also leaves
             // a log, which must move aside together with the store.
             WriteAll(p, std::string(8192, 'x'));
             WriteAll(p + "-wal", "log");
             WriteAll(p + "-shm", "index");
         }},
        {"truncated",
         [](const std::string& p) {
             std::string bytes = ReadAll(p);
             // Keeps the start of the file with its header, and the extra 100 bytes make the cut
             // fall inside a page: of 40960 bytes, 20580 stay, which is five pages of 4096 and 100
             // bytes more.
             WriteAll(p, bytes.substr(0, bytes.size() / 2 + 100));
         }},
        {"empty", [](const std::string& p) { WriteAll(p, ""); }},
        {"a page overwritten",
         [](const std::string& p) {
             std::string bytes = ReadAll(p);
             // Spoils bytes 4104 to 4695 and leaves the first 4096 alone. The header stays valid,
             // so the damage shows only when the later part is read. The second bound keeps the
             // loop inside a shorter file.
             for (size_t i = 4096 + 8; i < 4096 + 600 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
             WriteAll(p, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withPlayer();
        // Settle the log into the file so the damage reaches what the next start reads.
        {
            sqlite3* db = nullptr;
            sqlite3_open(mstrStore.c_str(), &db);
            // Leaving WAL mode also removes the "-wal" file, so `hadWal` below is true only for
            // the case that writes a log of its own.
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        c.damage(mstrStore);
        // Taken after the damage and before the start, because the start moves the file away and
        // puts a new one at the same path.
        const std::string damaged = ReadAll(mstrStore);
        const bool hadWal = std::filesystem::exists(mstrStore + "-wal");
        testing::internal::CaptureStderr();
        WithServer([&](CProcessMsg& server) {
            ASSERT_TRUE(server.IsStoreReady()) << server.GetStoreError();
            ASSERT_FALSE(server.GetSetAsidePath().empty());
            EXPECT_NE(server.GetStoreNotice().find(server.GetSetAsidePath()), std::string::npos);
            // A new game starts in a new store.
            Json::Value r = Login(server, 42);
            EXPECT_TRUE(r["b_result"].asBool());
            EXPECT_EQ(r["n_user_id"].asInt(), 1);
        });
        std::string err = testing::internal::GetCapturedStderr();
        std::vector<std::string> aside = SetAside();
        ASSERT_FALSE(aside.empty());
        // serverdata.db.corrupt-YYYYMMDD-HHMMSS, byte for byte what was there.
        const std::string kept = aside.front();
        // What follows the prefix should be 8 digits, a dash and 6 digits: 8 + 1 + 6 = 15
        // characters, with the dash at index 8.
        const std::string stamp =
            std::filesystem::path(kept).filename().string().substr(std::string("serverdata.db.corrupt-").size());
        EXPECT_EQ(stamp.size(), 15u) << stamp;
        EXPECT_EQ(stamp[8], '-');
        // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
        EXPECT_TRUE(ReadAll(kept) == damaged) << "the set-aside copy differs from what was there";
        EXPECT_EQ(std::filesystem::exists(kept + "-wal"), hadWal);
        if (hadWal) {
            EXPECT_EQ(ReadAll(kept + "-wal"), "log");
        }
        EXPECT_NE(err.find(kept), std::string::npos) << err;
        EXPECT_EQ(StoreReader(mstrStore).IntegrityCheck(), "ok");
    }
}

TEST_F(Install, WithoutAUsableStoreLoginIsRefusedAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // Text that must appear on stderr: the template's path when the file itself is the
        // trouble, or the name of the table it lacks.
        const char* says;
    };
    const Case cases[] = {
        {"no template", [&] { std::filesystem::remove(mResources.File("data/serverdata.db")); }, "data/serverdata.db"},
        {"a template without its tables", [&] { MakeTemplate("drop table qr_star"); }, "qr_star"},
        {"a template scrambled with another key",
         [&] {
             std::string bytes = ReadAll(mResources.File("data/serverdata.db"));
             // Changes the bytes after they were scrambled, so undoing the scrambling no longer
             // gives back the database.
             for (char& b : bytes) b = static_cast<char>(b ^ 0x5a);
             WriteAll(mResources.File("data/serverdata.db"), bytes);
         },
         "data/serverdata.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes a good template again, since the case before removed or altered it.
        SetUp();
        // With no store in place the server has to turn to the template that `prepare` spoils
        // next.
        std::filesystem::remove_all(std::filesystem::path(mstrStore).parent_path());
        c.prepare();
        testing::internal::CaptureStderr();
        WithServer([&](CProcessMsg& server) {
            EXPECT_FALSE(server.IsStoreReady());
            Json::Value r = Login(server, 42);
            // Send returns a null value when no reply was posted, so this tells a refusal from
            // silence.
            ASSERT_TRUE(r.isObject());
            EXPECT_FALSE(r["b_result"].asBool());
            // The explicit std::string selects the overload that sends text as it is; a bare
            // literal would convert equally well to Json::Value and be ambiguous.
            Json::Value revival = Send(server, NETP_REVIVAL, std::string("{}"));
            EXPECT_FALSE(revival["b_result"].asBool());
        });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_TRUE(SetAside().empty());
    }
}

TEST_F(Install, AStoreThatIsNoFileIsRefusedNotWaitedOn)
{
    // SQLite would wait forever reading a FIFO.
    struct Case {
        const char* name;
        const char* path; // what is not a file: the store or one of its logs
        bool fifo;
        const char* says;
    } const cases[] = {{"fifo", "saves/serverdata.db", true, "FIFO"},
                       {"folder", "saves/serverdata.db", false, "folder"},
                       {"fifo log", "saves/serverdata.db-wal", true, "FIFO"},
                       // Installing writes the template there first.
                       {"fifo temporary file", "saves/serverdata.db.tmp", true, "FIFO"},
                       {"folder temporary file", "saves/serverdata.db.tmp", false, "folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mPlayer.File("saves"));
        std::filesystem::create_directories(mPlayer.File("saves"));
        // The full path of the odd entry. The error must name it, even when it is the log or the
        // temporary file and not the store.
        const std::string odd = mPlayer.File(c.path);
        if (c.fifo)
            ASSERT_EQ(mkfifo(odd.c_str(), 0644), 0);
        else
            std::filesystem::create_directory(odd);
        alarm(60); // a store that waited on the FIFO would end the run here
        WithServer([&](CProcessMsg& server) {
            EXPECT_FALSE(server.IsStoreReady());
            EXPECT_NE(server.GetStoreError().find(c.says), std::string::npos) << server.GetStoreError();
            EXPECT_NE(server.GetStoreError().find(odd), std::string::npos) << server.GetStoreError();
            EXPECT_FALSE(Login(server, 42)["b_result"].asBool());
        });
        // Cancels the pending signal, which would otherwise end the process during a later case or
        // test.
        alarm(0);
        // Left as it was: nothing set aside, nothing installed beside it.
        EXPECT_TRUE(SetAside().empty());
    }
}

TEST_F(Install, AnUnreadableTemplateIsReportedAsUnreadable)
{
    // A file that opens and then fails to read (EIO), for any user: this process's memory
    // at address 0.
    const std::string tmpl = mResources.File("data/serverdata.db");
    // The link can only be created once nothing has that name.
    std::filesystem::remove(tmpl);
    std::filesystem::create_symlink("/proc/self/mem", tmpl);
    std::string error;
    EXPECT_FALSE(CStoreFile::Install(mstrStore, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    // A read that fails and a file that is not there must stay distinct, so the message may not
    // mention both.
    EXPECT_EQ(error.find("missing"), std::string::npos) << error;
    // A failed read must not leave a partial store behind, because the next start would take it
    // for an existing one.
    EXPECT_FALSE(std::filesystem::exists(mstrStore));
}

TEST_F(Install, ATemplateThatIsGoneIsReportedAsMissing)
{
    std::filesystem::remove(mResources.File("data/serverdata.db"));
    std::string error;
    EXPECT_FALSE(CStoreFile::Install(mstrStore, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST_F(Install, TheStoreKnowsWhoLoggedInLast)
{
    EXPECT_EQ(CStoreFile::MostRecentPlayer(mstrStore), 0); // no store yet
    WithServer([&](CProcessMsg& server) {
        // The order separates the last login from other answers: 333 is the newest player and the
        // highest ssid, but 222 logs in again after it.
        for (int ssid : {111, 222, 333, 222}) ASSERT_TRUE(Login(server, ssid)["b_result"].asBool());
        // Read beside the open connection, without writing.
        EXPECT_EQ(CStoreFile::MostRecentPlayer(mstrStore), 222);
    });
    EXPECT_EQ(CStoreFile::MostRecentPlayer(mstrStore), 222);
}

} // namespace
