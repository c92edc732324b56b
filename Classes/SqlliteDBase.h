#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class CSqlliteTable;

// The one process-wide connection to the player's store. Statements are fixed text with
// "?" placeholders; every value is bound, never formatted into the text, so nothing that
// arrives in a request can change a statement.
class CSqlliteDBase {
public:
    using Args = std::initializer_list<long long>;

    // Statements longer than this are refused rather than run cut.
    static constexpr size_t kMaxStatement = 511;

    static sqlite3* mpDBase;

    // Opens an existing store (it is never created here) and sets the journal mode and
    // synchronous level. On failure the connection stays closed, `error` says why and
    // LastCode() gives SQLite's primary result code.
    static bool Connect(const char* path, std::string& error);
    static void DisConnect();
    // Closing then neither checkpoints nor deletes the log and index files by name: for a
    // store whose files at its path are no longer the ones the connection opened.
    static void KeepFilesOnClose();

    // Never null; a rejected or failed statement gives an empty table whose IsOk() is
    // false, with the statement and SQLite's reason in `error`.
    static CSqlliteTable* OpenTable(const char* sql, std::string& error) { return OpenTable(sql, {}, error); }
    static CSqlliteTable* OpenTable(const char* sql, Args args, std::string& error);
    // True when the statement ran to its end; else false with the reason in `error`.
    static bool ExecSql(const char* sql, std::string& error) { return ExecSql(sql, {}, error); }
    static bool ExecSql(const char* sql, Args args, std::string& error);

    // BEGIN IMMEDIATE takes the write lock at once, so a handler never fails half way
    // for want of it.
    static bool Begin(std::string& error);
    static bool Commit(std::string& error);
    // Keeps whatever the failure that led here said; a failed ROLLBACK adds nothing.
    static void Rollback();

    // Checks that a connection holds the store's four tables with the columns the
    // server uses.
    static bool CheckSchema(sqlite3* db, std::string& error);

    // SQLite's primary result code of the last call that failed in SQLite (SQLITE_FULL for
    // a full disk), 0 after ClearCode.
    static int LastCode() { return mnCode; }
    static void ClearCode() { mnCode = 0; }
    // A failure's primary code, with what the system said folded in: SQLITE_FULL when the
    // disk had no space (SQLite may call that an I/O error), SQLITE_READONLY when the
    // file or folder could not be written.
    static int Classify(sqlite3* db, int rc);
    // " (the disk is full)" or " (the folder cannot be written)" when Classify saw more
    // than `rc` says, else "".
    static std::string SystemCause(sqlite3* db, int rc);

    // A prepared statement from the cache, bound to `args`; null (with `error`) when the
    // text is too long, holds more than one statement or is rejected.
    static sqlite3_stmt* Prepare(const char* sql, Args args, std::string& error);
    // Resets a statement from Prepare for its next use; false (with `error` and LastCode)
    // unless `rc` is SQLITE_DONE or SQLITE_ROW.
    static bool Finish(sqlite3_stmt* statement, int rc, std::string& error);

private:
    static void FinalizeAll();
    static std::unordered_map<std::string, sqlite3_stmt*> mmStatements;
    static int mnCode;
};
