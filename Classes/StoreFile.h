#pragma once

#include <string>

// The player's store as a file: installing it from the resource template, checking it
// before any write, setting a damaged one aside, and holding its folder for this process.
// The connection itself is CSqlliteDBase's.
class CStoreFile {
public:
    // What one attempt to open the store did besides succeeding or failing.
    struct SOpened {
        // Set when a damaged store was set aside: what the player should be told.
        std::string mstrNotice;
        std::string mstrSetAside;
        // SQLite's code of the last failure to connect, as CSqlliteDBase::Classify sorts it
        // (SQLITE_FULL for a full disk); SQLITE_OK when none.
        int mnCode = 0;
    };

    // Locks the store's folder, installs the template when the store is missing, checks it
    // read-only, sets it aside and installs a new one when it is damaged, and connects.
    // Nothing is deleted, and nothing is written to a store that fails its checks. False,
    // with why the store cannot be used in `error`, when it cannot; `out` is filled either way.
    static bool Open(const std::string& path, SOpened& out, std::string& error);

    // The store of the current writable folder.
    static std::string DefaultPath();

    // Copies the resource template (data/serverdata.db, scrambled) to `path`, atomically.
    static bool Install(const std::string& path, std::string& error);

    // The player id of the player who logged in last, read without writing; 0 when the
    // store is missing, unusable or holds no player.
    static int MostRecentPlayer(const std::string& path);

    // Records a login of `userId` through the open connection, for MostRecentPlayer.
    static bool NoteLogin(int userId, std::string& error);

    // The store file and its log as the connection opened them, by device and inode.
    struct SIdentity {
        bool mbKnown = false;
        unsigned long long mnDbDev = 0, mnDbIno = 0, mnWalDev = 0, mnWalIno = 0;
    };
    static SIdentity Identify(const std::string& path);
    // Empty while `path` and its log are the files `opened` names; else what happened to
    // them, with `dbSame` and `walSame` telling which of the two is still the one opened.
    static std::string Changed(const std::string& path, const SIdentity& opened, bool& dbSame, bool& walSame);
};
