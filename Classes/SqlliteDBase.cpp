/*
 * Holds one SQLite connection and a cache of prepared statements keyed by their text. OpenTable
 * and ExecSql both go through Prepare, which finds or makes the statement and binds its values,
 * and then through Finish, which records a failure and resets the statement for its next use.
 * Connect must succeed before any of them can work, and DisConnect empties the cache along with
 * the connection. Begin, Commit and Rollback are ordinary statements run the same way. The state
 * is static and has no lock here, so callers must not use it from several threads at once.
 */
#include "SqlliteDBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "SqlliteTable.h"

sqlite3* CSqlliteDBase::mpDBase = nullptr;
std::unordered_map<std::string, sqlite3_stmt*> CSqlliteDBase::mmStatements;
int CSqlliteDBase::mnCode = 0;

namespace {

// WAL keeps readers and the writer apart and makes a commit one append. FULL syncs the
// log at every commit, so a reply the player has seen survives a power loss; NORMAL would
// be a little faster (bench_requests measures both) but could lose the requests since the
// last checkpoint.
const char* const kSettings[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    "PRAGMA foreign_keys=ON",
};

// The connection's own message is added only when it says more than the general one, as in
// "constraint failed (UNIQUE constraint failed: ...)".
std::string Describe(sqlite3* db, int rc)
{
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* detail = sqlite3_errmsg(db);
        if (detail && std::strcmp(detail, text.c_str()) != 0) text += std::string(" (") + detail + ")";
    }
    return text + CSqlliteDBase::SystemCause(db, rc);
}

} // namespace

bool CSqlliteDBase::Connect(const char* path, std::string& error)
{
    DisConnect();
    auto fail = [&](int rc, const std::string& what) {
        // The code is read before DisConnect, which closes the handle that Classify asks for the
        // system error.
        mnCode = Classify(mpDBase, rc);
        error = what;
        DisConnect();
        return false;
    };
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a handle even when opening fails. Storing it before the test lets
    // the failure path read its error and close it.
    mpDBase = db;
    if (rc != SQLITE_OK) return fail(rc, std::string("cannot open ") + path + ": " + Describe(db, rc));
    sqlite3_extended_result_codes(db, 0);
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails
    // as busy.
    sqlite3_busy_timeout(db, 2000);
    for (const char* pragma : kSettings) {
        // journal_mode answers with a row; step it through a table and check the answer.
        std::string why;
        CSqlliteTable* t = OpenTable(pragma, why);
        bool ok = t->IsOk();
        t->Close();
        if (!ok) {
            rc = sqlite3_errcode(db);
            return fail(rc, std::string(path) + ": " + pragma + " failed: " + Describe(db, rc));
        }
    }
    return true;
}

int CSqlliteDBase::Classify(sqlite3* db, int rc)
{
    // The low byte is the primary code: the extended code 778, a write error, becomes 10,
    // SQLITE_IOERR. With ENOSPC behind it the result is then SQLITE_FULL.
    rc &= 0xff;
    if (rc == SQLITE_OK || !db) return rc;
    // SQLite reports a full disk met while making its index or log file as an I/O error.
    const int cause = sqlite3_system_errno(db);
    if (cause == ENOSPC || cause == EDQUOT) return SQLITE_FULL;
    if (cause == EROFS || cause == EACCES || cause == EPERM) return SQLITE_READONLY;
    return rc;
}

std::string CSqlliteDBase::SystemCause(sqlite3* db, int rc)
{
    const int kind = Classify(db, rc);
    if (kind == (rc & 0xff)) return std::string();
    // Classify changes a code to SQLITE_FULL or SQLITE_READONLY and to nothing else, so two texts
    // are enough.
    return kind == SQLITE_FULL ? " (the disk is full)" : " (the folder cannot be written)";
}

void CSqlliteDBase::FinalizeAll()
{
    for (auto& entry : mmStatements) sqlite3_finalize(entry.second);
    mmStatements.clear();
}

void CSqlliteDBase::DisConnect()
{
    // Statements go first: sqlite3_close_v2 keeps a connection alive in the background while one
    // of its statements is not finalized.
    FinalizeAll();
    if (mpDBase) sqlite3_close_v2(mpDBase);
    mpDBase = nullptr;
}

void CSqlliteDBase::KeepFilesOnClose()
{
    if (!mpDBase) return;
    // This setting stops the checkpoint at close and the file control below keeps the log from
    // being deleted. Both act on the open handle, so they must come before DisConnect.
    sqlite3_db_config(mpDBase, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(mpDBase, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

// The cache owns the statement returned: a caller passes it to Finish and never finalizes it. One
// text has one statement, so a use must be finished before the same text is prepared again.
sqlite3_stmt* CSqlliteDBase::Prepare(const char* sql, Args args, std::string& error)
{
    if (!mpDBase) {
        error = "the store is not open";
        return nullptr;
    }
    // 511 characters pass and 512 are refused. The refusals made here leave mnCode as it was,
    // since no SQLite call failed.
    if (!sql || std::strlen(sql) > kMaxStatement) {
        error = "statement longer than 511 characters refused";
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    auto it = mmStatements.find(sql);
    if (it != mmStatements.end()) {
        statement = it->second;
    } else {
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(mpDBase, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, &tail);
        // Text with no statement in it, such as an empty string or a lone comment, gives SQLITE_OK
        // and a null statement, so both are tested.
        if (rc != SQLITE_OK || !statement) {
            error = std::string("cannot prepare \"") + sql + "\": " + Describe(mpDBase, rc);
            mnCode = Classify(mpDBase, rc);
            sqlite3_finalize(statement);
            return nullptr;
        }
        while (tail && *tail && std::strchr(" \t\r\n;", *tail)) ++tail;
        // Trailing blanks and semicolons have been skipped, so "SELECT 1; " passes and "SELECT 1;
        // SELECT 2" is refused.
        if (tail && *tail) {
            error = std::string("more than one statement in \"") + sql + "\"";
            sqlite3_finalize(statement);
            return nullptr;
        }
        // Stored only after both checks, so refused text leaves nothing in the cache.
        mmStatements.emplace(sql, statement);
    }
    // Checked for cached statements too: SQLite would treat a parameter left unbound as NULL
    // without an error.
    if (static_cast<int>(args.size()) != sqlite3_bind_parameter_count(statement)) {
        error = std::string("wrong number of values for \"") + sql + "\"";
        return nullptr;
    }
    // SQLite numbers parameters from 1.
    int index = 1;
    for (long long value : args) sqlite3_bind_int64(statement, index++, value);
    return statement;
}

bool CSqlliteDBase::Finish(sqlite3_stmt* statement, int rc, std::string& error)
{
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    // The message is built before the reset, because sqlite3_errmsg speaks of the latest call on
    // the connection.
    if (!ok) {
        error = std::string("\"") + sqlite3_sql(statement) + "\" failed: " + Describe(mpDBase, rc);
        mnCode = Classify(mpDBase, rc);
    }
    sqlite3_reset(statement);
    // A reset alone keeps the old values bound, so they are cleared separately.
    sqlite3_clear_bindings(statement);
    return ok;
}

CSqlliteTable* CSqlliteDBase::OpenTable(const char* sql, Args args, std::string& error)
{
    auto* table = new CSqlliteTable(mpDBase);
    sqlite3_stmt* statement = Prepare(sql, args, error);
    if (statement) {
        // Open calls Finish itself, so the statement is free for its next use by the time the
        // table is returned.
        table->Open(statement, error);
    } else {
        // Leaves the table empty and marked as failed.
        table->Open(static_cast<sqlite3_stmt*>(nullptr), error);
    }
    return table;
}

bool CSqlliteDBase::ExecSql(const char* sql, Args args, std::string& error)
{
    sqlite3_stmt* statement = Prepare(sql, args, error);
    if (!statement) return false;
    int rc;
    // Rows are stepped over and dropped, so a statement that answers with rows still runs to its
    // end.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    Finish(statement, rc, error);
    return rc == SQLITE_DONE;
}

bool CSqlliteDBase::Begin(std::string& error) { return ExecSql("BEGIN IMMEDIATE", error); }

bool CSqlliteDBase::Commit(std::string& error)
{
    if (ExecSql("COMMIT", error)) return true;
    // A failed COMMIT can leave the transaction open; end it so the next one can start.
    Rollback();
    return false;
}

void CSqlliteDBase::Rollback()
{
    // Autocommit is off only inside a transaction. When SQLite has already ended it, a ROLLBACK
    // would itself be an error, so it is not sent.
    if (mpDBase && !sqlite3_get_autocommit(mpDBase)) {
        std::string ignored;
        ExecSql("ROLLBACK", ignored);
    }
}

// Works on the connection passed in, which need not be mpDBase, so it prepares and finalizes its
// own statements and stays out of the cache. It stops at the first table or column that is absent.
bool CSqlliteDBase::CheckSchema(sqlite3* db, std::string& error)
{
    static const std::vector<std::pair<const char*, std::vector<const char*>>> kTables = {
        {"qr_user", {"user_id", "ssid", "csv_id", "hp_max", "money", "gem", "scene_id"}},
        {"qr_equip", {"equip_id", "user_id", "csv_id", "level", "slotNo", "fitted", "bullet_num"}},
        {"qr_item", {"item_id", "user_id", "csv_id", "level", "num"}},
        {"qr_star", {"user_id", "scene_id", "star_num"}},
    };
    for (const auto& [table, columns] : kTables) {
        sqlite3_stmt* st = nullptr;
        // A table name cannot be bound as a value; the names joined in here come from the fixed
        // list above.
        std::string sql = std::string("PRAGMA table_info(") + table + ")";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            error = std::string("cannot read the store's tables: ") + sqlite3_errmsg(db);
            sqlite3_finalize(st);
            return false;
        }
        std::vector<std::string> have;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Column 1 of a table_info row is the column's name.
            const unsigned char* name = sqlite3_column_text(st, 1);
            if (name) have.emplace_back(reinterpret_cast<const char*>(name));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            error = std::string("cannot read the store's tables: ") + sqlite3_errmsg(db);
            return false;
        }
        // For an unknown table SQLite returns no rows and no error, so an empty list means that
        // the table is absent.
        if (have.empty()) {
            error = std::string("the store has no table ") + table;
            return false;
        }
        for (const char* column : columns) {
            // Names must match in case as well; columns beyond those listed are accepted.
            if (std::find(have.begin(), have.end(), column) == have.end()) {
                error = std::string("the store's table ") + table + " has no column " + column;
                return false;
            }
        }
    }
    return true;
}
