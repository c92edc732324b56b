// build-db SQL OUT: runs a schema script into a new SQLite file, the store template.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include "SqlliteDBase.h"
#include "ToolCommand.h"

// Reads the whole SQL script into memory, refuses an output path that exists, then runs the script
// inside one transaction on a new database. After the commit the schema check runs on the same
// open handle, so a script that is valid SQL but yields the wrong schema is still rejected. From
// the first statement up to that check, a failure goes through one lambda that closes the database
// and deletes the partial file. Wrong usage exits with 2, other failures with 1.
static int RunBuildDb(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorel-tool build-db SQL OUT\n");
        return 2;
    }
    const std::string& sqlPath = args[0];
    const std::string& out = args[1];
    // Binary mode keeps the script's bytes as they are, without line-ending translation on
    // Windows.
    std::ifstream in(sqlPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "build-db: cannot read %s\n", sqlPath.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::error_code ec;
    // Never write over a file: it might be somebody's store.
    if (std::filesystem::exists(out, ec)) {
        std::fprintf(stderr, "build-db: %s already exists; remove it first\n", out.c_str());
        return 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "build-db: cannot create %s: %s\n", out.c_str(),
                     db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite may hand back a handle even when opening fails, and it must still be closed;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return 1;
    }
    // Closes before removing, as an open file cannot be deleted on every platform; closing also
    // rolls back a transaction still open. It returns the exit code so that callers can return its
    // result directly.
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "build-db: %s\n", what.c_str());
        sqlite3_close(db);
        std::filesystem::remove(out, ec);
        return 1;
    };
    char* message = nullptr;
    // One file, no log beside it: the template is copied as a single file.
    if (sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN", nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied first because sqlite3_free ends the life of the buffer.
        std::string m = message ? message : "";
        sqlite3_free(message);
        return fail(out + ": " + m);
    }
    // Runs inside the BEGIN above, so the script must not hold a BEGIN or COMMIT of its own:
    // SQLite rejects a nested BEGIN, and an early COMMIT makes the one below fail.
    if (sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string m = message ? message : "";
        sqlite3_free(message);
        return fail(sqlPath + ": " + m);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, &message) != SQLITE_OK) {
        std::string m = message ? message : "";
        sqlite3_free(message);
        return fail(out + ": " + m);
    }
    std::string error;
    if (!CSqlliteDBase::CheckSchema(db, error)) return fail(sqlPath + ": " + error);
    if (sqlite3_close(db) != SQLITE_OK) {
        std::fprintf(stderr, "build-db: cannot close %s\n", out.c_str());
        return 1;
    }
    return 0;
}

static ToolRegistrar reg{"build-db", "SQL OUT", "build the store template from its schema script", &RunBuildDb};
