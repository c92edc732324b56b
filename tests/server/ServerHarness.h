#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "CSVTable.h"
#include "NetClient.h"
#include "ProcessMsg.h"

struct sqlite3;

// A folder under the system's temporary folder, removed with everything in it.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string mstrPath;
    std::string File(const std::string& name) const { return mstrPath + "/" + name; }
};

// Plain rows of the fixture tables, read both by the server (as tables) and by the
// reference model (as they are).
struct SFixWeapon {
    int id, costType, unlockScene, baseCost, moreCost, cartNum, cartBullets, cartCost, maxLv;
    // A gun unless set; the most magazines it holds.
    int group = 202, maxCart = 20;
};
struct SFixItem {
    int id, cartCost, maxLv, defaultNum, costType;
    int maxCart = 20;
};
struct SFixLvup {
    int key, lv, cost;
};
struct SFixScene {
    int id;
    std::string prizeGem;
};
struct SFixture {
    std::vector<SFixWeapon> weapons;
    std::vector<SFixLvup> weaponLvup;
    std::vector<SFixItem> items;
    std::vector<SFixLvup> itemLvup;
    std::vector<SFixScene> scenes;
    int playerId = 1, hpMax = 100, defaultMoney = 500;
    std::string defaultEquip = "1_2", defaultItem = "1";
    // The shop's coin packs: the credits that bring the gift weapon.
    std::vector<int> coinPacks = {10, 2000};

    static SFixture Standard();
    const SFixWeapon* Weapon(int id) const;
    const SFixItem* Item(int id) const;
};

// The fixture as tables, handed to a server.
struct SFixtureTables {
    explicit SFixtureTables(const SFixture& f);
    ~SFixtureTables();
    SFixtureTables(const SFixtureTables&) = delete;
    SFixtureTables& operator=(const SFixtureTables&) = delete;
    void Attach(CProcessMsg& server);
    // The same tables as a server's table source; none for the tables it lacks.
    CProcessMsg::TableSource Source() const;
    CCSVTable* mpEquip = nullptr;
    CCSVTable* mpEquipLvup = nullptr;
    CCSVTable* mpItem = nullptr;
    CCSVTable* mpItemLvup = nullptr;
    CCSVTable* mpPlayer = nullptr;
    CCSVTable* mpScenes = nullptr;
    std::vector<int> mvCoinPacks;
};

// Makes a fresh store from the schema script at `path`.
void CreateStore(const std::string& path);

// Sends one request straight to a server and takes its reply from the mailbox; null when
// the handler posted none.
Json::Value Send(CProcessMsg& server, int type, const std::string& text);
Json::Value Send(CProcessMsg& server, int type, const Json::Value& request);
std::string Compact(const Json::Value& v);

// Reads a store through a connection of its own.
class StoreReader {
public:
    explicit StoreReader(const std::string& path);
    ~StoreReader();
    // Each row as column name -> value (SQL NULL reads as -999999).
    std::vector<std::map<std::string, long long>> Rows(const std::string& sql);
    long long Value(const std::string& sql);
    std::string IntegrityCheck();

private:
    sqlite3* mpDb = nullptr;
};

// Server on a fresh store with the standard fixture; the usual start of a test.
struct ServerFixture {
    ServerFixture();
    TempDir mDir;
    std::string mstrStore;
    SFixture mFix;
    std::unique_ptr<SFixtureTables> mpTables;
    CProcessMsg* mpServer = nullptr;
    ~ServerFixture();
    Json::Value Send(int type, const Json::Value& request) { return ::Send(*mpServer, type, request); }
    Json::Value Login(int ssid = 42);
};
