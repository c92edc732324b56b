#include "ProcessMsg.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include <sqlite3.h>

#include "CSVTable.h"
#include "NetMessage.h"
#include "ShopOffers.h"
#include "SqlliteDBase.h"
#include "SqlliteTable.h"
#include "StoreFile.h"
#include "engine/base/JsonText.h"
#include "engine/base/Trace.h"

namespace {

constexpr int kRevivalPrice = 10;
// Player ids as the game draws them.
constexpr int kMinSsid = 1;
constexpr int kMaxSsid = 999999;
// Weapon groups the hub sells: blades, guns, heavy guns. Lower groups are monster attacks.
constexpr int kFirstShopGroup = 201;
constexpr int kLastShopGroup = 203;
constexpr int kBladeGroup = 201;
constexpr float kDiscount = 0.85f;

// --- Requests -----------------------------------------------------------------------

// Reads request keys. A missing key (or null) reads as 0 or false; a value of the wrong
// kind marks the request as malformed instead of throwing or guessing.
struct SRequest {
    const Json::Value& mValue;
    bool mbOk = true;

    int Int(const char* key)
    {
        const Json::Value& v = mValue[key];
        if (v.isNull()) return 0;
        if (v.isBool()) return v.asBool() ? 1 : 0;
        if (v.isInt()) return v.asInt();
        mbOk = false;
        return 0;
    }
    bool Bool(const char* key)
    {
        const Json::Value& v = mValue[key];
        if (v.isNull()) return false;
        if (v.isBool() || v.isNumeric()) return v.asBool();
        mbOk = false;
        return false;
    }
    // The array under `key` (null when absent); elements past its end read as null.
    const Json::Value& Array(const char* key)
    {
        const Json::Value& v = mValue[key];
        if (!v.isNull() && !v.isArray()) mbOk = false;
        return v;
    }
};

bool ParseObject(const char* text, Json::Value& out)
{
    if (!text) return false;
    std::string errors;
    if (!qe::parseJson(text, text + std::char_traits<char>::length(text), out, errors)) return false;
    return out.isObject();
}

// An element of a request array: an object, or null past the end or when null.
bool Element(const Json::Value& array, int i, const Json::Value*& out)
{
    static const Json::Value kNull;
    out = &kNull;
    if (!array.isArray() || i >= static_cast<int>(array.size())) return true;
    const Json::Value& e = array[i];
    if (!e.isNull() && !e.isObject()) return false;
    out = &e;
    return true;
}

// How many elements a count key asks for, bounded by what the array holds: elements past
// the end read as all zeros, which name no row, so they would change nothing.
int Bounded(int count, const Json::Value& array)
{
    if (count <= 0) return 0;
    int size = array.isArray() ? static_cast<int>(array.size()) : 0;
    return count < size ? count : size;
}

bool FitsInt(long long v) { return v >= 0 && v <= INT_MAX; }

// --- Data tables --------------------------------------------------------------------

// Reads columns of a table's current row; a missing column or row is bad data, named in
// `error`, never read through a null field.
struct SRow {
    CTable* mpTable;
    const char* mpName;
    std::string& mError;

    bool Ok() const { return mError.empty(); }
    bool OnRow() const { return mpTable && mpTable->mnCurRow >= 1 && mpTable->mnCurRow <= mpTable->mnRowCount; }
    CField* Field(const char* column)
    {
        if (!mError.empty()) return nullptr;
        if (!OnRow()) {
            mError = std::string(mpName) + ": no row to read \"" + column + "\" from";
            return nullptr;
        }
        CField* f = mpTable->FieldByName(column);
        if (!f) mError = std::string(mpName) + ": column \"" + column + "\" is missing";
        return f;
    }
    int Int(const char* column)
    {
        CField* f = Field(column);
        return f ? f->AsInt() : 0;
    }
    std::string Text(const char* column)
    {
        CField* f = Field(column);
        return f ? f->AsString() : std::string();
    }
    // Puts the cursor on the row whose `column` is `id`.
    bool Find(const char* column, int id)
    {
        if (!mpTable) {
            mError = std::string(mpName) + ": table is missing";
            return false;
        }
        mpTable->Location(column, id);
        return OnRow();
    }
    bool Find(const char* columnA, const char* columnB, int a, int b)
    {
        if (!mpTable) {
            mError = std::string(mpName) + ": table is missing";
            return false;
        }
        mpTable->Location(columnA, columnB, a, b);
        return OnRow();
    }
    bool Seek(int row)
    {
        if (!mpTable) {
            mError = std::string(mpName) + ": table is missing";
            return false;
        }
        if (row < 1 || row > mpTable->mnRowCount) return false;
        mpTable->mnCurRow = row;
        return true;
    }
};

// The most ammunition (or items) a row may hold: the hub sells up to max_cartridge
// magazines of cartridge_bullets. The cursor must be on the row.
long long CountLimit(SRow& data)
{
    return static_cast<long long>(data.Int("max_cartridge")) * data.Int("cartridge_bullets");
}

bool InShop(SRow& equip)
{
    const int group = equip.Int("group");
    return group >= kFirstShopGroup && group <= kLastShopGroup;
}

// "1_2_3" -> {1, 2, 3}; an empty text gives none.
std::vector<std::string> SplitIds(const std::string& text)
{
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find('_', start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

int TextInt(const std::string& text)
{
    CField f;
    f.mpData = text.c_str();
    return f.AsInt();
}

// --- Store --------------------------------------------------------------------------

// An owned-row result closed at the end of its scope.
struct STableRef {
    CSqlliteTable* mp;
    explicit STableRef(CSqlliteTable* t) : mp(t) {}
    ~STableRef() { mp->Close(); }
    STableRef(const STableRef&) = delete;
    STableRef& operator=(const STableRef&) = delete;
    CSqlliteTable* operator->() const { return mp; }
    bool HasRow() const { return mp->mnRowCount >= mp->mnCurRow; }
    int Int(const char* column) const
    {
        CField* f = mp->FieldByName(column);
        return f ? f->AsInt() : 0;
    }
};

// Statements of the weapon (0) and item (1) families.
const char* const kOwnedRow[2] = {
    "select * from qr_equip where equip_id=? and user_id=?",
    "select * from qr_item where item_id=? and user_id=?",
};
const char* const kOwnedRowOfKind[2] = {
    "select * from qr_equip where equip_id=? and csv_id=? and user_id=?",
    "select * from qr_item where item_id=? and csv_id=? and user_id=?",
};
const char* const kAddCount[2] = {
    "update qr_equip set bullet_num=bullet_num+? where equip_id=? and user_id=?",
    "update qr_item set num=num+? where item_id=? and user_id=?",
};
const char* const kSetLevel[2] = {
    "update qr_equip set level=? where equip_id=? and csv_id=? and user_id=?",
    "update qr_item set level=? where item_id=? and csv_id=? and user_id=?",
};
const char* const kCountColumn[2] = {"bullet_num", "num"};
const char* const kKeyColumn[2] = {"equip_id", "item_id"};
const E_CSV_TABLE kDataTable[2] = {CSV_EQUIP, CSV_ITEM};
const E_CSV_TABLE kLvupTable[2] = {CSV_EQUIP_LVUP, CSV_ITEM_LVUP};

const char* const kInsertEquip =
    "insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) values (?,?,?,?,?,?)";
const char* const kEquipOfKind = "select * from qr_equip where user_id=? and csv_id=?";

void AddEquipRow(Json::Value& reply, const STableRef& row)
{
    reply["n_equip_id"] = row.Int("equip_id");
    reply["n_csv_id"] = row.Int("csv_id");
    reply["n_level"] = row.Int("level");
    reply["n_slot_no"] = row.Int("slotNo");
    reply["b_fitted"] = row.Int("fitted");
    reply["n_bullet_num"] = row.Int("bullet_num");
}

void AddItemRow(Json::Value& reply, const STableRef& row)
{
    reply["n_item_id"] = row.Int("item_id");
    reply["n_csv_id"] = row.Int("csv_id");
    reply["n_level"] = row.Int("level");
    reply["n_num"] = row.Int("num");
}

void AddStarRow(Json::Value& reply, const STableRef& row)
{
    reply["n_scene_id"] = row.Int("scene_id");
    reply["n_star_num"] = row.Int("star_num");
}

// The rows `select` finds for the user as the array `list` of the reply, one element each
// written by `add`, and their number as `count`. False (with `error`) when the statement fails.
bool AddRows(Json::Value& reply, const char* select, int userId, const char* count, const char* list,
             void (*add)(Json::Value& element, const STableRef& row), std::string& error)
{
    STableRef rows(CSqlliteDBase::OpenTable(select, {userId}, error));
    if (!rows->IsOk()) return false;
    Json::Value elements;
    for (rows->mnCurRow = 1; rows.HasRow(); rows->Next()) {
        Json::Value e;
        add(e, rows);
        elements.append(e);
    }
    reply[count] = rows->mnRowCount;
    reply[list] = elements;
    return true;
}

void ChargeOutcome(Json::Value& reply, bool paid, bool gem, int deposit)
{
    reply["b_result"] = paid;
    reply["b_cost_type"] = gem;
    reply["b_Deposit"] = deposit;
}

long long Discounted(long long price)
{
    // Single precision on purpose: the shop's prices were set with this rounding. The
    // result may be beyond int (a huge count); callers refuse it, so it must not be
    // narrowed to int here.
    return static_cast<long long>(static_cast<float>(price) * kDiscount);
}

} // namespace

// --- Construction and the store -----------------------------------------------------

CProcessMsg::CProcessMsg(const std::string& storePath, TableSource tables, ReplySink replies)
    : mTableSource(std::move(tables)), mReplySink(std::move(replies)), mstrStorePath(storePath)
{
    OpenStore();
    mpHandlers[NETP_LOGIN] = &CProcessMsg::Login;
    mpHandlers[NETP_SAVEGINFO] = &CProcessMsg::SaveGInfo;
    mpHandlers[NETP_SAVEBILL] = &CProcessMsg::SaveBill;
    mpHandlers[NETP_WEAPONUNLOCK] = &CProcessMsg::WeaponUnlock;
    mpHandlers[NETP_BUYBULLET] = &CProcessMsg::BuyBullet;
    mpHandlers[NETP_WEAPONFIT] = &CProcessMsg::WeaponFit;
    mpHandlers[NETP_WEAPONLVUP] = &CProcessMsg::WeaponLvup;
    mpHandlers[NETP_REVIVAL] = &CProcessMsg::Revival;
}

CProcessMsg::~CProcessMsg()
{
    // Closing deletes the log files by name: not those of a store put in this one's place.
    if (mbStoreReady) StoreStillOpened();
    CSqlliteDBase::DisConnect();
}

void CProcessMsg::OpenStore()
{
    CStoreFile::SOpened opened;
    std::string error;
    mbStoreReady = CStoreFile::Open(mstrStorePath, opened, error);
    mstrStoreError = mbStoreReady ? std::string() : error;
    mstrStoreNotice = opened.mstrNotice;
    mstrSetAside = opened.mstrSetAside;
    mnStoreCode = opened.mnCode;
    if (mbStoreReady) mStoreIdentity = CStoreFile::Identify(mstrStorePath);
}

bool CProcessMsg::StoreStillOpened()
{
    bool dbSame = true, walSame = true;
    const std::string change = CStoreFile::Changed(mstrStorePath, mStoreIdentity, dbSame, walSame);
    if (change.empty()) return true;
    // Fold what was answered into the store file that was opened and empty the log that
    // was opened, so it is never read into the file now at the path. Both go through the
    // connection's own descriptors: nothing is written into a file it did not open.
    std::string error;
    CSqlliteTable* t = CSqlliteDBase::OpenTable("PRAGMA wal_checkpoint(TRUNCATE)", error);
    const std::string kept = t->IsOk() ? std::string() : "; " + error;
    t->Close();
    CSqlliteDBase::KeepFilesOnClose();
    mbStoreReady = false;
    mstrStoreError = change + kept + "; requests are refused and nothing more is saved until the game starts again";
    Fail(mstrStoreError);
    return false;
}

CTable* CProcessMsg::GetTable(E_CSV_TABLE id)
{
    if (mpTables[id]) return mpTables[id];
    return mTableSource ? mTableSource(id) : nullptr;
}

// --- The frame every handler runs in ------------------------------------------------

bool CProcessMsg::Dispatch(int type, const char* request)
{
    if (type < 0 || type >= NETP_COUNT) return false;
    const Handler handler = mpHandlers[type];
    if (!handler) return false;
    (this->*handler)(request);
    return true;
}

bool CProcessMsg::Fail(const std::string& what)
{
    std::fprintf(stderr, "quorel: server: %s\n", what.c_str());
    return false;
}

void CProcessMsg::Run(int type, const char* request, Body body)
{
    Json::Value parsed;
    Json::Value reply(Json::objectValue);
    bool post = true;
    const int saved[4] = {mnUserID, mnGem, mnMoney, mnSceneID};
    const bool wasLoggedIn = mbLoggedIn;

    mnLastRefusal = E_REFUSAL_NONE;
    mstrLastRefusal.clear();
    mbCeiling = false;
    CSqlliteDBase::ClearCode();
    std::string error; // what the store said when it failed
    bool ok = ParseObject(request, parsed);
    if (ok && type == NETP_SAVEBILL) {
        // A credit that asked for no reply gets none, refused or not.
        SRequest in{parsed};
        const bool answer = in.Bool("b_ret_val");
        if (in.mbOk) post = answer;
    }
    // Why the store cannot be used was said once, when it was opened.
    if (ok && !mbStoreReady) {
        ok = false;
    } else if (ok && !StoreStillOpened()) {
        ok = false;
    }
    if (ok && type != NETP_LOGIN && !mbLoggedIn) ok = false;
    if (ok) {
        if (!CSqlliteDBase::Begin(error)) {
            ok = Fail(error);
        } else {
            ok = (this->*body)(parsed, reply, post, error);
            if (ok) {
                if (!CSqlliteDBase::Commit(error)) ok = Fail(error);
            } else {
                CSqlliteDBase::Rollback();
            }
        }
    }
    if (!ok) {
        NoteRefusal(error);
        mnUserID = saved[0];
        mnGem = saved[1];
        mnMoney = saved[2];
        mnSceneID = saved[3];
        mbLoggedIn = wasLoggedIn;
        reply = Json::Value(Json::objectValue);
        reply["b_result"] = false;
    }
    if (post) Post(type, reply);
}

void CProcessMsg::NoteRefusal(const std::string& storeError)
{
    const int code = mbStoreReady ? CSqlliteDBase::LastCode() : mnStoreCode;
    if (code == SQLITE_FULL) {
        mnLastRefusal = E_REFUSAL_DISK_FULL;
    } else if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_IOERR) {
        // A folder made read-only under an open store fails its writes as I/O errors.
        mnLastRefusal = E_REFUSAL_READ_ONLY;
    } else if (code != 0) {
        mnLastRefusal = E_REFUSAL_STORE;
    } else {
        mnLastRefusal = mbCeiling ? E_REFUSAL_CEILING : E_REFUSAL_REQUEST;
    }
    if (!mbStoreReady) {
        if (mnLastRefusal == E_REFUSAL_CEILING || mnLastRefusal == E_REFUSAL_REQUEST) mnLastRefusal = E_REFUSAL_STORE;
        mstrLastRefusal = mstrStoreError;
    } else if (code != 0) {
        mstrLastRefusal = storeError;
    }
}

void CProcessMsg::Post(int type, const Json::Value& reply)
{
    if (qe::Trace::isOpen()) {
        Json::Value event;
        event["event"] = "reply";
        event["type"] = type;
        event["body"] = reply;
        qe::Trace::write(event);
    }
    auto* message = new CNetMessage(qe::writeJsonCompact(reply));
    if (mReplySink) {
        mReplySink(type, message);
    } else {
        message->release();
    }
}

bool CProcessMsg::StoreBalance(bool gem, std::string& error)
{
    bool ok = gem ? CSqlliteDBase::ExecSql("update qr_user set gem=? where user_id=?", {mnGem, mnUserID}, error)
                  : CSqlliteDBase::ExecSql("update qr_user set money=? where user_id=?", {mnMoney, mnUserID}, error);
    return ok || Fail(error);
}

void CProcessMsg::Login(const char* request) { Run(NETP_LOGIN, request, &CProcessMsg::DoLogin); }
void CProcessMsg::SaveGInfo(const char* request) { Run(NETP_SAVEGINFO, request, &CProcessMsg::DoSaveGInfo); }
void CProcessMsg::SaveBill(const char* request) { Run(NETP_SAVEBILL, request, &CProcessMsg::DoSaveBill); }
void CProcessMsg::WeaponUnlock(const char* request) { Run(NETP_WEAPONUNLOCK, request, &CProcessMsg::DoWeaponUnlock); }
void CProcessMsg::BuyBullet(const char* request) { Run(NETP_BUYBULLET, request, &CProcessMsg::DoBuyBullet); }
void CProcessMsg::WeaponFit(const char* request) { Run(NETP_WEAPONFIT, request, &CProcessMsg::DoWeaponFit); }
void CProcessMsg::WeaponLvup(const char* request) { Run(NETP_WEAPONLVUP, request, &CProcessMsg::DoWeaponLvup); }
void CProcessMsg::Revival(const char* request) { Run(NETP_REVIVAL, request, &CProcessMsg::DoRevival); }

// --- Account handlers ---------------------------------------------------------------

bool CProcessMsg::DoLogin(const Json::Value& request, Json::Value& reply, bool&, std::string& error)
{
    // A player is found or made only by an id the game could have drawn.
    const Json::Value& id = request["n_ss_id"];
    if (!id.isInt() || id.asInt() < kMinSsid || id.asInt() > kMaxSsid) return false;
    const int ssid = id.asInt();

    const char* const kFindUser = "select * from qr_user where ssid=?";
    auto found = std::make_unique<STableRef>(CSqlliteDBase::OpenTable(kFindUser, {ssid}, error));
    if (!(*found)->IsOk()) return Fail(error);
    if (!found->HasRow()) {
        SRow player{GetTable(CSV_PLAYER_PROPERTY), "data/player_property.csv", error};
        SRow scenes{GetTable(CSV_SCENES_BIG), "data/scenes_big.csv", error};
        if (!player.Seek(1) || !scenes.Seek(1)) {
            return Fail(error.empty() ? "data/player_property.csv and data/scenes_big.csv need a first row" : error);
        }
        const int csvId = player.Int("ID");
        const int hpMax = player.Int("hp_max");
        const int money = player.Int("default_money");
        const std::string defaultEquip = player.Text("default_equip");
        const std::string defaultItem = player.Text("default_item");
        const int firstScene = scenes.Int("ID");
        if (!player.Ok()) return Fail(error);
        if (!CSqlliteDBase::ExecSql("insert into qr_user (ssid,csv_id,hp_max,money,scene_id) values (?,?,?,?,?)",
                                    {ssid, csvId, hpMax, money, firstScene}, error)) {
            return Fail(error);
        }
        found = std::make_unique<STableRef>(CSqlliteDBase::OpenTable(kFindUser, {ssid}, error));
        if (!found->HasRow()) return Fail("the new player's row cannot be read back: " + error);
        const int userId = found->Int("user_id");

        SRow equip{GetTable(CSV_EQUIP), "data/equip.csv", error};
        std::vector<std::string> ids = SplitIds(defaultEquip);
        for (size_t k = 0; k < ids.size(); ++k) {
            const int equipId = TextInt(ids[k]);
            if (!equip.Find("ID", equipId)) {
                return Fail(error.empty() ? "data/equip.csv has no weapon " + ids[k] + " (a default weapon)" : error);
            }
            const long long bullets =
                static_cast<long long>(equip.Int("default_cart_num")) * equip.Int("cartridge_bullets");
            if (!equip.Ok()) return Fail(error);
            if (!CSqlliteDBase::ExecSql(kInsertEquip, {userId, equipId, 1, static_cast<long long>(k), 1, bullets},
                                        error)) {
                return Fail(error);
            }
        }
        SRow item{GetTable(CSV_ITEM), "data/item.csv", error};
        for (const std::string& piece : SplitIds(defaultItem)) {
            const int itemId = TextInt(piece);
            if (!item.Find("ID", itemId)) {
                return Fail(error.empty() ? "data/item.csv has no item " + piece + " (a default item)" : error);
            }
            const int num = item.Int("default_num");
            if (!item.Ok()) return Fail(error);
            if (!CSqlliteDBase::ExecSql("insert into qr_item (user_id,csv_id,level,num) values (?,?,?,?)",
                                        {userId, itemId, 1, num}, error)) {
                return Fail(error);
            }
        }
    }

    mnUserID = found->Int("user_id");
    if (!CStoreFile::NoteLogin(mnUserID, error)) return Fail(error);
    mnGem = found->Int("gem");
    mnMoney = found->Int("money");
    mnSceneID = found->Int("scene_id");
    reply["b_result"] = true;
    reply["n_user_id"] = mnUserID;
    reply["n_csv_id"] = found->Int("csv_id");
    reply["n_hp_max"] = found->Int("hp_max");
    reply["n_money"] = mnMoney;
    reply["n_gem"] = mnGem;
    reply["n_scene_id"] = mnSceneID;
    found.reset();

    // Empty lists are written as null.
    const struct {
        const char* mpSelect;
        const char* mpCount;
        const char* mpList;
        void (*mpRow)(Json::Value& element, const STableRef& row);
    } kLists[] = {
        {"select * from qr_equip where user_id=? order by equip_id", "n_equip_num", "v_equip_data", &AddEquipRow},
        {"select * from qr_item where user_id=? order by item_id", "n_item_num", "v_item_data", &AddItemRow},
        {"select * from qr_star where user_id=? order by scene_id", "n_star_recnum", "v_star_data", &AddStarRow},
    };
    for (const auto& list : kLists)
        if (!AddRows(reply, list.mpSelect, mnUserID, list.mpCount, list.mpList, list.mpRow, error)) return Fail(error);
    mbLoggedIn = true;
    return true;
}

bool CProcessMsg::WithinLimit(int family, int ownedKey, long long count, std::string& error)
{
    int csvId;
    {
        STableRef row(CSqlliteDBase::OpenTable(kOwnedRow[family], {ownedKey, mnUserID}, error));
        if (!row->IsOk()) return Fail(error);
        // A row the player does not own is not changed by the update either.
        if (!row.HasRow()) return true;
        csvId = row.Int("csv_id");
    }
    SRow data{GetTable(kDataTable[family]), GetTableFile(kDataTable[family]), error};
    if (!data.Find("ID", csvId)) return error.empty() ? false : Fail(error);
    const long long limit = CountLimit(data);
    if (!data.Ok()) return Fail(error);
    return count <= limit;
}

bool CProcessMsg::DoSaveGInfo(const Json::Value& request, Json::Value& reply, bool&, std::string& error)
{
    SRequest in{request};
    const int money = in.Int("n_money");
    const int sceneId = in.Int("n_scene_id");
    const int stars = in.Int("n_star_num");
    const int equipNum = in.Int("n_equip_num");
    const int itemNum = in.Int("n_item_num");
    const Json::Value& equips = in.Array("v_equip_data");
    const Json::Value& items = in.Array("v_item_data");
    if (!in.mbOk || money < 0 || stars < 1 || stars > 3) return false;

    for (int i = 0, n = Bounded(equipNum, equips); i < n; ++i) {
        const Json::Value* e;
        if (!Element(equips, i, e)) return false;
        SRequest el{*e};
        const int equipId = el.Int("n_equip_id");
        const int fitted = el.Int("n_fitted");
        const int bullets = el.Int("n_bullet_num");
        if (!el.mbOk || bullets < 0 || fitted < 0 || fitted > 1) return false;
        if (!WithinLimit(0, equipId, bullets, error)) return false;
        if (!CSqlliteDBase::ExecSql("update qr_equip set fitted=?,bullet_num=? where equip_id=? and user_id=?",
                                    {fitted, bullets, equipId, mnUserID}, error)) {
            return Fail(error);
        }
    }
    for (int i = 0, n = Bounded(itemNum, items); i < n; ++i) {
        const Json::Value* e;
        if (!Element(items, i, e)) return false;
        SRequest el{*e};
        const int itemId = el.Int("n_item_id");
        const int num = el.Int("n_num");
        if (!el.mbOk || num < 0) return false;
        if (!WithinLimit(1, itemId, num, error)) return false;
        if (!CSqlliteDBase::ExecSql("update qr_item set num=? where item_id=? and user_id=?", {num, itemId, mnUserID},
                                    error)) {
            return Fail(error);
        }
    }

    SRow scenes{GetTable(CSV_SCENES_BIG), "data/scenes_big.csv", error};
    // Only a level can be won.
    if (!scenes.Find("ID", sceneId)) return error.empty() ? false : Fail(error);

    int oldStars = 0;
    {
        STableRef row(CSqlliteDBase::OpenTable("select * from qr_star where user_id=? and scene_id=?",
                                               {mnUserID, sceneId}, error));
        if (!row->IsOk()) return Fail(error);
        if (!row.HasRow()) {
            if (!CSqlliteDBase::ExecSql("insert into qr_star (user_id,scene_id,star_num) values (?,?,?)",
                                        {mnUserID, sceneId, stars}, error)) {
                return Fail(error);
            }
        } else {
            oldStars = row.Int("star_num");
            if (stars > oldStars &&
                !CSqlliteDBase::ExecSql("update qr_star set star_num=? where user_id=? and scene_id=?",
                                        {stars, mnUserID, sceneId}, error)) {
                return Fail(error);
            }
        }
    }

    long long gotGem = 0;
    if (stars > oldStars) {
        scenes.Find("ID", sceneId);
        std::vector<std::string> prizes = SplitIds(scenes.Text("prize_gem"));
        if (!scenes.Ok()) return Fail(error);
        // A list shorter than the stars pays nothing for the missing entries.
        for (int j = oldStars; j < stars && j < static_cast<int>(prizes.size()); ++j) gotGem += TextInt(prizes[j]);
    }
    const long long gem = mnGem + gotGem;

    long long furthest = mnSceneID;
    if (sceneId == mnSceneID) {
        scenes.Find("ID", sceneId);
        scenes.mpTable->Next();
        furthest = scenes.OnRow() ? scenes.Int("ID") : static_cast<long long>(sceneId) + 1;
        if (!scenes.Ok()) return Fail(error);
    }
    const long long newMoney = static_cast<long long>(mnMoney) + money;
    if (!FitsInt(gem) || !FitsInt(newMoney) || furthest > INT_MAX) {
        mbCeiling = true;
        mstrLastRefusal = !FitsInt(newMoney) ? "the coins would pass 2147483647"
                          : !FitsInt(gem)    ? "the gems would pass 2147483647"
                                             : "no level follows";
        return false;
    }
    mnGem = static_cast<int>(gem);
    mnSceneID = static_cast<int>(furthest);
    mnMoney = static_cast<int>(newMoney);
    if (!CSqlliteDBase::ExecSql("update qr_user set money=?,gem=?,scene_id=? where user_id=?",
                                {mnMoney, mnGem, mnSceneID, mnUserID}, error)) {
        return Fail(error);
    }
    reply["b_result"] = true;
    reply["n_money"] = mnMoney;
    reply["n_scene_id"] = mnSceneID;
    reply["n_gem"] = mnGem;
    reply["n_get_gem"] = static_cast<int>(gotGem);
    reply["n_old_scene_id"] = request["n_scene_id"];
    reply["n_star_num"] = request["n_star_num"];
    return true;
}

bool CProcessMsg::DoSaveBill(const Json::Value& request, Json::Value& reply, bool& post, std::string& error)
{
    SRequest in{request};
    const bool gem = in.Bool("b_gem");
    const int amount = in.Int("n_money");
    const bool answer = in.Bool("b_ret_val");
    const bool gift = in.Bool("b_gift");
    const int weaponId = gift ? in.Int("n_weapon_id") : 0;
    if (!in.mbOk) return false;
    // Asked for no reply: not even a refusal, which would wait in the mailbox and be
    // taken for the answer to a later request of this type.
    post = answer;
    if (amount < 0) return false;

    const long long balance = static_cast<long long>(gem ? mnGem : mnMoney) + amount;
    if (!FitsInt(balance)) return false;
    (gem ? mnGem : mnMoney) = static_cast<int>(balance);
    if (!StoreBalance(gem, error)) return false;
    if (!answer) return true;

    reply["b_result"] = true;
    reply["b_gem"] = gem;
    reply["n_money"] = static_cast<int>(balance);
    reply["b_gift"] = gift;
    if (!gift) return true;

    bool owned;
    int level = 0;
    {
        STableRef row(CSqlliteDBase::OpenTable(kEquipOfKind, {mnUserID, weaponId}, error));
        if (!row->IsOk()) return Fail(error);
        owned = row.HasRow();
        if (owned) level = row.Int("level");
    }
    // The shop gives one weapon, and only with a coin pack it sells.
    if (gem || weaponId != CShopOffers::kGiftWeapon) return false;
    if (!LoadCoinPacks()) return false;
    if (std::find(mvCoinPacks.begin(), mvCoinPacks.end(), amount) == mvCoinPacks.end()) return false;
    SRow equip{GetTable(CSV_EQUIP), "data/equip.csv", error};
    // A gift of a weapon the game does not know would deliver nothing.
    if (!equip.Find("ID", weaponId)) return error.empty() ? false : Fail(error);
    const int maxLv = equip.Int("max_lv");
    const long long bullets = static_cast<long long>(equip.Int("default_cart_num")) * equip.Int("cartridge_bullets");
    const bool onSale = InShop(equip);
    if (!equip.Ok()) return Fail(error);
    // Only what the hub offers can be given; a monster's attack in a slot is no gift.
    if (!onSale) return false;

    if (!owned) {
        int maxSlot;
        {
            STableRef row(CSqlliteDBase::OpenTable("select Max(slotNo) as MaxslotNo from qr_equip where user_id=?",
                                                   {mnUserID}, error));
            if (!row->IsOk()) return Fail(error);
            // No weapon at all reads as "no slot taken".
            CField* f = row.HasRow() ? row->FieldByName("MaxslotNo") : nullptr;
            maxSlot = f && f->mpData ? f->AsInt() : -1;
        }
        int slot;
        int fitted = 0;
        if (maxSlot <= 3) {
            slot = maxSlot + 1;
        } else {
            slot = maxSlot;
            {
                STableRef row(CSqlliteDBase::OpenTable("select * from qr_equip where user_id=? and slotNo=?",
                                                       {mnUserID, slot}, error));
                if (!row->IsOk()) return Fail(error);
                if (row.HasRow()) fitted = row.Int("fitted");
            }
            if (!CSqlliteDBase::ExecSql("update qr_equip set slotNo=-1, fitted=0 where user_id=? and slotNo=?",
                                        {mnUserID, slot}, error)) {
                return Fail(error);
            }
        }
        if (!CSqlliteDBase::ExecSql(kInsertEquip, {mnUserID, weaponId, maxLv, slot, fitted, bullets}, error)) {
            return Fail(error);
        }
    } else if (level < maxLv) {
        if (!CSqlliteDBase::ExecSql("update qr_equip set level=? where user_id=? and csv_id=?",
                                    {maxLv, mnUserID, weaponId}, error)) {
            return Fail(error);
        }
    }
    STableRef row(CSqlliteDBase::OpenTable(kEquipOfKind, {mnUserID, weaponId}, error));
    if (!row.HasRow()) return Fail("the granted weapon cannot be read back: " + error);
    AddEquipRow(reply, row);
    return true;
}

void CProcessMsg::SetCoinPacks(const std::vector<int>& amounts)
{
    mvCoinPacks = amounts;
    mbCoinPacksKnown = true;
}

bool CProcessMsg::LoadCoinPacks()
{
    if (mbCoinPacksKnown) return true;
    std::vector<SShopOffer> offers;
    std::string error;
    if (!CShopOffers::Load(offers, error)) return Fail("no gift without the shop's offers: " + error);
    mvCoinPacks.clear();
    for (const SShopOffer& offer : offers)
        if (!offer.mbGem) mvCoinPacks.push_back(offer.mnAmount);
    mbCoinPacksKnown = true;
    return true;
}

bool CProcessMsg::DoRevival(const Json::Value&, Json::Value& reply, bool&, std::string& error)
{
    if (mnGem < kRevivalPrice) {
        ChargeOutcome(reply, false, true, kRevivalPrice - mnGem);
        return true;
    }
    mnGem -= kRevivalPrice;
    if (!StoreBalance(true, error)) return false;
    ChargeOutcome(reply, true, true, mnGem);
    return true;
}

// --- Weapon handlers ----------------------------------------------------------------

bool CProcessMsg::DoWeaponUnlock(const Json::Value& request, Json::Value& reply, bool&, std::string& error)
{
    SRequest in{request};
    const int recno = in.Int("n_recno");
    if (!in.mbOk) return false;
    SRow equip{GetTable(CSV_EQUIP), "data/equip.csv", error};
    if (!equip.Seek(recno)) return error.empty() ? false : Fail(error);
    const int id = equip.Int("ID");
    const bool onSale = InShop(equip);
    const bool gem = equip.Int("cost_type") != 0;
    const int price = mnSceneID < equip.Int("unlock_scene") ? equip.Int("more_cost") : equip.Int("base_cost");
    const long long bullets = static_cast<long long>(equip.Int("default_cart_num")) * equip.Int("cartridge_bullets");
    if (!equip.Ok()) return Fail(error);
    if (!onSale) return false;

    {
        // Buying a weapon twice would charge again for a duplicate.
        STableRef row(CSqlliteDBase::OpenTable(kEquipOfKind, {mnUserID, id}, error));
        if (!row->IsOk()) return Fail(error);
        if (row.HasRow()) return false;
    }
    int& balance = gem ? mnGem : mnMoney;
    if (balance < price) {
        ChargeOutcome(reply, false, gem, price - balance);
        return true;
    }
    balance -= price;
    if (!StoreBalance(gem, error)) return false;
    if (!CSqlliteDBase::ExecSql(kInsertEquip, {mnUserID, id, 1, -1, 0, bullets}, error)) return Fail(error);

    STableRef rows(
        CSqlliteDBase::OpenTable("select * from qr_equip where user_id=? order by equip_id", {mnUserID}, error));
    if (!rows.HasRow()) return Fail("the new weapon cannot be read back: " + error);
    rows->mnCurRow = rows->mnRowCount;
    ChargeOutcome(reply, true, gem, balance);
    AddEquipRow(reply, rows);
    return true;
}

bool CProcessMsg::DoBuyBullet(const Json::Value& request, Json::Value& reply, bool&, std::string& error)
{
    SRequest in{request};
    const int type = in.Int("n_weapon_type");
    const int ownedKey = in.Int("n_item_id");
    const int recno = in.Int("n_recno");
    const int count = in.Int("n_get_num");
    if (!in.mbOk || count < 1) return false;
    const int family = type <= 2 ? 0 : 1;

    SRow data{GetTable(kDataTable[family]), GetTableFile(kDataTable[family]), error};
    if (!data.Seek(recno)) return error.empty() ? false : Fail(error);
    const int id = data.Int("ID");
    long long price = static_cast<long long>(count) * data.Int("cartridge_cost");
    const long long amount = family == 0 ? static_cast<long long>(count) * data.Int("cartridge_bullets") : count;
    const long long limit = CountLimit(data);
    if (!data.Ok()) return Fail(error);
    if (count > 1) price = Discounted(price);

    {
        // The row must be the player's, and of the kind whose price is charged.
        STableRef row(CSqlliteDBase::OpenTable(kOwnedRowOfKind[family], {ownedKey, id, mnUserID}, error));
        if (!row->IsOk()) return Fail(error);
        if (!row.HasRow()) return false;
        const long long after = row.Int(kCountColumn[family]) + amount;
        // The hub never sells past the row's limit.
        if (!FitsInt(after) || after > limit) return false;
    }
    if (!FitsInt(price)) return false;
    if (mnMoney < price) {
        ChargeOutcome(reply, false, false, static_cast<int>(price - mnMoney));
        return true;
    }
    mnMoney -= static_cast<int>(price);
    if (!StoreBalance(false, error)) return false;
    if (!CSqlliteDBase::ExecSql(kAddCount[family], {amount, ownedKey, mnUserID}, error)) return Fail(error);

    STableRef row(CSqlliteDBase::OpenTable(kOwnedRow[family], {ownedKey, mnUserID}, error));
    if (!row.HasRow()) return Fail("the bought row cannot be read back: " + error);
    row->mnCurRow = row->mnRowCount;
    ChargeOutcome(reply, true, false, mnMoney);
    reply["n_weapon_type"] = type;
    reply["n_csv_id"] = row.Int("csv_id");
    reply["n_bullet_num"] = row.Int(kCountColumn[family]);
    return true;
}

bool CProcessMsg::DoWeaponFit(const Json::Value& request, Json::Value& reply, bool&, std::string& error)
{
    SRequest in{request};
    const int fitType = in.Int("n_fit_type");
    const int oldKey = fitType > 0 ? in.Int("n_old_item_id") : 0;
    const int oldCsv = in.Int("n_old_csvid");
    const int newKey = in.Int("n_new_item_id");
    const int newCsv = in.Int("n_new_csvid");
    const int slot = in.Int("n_new_slot_no");
    const int fitted = in.Int("n_new_fitted");
    if (!in.mbOk) return false;
    if (newKey >= 0 && (slot < -1 || slot > 4 || fitted < 0 || fitted > 1)) return false;
    // Only a weapon in a slot can be fitted.
    if (newKey >= 0 && slot < 0 && fitted != 0) return false;

    auto owns = [&](int key, int csv, bool& yes) {
        STableRef row(CSqlliteDBase::OpenTable(kOwnedRowOfKind[0], {key, csv, mnUserID}, error));
        yes = row.HasRow();
        return row->IsOk();
    };
    const char* const kFit = "update qr_equip set slotNo=?, fitted=? where equip_id=? and csv_id=? and user_id=?";
    bool yes = false;
    if (fitType > 0) {
        if (!owns(oldKey, oldCsv, yes)) return Fail(error);
        if (!yes) return false;
        if (!CSqlliteDBase::ExecSql(kFit, {-1, 0, oldKey, oldCsv, mnUserID}, error)) return Fail(error);
    }
    if (newKey >= 0) {
        if (!owns(newKey, newCsv, yes)) return Fail(error);
        if (!yes) return false;
        if (slot >= 0) {
            // Blades stand in slot 0 only; slots 1 to 4 hold the others.
            SRow equip{GetTable(CSV_EQUIP), "data/equip.csv", error};
            if (!equip.Find("ID", newCsv)) return error.empty() ? false : Fail(error);
            const bool blade = equip.Int("group") == kBladeGroup;
            if (!equip.Ok()) return Fail(error);
            if (blade && slot != 0) return false;
        }
        if (!CSqlliteDBase::ExecSql(kFit, {slot, fitted, newKey, newCsv, mnUserID}, error)) return Fail(error);
        if (slot >= 0) {
            // One weapon a slot: the hub frees a taken slot in the same request.
            STableRef taken(CSqlliteDBase::OpenTable("select equip_id from qr_equip where user_id=? and slotNo=?",
                                                     {mnUserID, slot}, error));
            if (!taken->IsOk()) return Fail(error);
            if (taken->mnRowCount > 1) return false;
        }
    }
    reply["b_result"] = true;
    reply["n_fit_type"] = fitType;
    reply["n_old_csvid"] = oldCsv;
    reply["n_new_csvid"] = newCsv;
    reply["n_new_slot_no"] = slot;
    reply["n_new_fitted"] = fitted;
    return true;
}

bool CProcessMsg::DoWeaponLvup(const Json::Value& request, Json::Value& reply, bool&, std::string& error)
{
    SRequest in{request};
    const int type = in.Int("n_weapon_type");
    const int toMax = in.Int("n_lvup_type");
    const int level = in.Int("n_level");
    const int csvId = in.Int("n_csvid");
    const int ownedKey = in.Int("n_item_id");
    if (!in.mbOk) return false;
    const int family = type <= 2 ? 0 : 1;

    {
        // The player's own row, at the level the request starts from: a stale level
        // would charge for a level already paid for, or set the weapon back.
        STableRef row(CSqlliteDBase::OpenTable(kOwnedRowOfKind[family], {ownedKey, csvId, mnUserID}, error));
        if (!row->IsOk()) return Fail(error);
        if (!row.HasRow() || row.Int("level") != level) return false;
    }

    SRow data{GetTable(kDataTable[family]), GetTableFile(kDataTable[family]), error};
    if (!data.Find("ID", csvId)) return error.empty() ? false : Fail(error);
    const bool gem = family == 1 || data.Int("cost_type") != 0;
    const int maxLv = data.Int("max_lv");
    if (!data.Ok()) return Fail(error);

    const char* keyColumn = kKeyColumn[family];
    SRow lvup{GetTable(kLvupTable[family]), GetTableFile(kLvupTable[family]), error};
    const bool haveRow = lvup.Find(keyColumn, "lv", csvId, level);
    if (!error.empty()) return Fail(error);

    long long price = 0;
    int newLevel = level;
    if (toMax != 0) {
        for (; haveRow && lvup.OnRow() && lvup.Int(keyColumn) == csvId; lvup.mpTable->Next()) {
            price += lvup.Int("upgrade_cost");
        }
        if (!lvup.Ok()) return Fail(error);
        price = Discounted(price);
        newLevel = maxLv;
    } else if (level < maxLv) {
        // Without the row for this level the price is unknown.
        if (!haveRow) return false;
        price = lvup.Int("upgrade_cost");
        if (!lvup.Ok()) return Fail(error);
        newLevel = level + 1;
    }
    if (!FitsInt(price)) return false;
    int& balance = gem ? mnGem : mnMoney;
    if (balance < price) {
        ChargeOutcome(reply, false, gem, static_cast<int>(price - balance));
        return true;
    }
    balance -= static_cast<int>(price);
    if (!StoreBalance(gem, error)) return false;
    if (!CSqlliteDBase::ExecSql(kSetLevel[family], {newLevel, ownedKey, csvId, mnUserID}, error)) {
        return Fail(error);
    }
    ChargeOutcome(reply, true, gem, balance);
    reply["n_weapon_type"] = type;
    reply["n_csv_id"] = csvId;
    reply["n_level"] = newLevel;
    return true;
}
