/*
 * Opens the player's SQLite store and recovers it when it is broken. Open locks the folder,
 * refuses paths that are not plain files, installs the unscrambled template when no store is
 * there, and lets CheckAndConnect inspect the file read-only before the shared CSqlliteDBase
 * connection is made. A store found damaged is renamed with its logs and replaced once from the
 * template. NoteLogin and MostRecentPlayer work as a pair through the table qr_login, and Identify
 * and Changed detect that the files were swapped or removed under a running connection.
 */
#include "StoreFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include <sqlite3.h>

#include "CSVTable.h"
#include "SqlliteDBase.h"
#include "engine/base/FileUtils.h"

namespace {

constexpr const char* kStoreResource = "data/serverdata.db";
constexpr const char* kStoreName = "serverdata.db";
// Appended to the store's full path: SQLite's write-ahead log, its shared-memory index and its
// rollback journal. SQLite finds them by name alone, so they have to move together with the store.
const char* const kLogSuffixes[] = {"-wal", "-shm", "-journal"};

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

// SQLite would wait forever on a FIFO and cannot use a folder or a device: anything but
// a regular file where the store or its logs belong is refused before it is opened.
bool RegularOrAbsent(const std::string& path, std::string& error)
{
    const std::string why = qe::FileUtils::notPlainFile(path);
    if (why.empty()) return true;
    error = why + "; the store cannot be used";
    return false;
}

std::string DateStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

// Moves a damaged store and its log files out of the way under a dated name; nothing is
// deleted. Returns the new name of the store, or "" (with `error`) when it cannot.
std::string SetAside(const std::string& path, std::string& error)
{
    std::string base = path + ".corrupt-" + DateStamp();
    std::string target = base;
    // A rename can replace an existing target, so a free name is searched first: with the base
    // name taken the next tries end in -2, -3 and so on. The log's name is tested too, as it is
    // built from the same target.
    for (int n = 2; FileExists(target) || FileExists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    if (ec) {
        error = "cannot move the damaged store " + path + " aside: " + ec.message();
        return "";
    }
    for (const char* suffix : kLogSuffixes) {
        if (!FileExists(path + suffix)) continue;
        std::filesystem::rename(path + suffix, target + suffix, ec);
        if (ec) {
            error = "cannot move " + path + suffix + " aside: " + ec.message();
            return "";
        }
    }
    return target;
}

// Log files left beside a store that is gone belong to another database: replayed into
// a fresh store they would write foreign pages into it. They are kept under a dated name.
bool SetAsideOrphanLogs(const std::string& path, std::string& error)
{
    for (const char* suffix : kLogSuffixes) {
        const std::string log = path + suffix;
        if (!FileExists(log)) continue;
        std::string target = log + ".orphan-" + DateStamp();
        for (int n = 2; FileExists(target); ++n) target = log + ".orphan-" + DateStamp() + "-" + std::to_string(n);
        std::error_code ec;
        std::filesystem::rename(log, target, ec);
        if (ec) {
            error = "cannot move " + log + " aside: " + ec.message();
            return false;
        }
        std::fprintf(stderr, "quorel: %s belonged to a store that is gone; kept as %s\n", log.c_str(), target.c_str());
    }
    return true;
}

// Checks through a read-only connection first, so that nothing is written to a store that
// may be damaged (not even its journal mode), then connects. `damaged` tells a broken
// store from one that cannot be reached just now (locked, no permission), which is left
// alone.
bool CheckAndConnect(const std::string& path, bool& damaged, std::string& error, int& code)
{
    damaged = false;
    code = SQLITE_OK;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string problem;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            const unsigned char* answer = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
            // quick_check answers with a single row reading ok for a sound file; otherwise its
            // first row describes a fault. That row is enough here, so the statement is stepped
            // once.
            if (rc == SQLITE_ROW && !(answer && std::strcmp(reinterpret_cast<const char*>(answer), "ok") == 0)) {
                damaged = true;
                problem =
                    std::string("the integrity check failed: ") + (answer ? reinterpret_cast<const char*>(answer) : "");
            }
            if (rc == SQLITE_ROW) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            problem = sqlite3_errmsg(db) + CSqlliteDBase::SystemCause(db, rc);
            code = CSqlliteDBase::Classify(db, rc);
        }
        sqlite3_finalize(st);
        if (rc == SQLITE_OK && problem.empty() && !CSqlliteDBase::CheckSchema(db, problem)) damaged = true;
    } else {
        problem = db ? sqlite3_errmsg(db) + CSqlliteDBase::SystemCause(db, rc) : "out of memory";
        code = CSqlliteDBase::Classify(db, rc);
    }
    // Keeps the primary code and drops the extended part: 267, a corruption in a virtual table,
    // becomes 11, which is SQLITE_CORRUPT. Without this the comparison below would miss an
    // extended code.
    rc &= 0xff;
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) damaged = true;
    sqlite3_close(db);
    if (!problem.empty()) {
        error = path + ": " + problem;
        return false;
    }
    // Nothing from here on sets `damaged`, so a store that passed the checks but cannot be
    // connected or written is refused by Open and stays where it is.
    if (!CSqlliteDBase::Connect(path.c_str(), error)) {
        code = CSqlliteDBase::LastCode();
        return false;
    }
    // SQLite can open a write-protected file read-only without reporting an error, so it is asked
    // outright. No statement has failed at this point, hence the code is set by hand.
    if (sqlite3_db_readonly(CSqlliteDBase::mpDBase, "main") == 1) {
        error = "the store " + path + " is read-only";
        code = SQLITE_READONLY;
        CSqlliteDBase::DisConnect();
        return false;
    }
    // Stores made before logins were recorded get the table on first use.
    std::string why;
    if (!CSqlliteDBase::ExecSql("create table if not exists qr_login (user_id INTEGER PRIMARY KEY REFERENCES "
                                "qr_user (user_id), seq INTEGER NOT NULL)",
                                why)) {
        error = path + ": " + why;
        code = CSqlliteDBase::LastCode();
        CSqlliteDBase::DisConnect();
        return false;
    }
    return true;
}

} // namespace

std::string CStoreFile::DefaultPath() { return qe::FileUtils::instance().writablePath() + kStoreName; }

// Builds the whole database in memory, unscrambles it in place and writes it only when it starts
// like an SQLite file, so a bad template leaves `path` untouched. Open calls it only once that
// name is free.
bool CStoreFile::Install(const std::string& path, std::string& error)
{
    qe::FileUtils& files = qe::FileUtils::instance();
    const std::string source = files.fullPathForFilename(kStoreResource);
    if (source.empty()) {
        error = std::string("the store template ") + kStoreResource + " is missing from the resources";
        return false;
    }
    bool ok = false;
    std::vector<unsigned char> bytes = files.getDataFromFile(source, &ok);
    if (!ok) {
        error = std::string("the store template ") + source + " cannot be read";
        return false;
    }
    Unscramble(bytes.data(), bytes.size());
    static const char kMagic[] = "SQLite format 3";
    // The array is 16 bytes long, 15 characters and the closing zero, which is also part of the
    // file header. The length is tested first so that the comparison stays inside a short buffer.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = std::string(kStoreResource) +
                " is not a database once unscrambled (damaged, or scrambled with another key)";
        return false;
    }
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty() && !qe::FileUtils::createDirectories(dir.string())) {
        error = "cannot create the folder " + dir.string() + " for the store";
        return false;
    }
    std::string writeError;
    if (!qe::FileUtils::writeFileAtomically(path, bytes.data(), bytes.size(), writeError)) {
        error = "cannot write the store " + path + ": " + writeError;
        return false;
    }
    return true;
}

bool CStoreFile::Open(const std::string& path, SOpened& out, std::string& error)
{
    out = SOpened();
    auto refuse = [&](const std::string& why) {
        error = why;
        std::fprintf(stderr, "quorel: %s\n", why.c_str());
        return false;
    };
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    // Balances are cached between requests: a second process on the same store would
    // answer from stale ones and lose what this one answered.
    if (qe::FileUtils::createDirectories(dir) && !qe::FileUtils::lockFolder(dir, error)) return refuse(error);
    if (!RegularOrAbsent(path, error)) return refuse(error);
    for (const char* suffix : kLogSuffixes)
        if (!RegularOrAbsent(path + suffix, error)) return refuse(error);

    const bool fresh = !FileExists(path);
    if (fresh && (!SetAsideOrphanLogs(path, error) || !Install(path, error))) return refuse(error);
    bool damaged = false;
    if (CheckAndConnect(path, damaged, error, out.mnCode)) return true;
    if (fresh && damaged) error = std::string("the store template ") + kStoreResource + " is unusable: " + error;
    // Without damage the store is merely out of reach and must not be moved. A fresh one that is
    // damaged came from the template, and installing that again would end the same way.
    if (!damaged || fresh) return refuse(error);

    std::string why = error;
    std::string moved = SetAside(path, error);
    if (moved.empty()) return refuse(why + "; " + error);
    // Filled before the new install, so the caller learns where the old store went even when that
    // install fails.
    out.mstrSetAside = moved;
    out.mstrNotice =
        "The saved game was damaged (" + why + "). It has been kept as " + moved + " and a new game has been started.";
    std::fprintf(stderr, "quorel: %s\n", out.mstrNotice.c_str());
    if (!Install(path, error) || !CheckAndConnect(path, damaged, error, out.mnCode)) return refuse(error);
    return true;
}

// Uses a read-only connection of its own, so it does not need Open to have run. The queries admit
// only ids from 1 up, which leaves 0 free to mean that nobody was found.
int CStoreFile::MostRecentPlayer(const std::string& path)
{
    std::string error;
    if (!FileExists(path) || !RegularOrAbsent(path, error)) return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    sqlite3_busy_timeout(db, 2000);
    // The last login when logins are recorded, else the newest player.
    const char* const kQueries[] = {
        "select u.ssid from qr_user u join qr_login l on l.user_id = u.user_id "
        "where u.ssid between 1 and 999999 order by l.seq desc limit 1",
        "select ssid from qr_user where ssid between 1 and 999999 order by user_id desc limit 1",
    };
    int ssid = 0;
    for (const char* sql : kQueries) {
        sqlite3_stmt* st = nullptr;
        // A store without the table qr_login fails to prepare the first query, and an empty table
        // gives no row; both leave ssid at 0 and lead to the second query.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            ssid = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (ssid != 0) break;
    }
    sqlite3_close(db);
    return ssid;
}

// Numbers logins with a counter instead of the clock, so a changed system time cannot reorder
// them. The replace keeps one row per user: with user 3 at 1 and user 5 at 2, a new login of user
// 3 rewrites its row with 3 and makes it the latest. In an empty table coalesce turns the missing
// maximum into 0, so the first number is 1.
bool CStoreFile::NoteLogin(int userId, std::string& error)
{
    return CSqlliteDBase::ExecSql("insert or replace into qr_login (user_id, seq) values "
                                  "(?, (select coalesce(max(seq), 0) + 1 from qr_login))",
                                  {userId}, error);
}

namespace {

// Device and inode together name one file, whatever its path. lstat examines a symbolic link
// itself, and on failure neither output is touched.
bool StatOf(const std::string& path, unsigned long long& dev, unsigned long long& ino)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    dev = static_cast<unsigned long long>(st.st_dev);
    ino = static_cast<unsigned long long>(st.st_ino);
    return true;
}

} // namespace

CStoreFile::SIdentity CStoreFile::Identify(const std::string& path)
{
    SIdentity id;
    // In WAL mode the log is open from the first statement on, so both files exist here.
    id.mbKnown = StatOf(path, id.mnDbDev, id.mnDbIno) && StatOf(path + "-wal", id.mnWalDev, id.mnWalIno);
    return id;
}

// Compares the present files with those recorded by Identify. Another device or inode under the
// name means replaced; a failed lstat is reported as deleted. If both files changed the text
// speaks of the store, while the two flags still tell about each. An unknown identity gives
// nothing to compare, so no change is reported.
std::string CStoreFile::Changed(const std::string& path, const SIdentity& opened, bool& dbSame, bool& walSame)
{
    dbSame = walSame = true;
    if (!opened.mbKnown) return {};
    unsigned long long dev = 0, ino = 0;
    const bool db = StatOf(path, dev, ino);
    dbSame = db && dev == opened.mnDbDev && ino == opened.mnDbIno;
    const bool wal = StatOf(path + "-wal", dev, ino);
    walSame = wal && dev == opened.mnWalDev && ino == opened.mnWalIno;
    if (!dbSame)
        return "the store " + path + (db ? " was replaced by another file" : " was deleted") + " while the game ran";
    if (!walSame)
        return "the store's log " + path + "-wal" + (wal ? " was replaced by another file" : " was deleted") +
               " while the game ran";
    return {};
}
