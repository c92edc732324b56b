#pragma once

#include <map>
#include <random>
#include <string>

#include <json/value.h>

#include "ServerHarness.h"

// A plain reference model of every account the server keeps: what each request should
// answer and how it should change the accounts, written from the rules directly (no
// SQL, no cursors), to check the server against.
class AccountModel {
public:
    struct Weapon {
        int csv, level, slot, fitted, bullets, user;
    };
    struct Item {
        int csv, level, num, user;
    };
    struct Account {
        int ssid, userId, money, gem, scene;
        std::map<int, int> stars;
    };

    AccountModel(const SFixture& fixture, int defaultGem) : mFix(fixture), mnDefaultGem(defaultGem) {}

    // The expected reply, or null when none is posted; the model moves on as the store should.
    Json::Value Apply(int type, const Json::Value& request);

    // Every account as text, in one canonical form; DescribeStore gives the same for a store.
    std::string Describe() const;
    static std::string DescribeStore(const std::string& storePath);

    // A random request for the current state: mostly ones the screens could send, some
    // naming other players' rows or values out of range.
    std::pair<int, Json::Value> RandomRequest(std::mt19937& rng) const;

    const Account* Current() const;
    // A new server process knows no logged-in player.
    void Logout() { mnCurrent = 0; }
    // Gems paid so far for the stars of each (user id, scene).
    std::map<std::pair<int, int>, int> mmPrizePaid;

private:
    Json::Value Refuse() const;
    // The most a weapon's bullets or an item's count may reach (max_cartridge magazines).
    long long Limit(bool item, int csv) const;
    static bool InShop(const SFixWeapon& w);
    Json::Value Login(const Json::Value& r);
    Json::Value SaveGInfo(const Json::Value& r);
    Json::Value SaveBill(const Json::Value& r);
    Json::Value Unlock(const Json::Value& r);
    Json::Value Buy(const Json::Value& r);
    Json::Value Fit(const Json::Value& r);
    Json::Value Lvup(const Json::Value& r);
    Json::Value Revival();
    Json::Value EquipJson(int key) const;

    SFixture mFix;
    int mnDefaultGem;
    std::map<int, Account> mmAccounts; // by user id
    std::map<int, Weapon> mmWeapons;   // by equip_id
    std::map<int, Item> mmItems;       // by item_id
    int mnCurrent = 0;                 // logged-in user id, 0 before Login
    int mnNextUser = 1, mnNextEquip = 1, mnNextItem = 1;
};
