#pragma once

#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "StoreFile.h"
#include "Table.h"
#include "engine/base/Ref.h"

class CNetMessage;
struct sqlite3;

// Request types; the value indexes the dispatch table and is the reply's mailbox key.
enum E_NETPROTOCOL {
    NETP_LOGIN = 0,
    NETP_SAVEGINFO = 1,
    NETP_SAVEBILL = 2,
    NETP_WEAPONUNLOCK = 3,
    NETP_BUYBULLET = 4,
    NETP_WEAPONFIT = 5,
    NETP_WEAPONLVUP = 6,
    NETP_REVIVAL = 7,
    NETP_COUNT = 9 // dispatch entries; the last one stays empty
};

// The local game server: applies the game's economy to the player's store and posts one
// reply per request into its reply sink. Every handler is all or nothing: it runs in one
// transaction and its reply is posted only after the commit. It is a layer below the
// screens: it knows the store and the data tables, never a scene or the game-wide state.
class CProcessMsg : public qe::Ref {
public:
    using Handler = void (CProcessMsg::*)(const char* request);
    // Where the server reads a data table; nullptr for one it cannot have.
    using TableSource = std::function<CTable*(E_CSV_TABLE id)>;
    // Where the reply to a request of `type` goes; the sink takes the message's reference.
    using ReplySink = std::function<void(int type, CNetMessage* reply)>;

    // Installs the store at `storePath` when it is missing and opens it (see CStoreFile: a
    // second process on the same folder is refused). Tables come from `tables`, replies go
    // to `replies` (a reply without a sink is dropped).
    CProcessMsg(const std::string& storePath, TableSource tables, ReplySink replies);
    ~CProcessMsg() override;

    // Runs the handler of `type`; false when the type has none.
    bool Dispatch(int type, const char* request);

    void Login(const char* request);
    void SaveGInfo(const char* request);
    void SaveBill(const char* request);
    void WeaponUnlock(const char* request);
    void BuyBullet(const char* request);
    void WeaponFit(const char* request);
    void WeaponLvup(const char* request);
    void Revival(const char* request);

    // A table given here is read instead of the source's; the server does not own it.
    void SetTable(E_CSV_TABLE id, CTable* table) { mpTables[id] = table; }
    CTable* GetTable(E_CSV_TABLE id);
    // The amounts of the shop's coin packs, the only credits that bring the gift weapon;
    // read from the shop's offers on the first gift unless given here.
    void SetCoinPacks(const std::vector<int>& amounts);

    // The store is open and holds its tables.
    bool IsStoreReady() const { return mbStoreReady; }
    const std::string& GetStorePath() const { return mstrStorePath; }
    // Why the store cannot be used (empty when it can).
    const std::string& GetStoreError() const { return mstrStoreError; }
    // Why the last request was refused; E_REFUSAL_NONE after one that was answered.
    enum E_REFUSAL {
        E_REFUSAL_NONE = 0,
        E_REFUSAL_DISK_FULL, // the store could not grow: no space left
        E_REFUSAL_READ_ONLY, // the store's folder or file cannot be written
        E_REFUSAL_STORE,     // the store failed otherwise, or cannot be used
        E_REFUSAL_CEILING,   // a balance would pass the most the store holds
        E_REFUSAL_REQUEST,   // the request itself was refused by the rules
    };
    int GetLastRefusal() const { return mnLastRefusal; }
    // What the store said, for the player's eyes too ("database or disk is full").
    const std::string& GetLastRefusalText() const { return mstrLastRefusal; }

    // Set when a damaged store was set aside at start: what the player should be told.
    const std::string& GetStoreNotice() const { return mstrStoreNotice; }
    const std::string& GetSetAsidePath() const { return mstrSetAside; }

    Handler mpHandlers[NETP_COUNT] = {};
    int mnUserID = 0;
    int mnGem = 0;
    int mnMoney = 0;
    int mnSceneID = 0;

private:
    // A handler's work inside its transaction. Returns false to roll back; `post` says
    // whether a reply goes out.
    using Body = bool (CProcessMsg::*)(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);

    void Run(int type, const char* request, Body body);
    void OpenStore();
    // False, with the store closed to requests, once its file or log at the path is not
    // the one opened (swapped or deleted under the game).
    bool StoreStillOpened();
    void Post(int type, const Json::Value& reply);
    // Sorts out why the request now being refused was refused (E_REFUSAL).
    void NoteRefusal(const std::string& storeError);

    bool DoLogin(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoSaveGInfo(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoSaveBill(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoWeaponUnlock(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoBuyBullet(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoWeaponFit(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoWeaponLvup(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);
    bool DoRevival(const Json::Value& request, Json::Value& reply, bool& post, std::string& error);

    // Whether the player's row `ownedKey` of the weapon (0) or item (1) family may hold
    // `count`; true for a row the player does not own (an update changes nothing there).
    bool WithinLimit(int family, int ownedKey, long long count, std::string& error);
    bool LoadCoinPacks();
    // Writes a balance to the store after the cached value changed.
    bool StoreBalance(bool gem, std::string& error);
    // Reports a store failure or bad data on stderr; returns false for the caller.
    bool Fail(const std::string& what);

    TableSource mTableSource;
    ReplySink mReplySink;
    CTable* mpTables[CSV_TABLE_COUNT] = {};
    int mnLastRefusal = E_REFUSAL_NONE;
    int mnStoreCode = 0; // why the store could not be opened, as SQLite sorts it
    std::string mstrLastRefusal;
    bool mbCeiling = false; // the handler found a balance past the store's limit
    std::vector<int> mvCoinPacks;
    bool mbCoinPacksKnown = false;
    bool mbLoggedIn = false;
    bool mbStoreReady = false;
    std::string mstrStorePath;
    std::string mstrStoreError;
    std::string mstrStoreNotice;
    std::string mstrSetAside;
    CStoreFile::SIdentity mStoreIdentity;
};
