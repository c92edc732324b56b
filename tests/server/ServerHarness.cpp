/*
 * Gives the server tests a temporary folder, small game tables, a fresh store and the means to
 * send requests and look into the database. SFixture holds the table rows as plain data, and
 * SFixtureTables turns them into CCSVTable objects that it owns and lends to a server, so it has
 * to outlive that server's use of them. Send dispatches a request and takes the reply out of
 * g_pGameinfo, which must be set and must be where the server posts. StoreReader uses its own
 * read-only connection, so tests can check what was stored apart from what the server replied.
 */
#include "ServerHarness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sqlite3.h>

#include "GameInfo.h"
#include "NetMessage.h"

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorel-server-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer ending in
    // NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    mstrPath = buf.data();
}

TempDir::~TempDir()
{
    // With an error_code the removal reports failure here instead of throwing, which a destructor
    // must not do. A folder that cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(mstrPath, ec);
}

SFixture SFixture::Standard()
{
    SFixture f;
    // Rows that stop early leave the remaining fields at the defaults of SFixWeapon.
    f.weapons = {
        {1, 0, 0, 0, 0, 3, 30, 50, 3, 202, 30},
        {2, 0, 0, 0, 0, 2, 10, 20, 5},
        {3, 0, 102, 300, 600, 2, 30, 50, 4},
        {4, 1, 101, 20, 40, 1, 5, 10, 3},
        {5, 0, 101, 100, 200, 1, 10, 10, 2},
        {6, 0, 101, 100, 200, 1, 10, 10, 2},
        {7, 0, 101, 100, 200, 1, 10, 10, 2},
        {14, 0, 101, 50, 50, 2, 20, 10, 3},
        // A monster's attack: never sold nor given.
        {9, 0, 101, 10, 10, 1, 10, 10, 1, 100},
        // A blade: slot 0 only.
        {15, 0, 101, 100, 200, 1, 10, 10, 2, 201},
    };
    // Weapon 2 lacks the row of level 4.
    f.weaponLvup = {{1, 1, 100}, {1, 2, 200}, {2, 1, 50}, {2, 2, 60}, {2, 3, 70}, {3, 1, 100}, {3, 2, 200}, {3, 3, 300},
                    {4, 1, 5},   {4, 2, 6},   {5, 1, 30}, {6, 1, 30}, {7, 1, 30}, {14, 1, 10}, {14, 2, 20}};
    f.items = {{1, 30, 3, 2, 1}, {2, 40, 2, 0, 1}};
    // A row belongs to the level being left: item 1 has a top level of 3 and so needs rows for 1
    // and 2, costing 10 and 20. The weapon rows above work the same way.
    f.itemLvup = {{1, 1, 10}, {1, 2, 20}, {2, 1, 15}};
    // 102 lists only two prizes.
    f.scenes = {{101, "5_10_20"}, {102, "5_10"}, {103, "1_2_3"}};
    return f;
}

// The pointer leads into `weapons`, so it is good only until that vector changes. An unknown id
// gives null.
const SFixWeapon* SFixture::Weapon(int id) const
{
    for (const auto& w : weapons)
        if (w.id == id) return &w;
    return nullptr;
}

const SFixItem* SFixture::Item(int id) const
{
    for (const auto& i : items)
        if (i.id == id) return &i;
    return nullptr;
}

namespace {
std::string S(int v) { return std::to_string(v); }

// A table in the shipped dialect: header, two lines for people, rows; CR LF line ends.
CCSVTable* Csv(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows)
{
    // Fields are joined without quoting, so none may contain a comma or a line break; lists inside
    // a field use underscores, as in "5_10_20".
    auto line = [](const std::vector<std::string>& fields) {
        std::string out;
        for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
        return out + "\r\n";
    };
    std::string text = line(header) + "description\r\ntype\r\n";
    for (const auto& r : rows) text += line(r);
    auto* t = new CCSVTable();
    t->OpenText(text.c_str(), text.size());
    return t;
}

// Weapons and items share this layout and differ only in the name of the key column.
CCSVTable* Lvup(const char* key, const std::vector<SFixLvup>& rows)
{
    std::vector<std::vector<std::string>> r;
    for (const auto& l : rows) r.push_back({S(l.key), S(l.lv), S(l.cost)});
    return Csv({key, "lv", "upgrade_cost"}, r);
}
} // namespace

SFixtureTables::SFixtureTables(const SFixture& f)
{
    std::vector<std::vector<std::string>> rows;
    // The values must stand in the same order as the header names below; a column added to one
    // list has to be added to the other at the same place.
    for (const auto& w : f.weapons)
        rows.push_back({S(w.id), S(w.costType), S(w.unlockScene), S(w.baseCost), S(w.moreCost), S(w.cartNum),
                        S(w.cartBullets), S(w.cartCost), S(w.maxLv), S(w.group), S(w.maxCart)});
    mpEquip = Csv({"ID", "cost_type", "unlock_scene", "base_cost", "more_cost", "default_cart_num", "cartridge_bullets",
                   "cartridge_cost", "max_lv", "group", "max_cartridge"},
                  rows);
    rows.clear();
    for (const auto& i : f.items)
        rows.push_back({S(i.id), S(i.cartCost), S(i.maxLv), S(i.defaultNum), S(i.costType), "1", S(i.maxCart)});
    mpItem =
        Csv({"ID", "cartridge_cost", "max_lv", "default_num", "cost_type", "cartridge_bullets", "max_cartridge"}, rows);
    mpEquipLvup = Lvup("equip_id", f.weaponLvup);
    mpItemLvup = Lvup("item_id", f.itemLvup);
    mpPlayer = Csv({"ID", "hp_max", "default_money", "default_equip", "default_item"},
                   {{S(f.playerId), S(f.hpMax), S(f.defaultMoney), f.defaultEquip, f.defaultItem}});
    rows.clear();
    for (const auto& s : f.scenes) rows.push_back({S(s.id), s.prizeGem});
    mpScenes = Csv({"ID", "prize_gem"}, rows);
    mvCoinPacks = f.coinPacks;
}

SFixtureTables::~SFixtureTables()
{
    // The tables are given back here and nowhere else, so a server that got them must be released
    // first.
    for (CCSVTable* t : {mpEquip, mpEquipLvup, mpItem, mpItemLvup, mpPlayer, mpScenes}) t->Close();
}

void SFixtureTables::Attach(CProcessMsg& server)
{
    // Replaces tables one by one on a server that already exists, so call it before the first
    // request that needs them.
    server.SetTable(CSV_EQUIP, mpEquip);
    server.SetTable(CSV_EQUIP_LVUP, mpEquipLvup);
    server.SetTable(CSV_ITEM, mpItem);
    server.SetTable(CSV_ITEM_LVUP, mpItemLvup);
    server.SetTable(CSV_PLAYER_PROPERTY, mpPlayer);
    server.SetTable(CSV_SCENES_BIG, mpScenes);
    server.SetCoinPacks(mvCoinPacks);
}

CProcessMsg::TableSource SFixtureTables::Source() const
{
    // The function captures `this` and not the tables, so it may be called only while this object
    // lives. Ids that the fixture has no table for give null.
    return [this](E_CSV_TABLE id) -> CTable* {
        switch (id) {
        case CSV_EQUIP: return mpEquip;
        case CSV_EQUIP_LVUP: return mpEquipLvup;
        case CSV_ITEM: return mpItem;
        case CSV_ITEM_LVUP: return mpItemLvup;
        case CSV_PLAYER_PROPERTY: return mpPlayer;
        case CSV_SCENES_BIG: return mpScenes;
        default: return nullptr;
        }
    };
}

void CreateStore(const std::string& path)
{
    const char* source = std::getenv("QUOREL_SOURCE");
    std::string script = std::string(source ? source : ".") + "/content/data/serverdata.sql";
    std::ifstream in(script);
    // An ASSERT in this function returns only to the caller, which goes on without a usable store
    // while the test is marked as failed.
    ASSERT_TRUE(in) << "cannot read " << script;
    std::stringstream text;
    text << in.rdbuf();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, &error);
    // Copied before the message is freed, and the result is checked only after closing, so a
    // failing script does not leave the database open.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string Compact(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    // Empty indentation puts the whole value on one line.
    b["indentation"] = "";
    return Json::writeString(b, v);
}

Json::Value Send(CProcessMsg& server, int type, const std::string& text)
{
    server.Dispatch(type, text.c_str());
    // Takes the reply straight after Dispatch without waiting, so it must have been posted by
    // then. With none of this type the caller gets a null value.
    CNetMessage* message = g_pGameinfo->PopMessage(type, nullptr, nullptr);
    if (!message) return Json::Value();
    Json::Value reply;
    Json::CharReaderBuilder b;
    std::string errors;
    std::istringstream in(message->mstrData);
    bool ok = Json::parseFromStream(b, in, &reply, &errors);
    message->release();
    EXPECT_TRUE(ok) << "reply does not parse: " << errors;
    return reply;
}

Json::Value Send(CProcessMsg& server, int type, const Json::Value& request)
{
    return Send(server, type, Compact(request));
}

StoreReader::StoreReader(const std::string& path)
{
    // Read-only mode does not create a missing file, so a wrong path is reported as a failure and
    // no empty store appears.
    if (sqlite3_open_v2(path.c_str(), &mpDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
    }
}

StoreReader::~StoreReader() { sqlite3_close(mpDb); }

std::vector<std::map<std::string, long long>> StoreReader::Rows(const std::string& sql)
{
    std::vector<std::map<std::string, long long>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(mpDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(mpDb);
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::map<std::string, long long> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // NULL becomes -999999 to keep it apart from a real 0. Values are read as integers, so
            // text that is not a number comes out as 0.
            row[sqlite3_column_name(st, c)] =
                sqlite3_column_type(st, c) == SQLITE_NULL ? -999999 : sqlite3_column_int64(st, c);
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

long long StoreReader::Value(const std::string& sql)
{
    auto rows = Rows(sql);
    // The same number stands for "no row", so a test expecting 0 fails when the query finds
    // nothing.
    if (rows.empty() || rows[0].empty()) return -999999;
    // The map is sorted by column name, so with several columns this is the alphabetically first
    // and not the first selected. Select a single column.
    return rows[0].begin()->second;
}

std::string StoreReader::IntegrityCheck()
{
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(mpDb, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(mpDb);
    // A sound database gives the single row "ok"; otherwise there is a row per problem, joined
    // here into one text.
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        if (!out.empty()) out += "; ";
        out += t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return out;
}

ServerFixture::ServerFixture() : mFix(SFixture::Standard())
{
    // The store is created before the server so that the server finds one at its path and does not
    // have to install the template.
    mstrStore = mDir.File("serverdata.db");
    CreateStore(mstrStore);
    mpServer = new CProcessMsg(mstrStore, CNetClient::GameTables(), CNetClient::GameMailbox());
    mpTables = std::make_unique<SFixtureTables>(mFix);
    mpTables->Attach(*mpServer);
}

// Members are destroyed after this body, so the server is gone before mpTables closes the tables
// it uses.
ServerFixture::~ServerFixture() { mpServer->release(); }

Json::Value ServerFixture::Login(int ssid)
{
    Json::Value r;
    r["n_ss_id"] = ssid;
    return Send(NETP_LOGIN, r);
}
