#include "GameInfo.h"

#include "engine/ui/ControlButton.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <json/value.h>

#include "CSVTable.h"
#include "GameLayer.h"
#include "GuidMask.h"
#include "HeroNew.h"
#include "KeyMap.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "ReplyReader.h"
#include "StoreFile.h"
#include "UIGameLayer.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/UserDefault.h"
#include "engine/audio/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scheduler.h"
#include "engine/ui/LabelBMFont.h"

// Exists before the engine reports the launch.
CGameInfo* g_pGameinfo = new CGameInfo();

namespace {

// Reads the table's current row. The pointer lasts only until the next FieldByName on the same
// table, so it must be copied before another column is read; a null field gives an empty string.
const char* Text(CTable* table, const char* column)
{
    CField* field = table->FieldByName(column);
    return field ? field->AsString() : "";
}

// A decimal row number of the guide table, or 0 when the text is anything else.
int GuideRowOf(const std::string& text, int rowCount)
{
    // The first character must be a digit because strtol would also accept blanks and a sign. With
    // 20 rows, "7" gives 7, while "+7", "7a", "0" and "21" give 0.
    if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > rowCount) return 0;
    return static_cast<int>(value);
}

} // namespace

CGameInfo::CGameInfo()
{
    // Every button the player presses clicks.
    qe::Control::setPressHook([](qe::Control*) {
        if (g_pGameinfo) g_pGameinfo->PlaySound(SOUND_BUTTON);
    });
}

CGameInfo::~CGameInfo()
{
    for (CTable*& table : mpTables) {
        if (table) table->Close();
        table = nullptr;
    }
    for (auto& entry : mmMessages)
        if (entry.second) entry.second->release();
    mmMessages.clear();
}

// Opens a table on first use and keeps it for later calls. Callers share the object and its
// cursor, so loops over the same table must not be nested. An index out of range gives null.
CTable* CGameInfo::GetTable(E_CSV_TABLE table)
{
    if (table < 0 || table >= CSV_TABLE_COUNT) return nullptr;
    if (!mpTables[table]) {
        CCSVTable* csv = new CCSVTable();
        csv->Open(GetTableFile(table));
        mpTables[table] = csv;
    }
    return mpTables[table];
}

// The step itself lives in mmGuides under its row; the event id and com_flag only lead to that
// row. Lookups therefore check mmGuides as well and ignore an index entry whose step is gone. The
// table's cursor stays on this row.
void CGameInfo::RecordGuideStep(CTable* guide, int row)
{
    guide->mnCurRow = row;
    SGuideInfo info;
    info.mstrNextId = Text(guide, "next_id");
    info.mnRow = row;
    CField* minScene = guide->FieldByName("min_taskid");
    info.mnMinScene = minScene ? minScene->AsInt() : 0;
    mSsidInfo.mmGuides.emplace(row, info);
    mSsidInfo.mmGuideIds.emplace(Text(guide, "ID"), row);
    mSsidInfo.mmGuideFlags.emplace(Text(guide, "com_flag"), row);
}

int CGameInfo::Getssid()
{
    mpUnlimited = GetChinese("wuxian");
    qe::UserDefault& settings = qe::UserDefault::instance();

    // The id is the way back to the player's progress in the store: a value no flush ever
    // wrote is kept aside with its file, then the last good copy is tried, then the store.
    auto validId = [&settings] {
        const int id = settings.getIntegerForKey("ssid", 0);
        return id >= 1 && id <= 999999 ? id : 0;
    };
    bool newId = false;
    mSsidInfo.mnSsid = validId();
    for (int tries = 0; mSsidInfo.mnSsid == 0 && settings.hasKey("ssid") && tries < 2; ++tries) {
        if (!settings.setAside("holds \"ssid\" that is no player id (1 to 999999)")) break;
        mSsidInfo.mnSsid = validId();
    }
    if (mSsidInfo.mnSsid == 0) {
        mSsidInfo.mnSsid = CStoreFile::MostRecentPlayer(CNetClient::StorePath());
        if (mSsidInfo.mnSsid != 0) {
            qe::log("settings: no player id; continuing with the player who logged in last (%d)", mSsidInfo.mnSsid);
            newId = true;
        }
    }
    if (mSsidInfo.mnSsid == 0) {
        mSsidInfo.mnSsid = qe::Random::next() % 999999 + 1;
        newId = true;
    }
    mbMusicOn = settings.getBoolForKey("music_on", true);
    mbSoundOn = settings.getBoolForKey("sound_on", true);
    bool guideBegin = settings.getBoolForKey("guide_begin", false);

    CTable* guide = GetTable(CSV_GUIDE);
    if (guideBegin) {
        std::vector<std::string> rows;
        SplitString(settings.getStringForKey("guide_list", ""), "^", rows);
        for (const std::string& piece : rows) {
            // An entry that names no row of the table would otherwise become row 0, the header.
            int row = GuideRowOf(piece, guide->mnRowCount);
            // A row listed twice would leave a second by-id entry behind once its step is
            // done, and that stale entry would hide later steps of the same event.
            if (row > 0 && !mSsidInfo.mmGuides.count(row)) RecordGuideStep(guide, row);
        }
    } else {
        for (int row = 1; row <= guide->mnRowCount; ++row) RecordGuideStep(guide, row);
    }

    // The keys and pad the player chose, once the file is known to be the player's (a
    // damaged one is aside by now): a mistake in them is said, and its default plays.
    CKeyMap::Load();

    if (guideBegin && !newId) return mSsidInfo.mnSsid;

    settings.setIntegerForKey("ssid", mSsidInfo.mnSsid);
    settings.setBoolForKey("guide_begin", true);
    SaveGuideInfo();
    return mSsidInfo.mnSsid;
}

void CGameInfo::SaveGuideInfo()
{
    std::string list;
    for (const auto& entry : mSsidInfo.mmGuides) {
        if (!list.empty()) list += '^';
        list += std::to_string(entry.first);
    }
    qe::UserDefault& settings = qe::UserDefault::instance();
    settings.setStringForKey("guide_list", list);
    std::string error; // flush logs the reason; the setting stays in memory either way
    settings.flush(error);
}

// Ties a widget to the open steps whose com_flag is this name; a null node unties it. Several rows
// can share a name, hence the range. mmGuideNodes follows the same assignment by row.
void CGameInfo::SetGuideFlag(const char* name, qe::Node* node)
{
    if (!name) return;
    auto range = mSsidInfo.mmGuideFlags.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        auto step = mSsidInfo.mmGuides.find(it->second);
        if (step == mSsidInfo.mmGuides.end()) continue;
        step->second.mpNode = node;
        if (node)
            mmGuideNodes[it->second] = node;
        else
            mmGuideNodes.erase(it->second);
    }
}

void CGameInfo::ForgetGuideNode(int row) { mmGuideNodes.erase(row); }

// Goes down one level at a time through children with this tag and returns the deepest. If child A
// and its own child B both carry the tag, B is returned; with no such child the result is null,
// not the starting node.
qe::Node* CGameInfo::GetNeedNode(qe::Node* node, int tag)
{
    if (!node) return nullptr;
    qe::Node* found = nullptr;
    // Bounded by the depth of the tree; a node is never its own descendant.
    for (qe::Node* child = node->getChildByTag(tag); child; child = child->getChildByTag(tag)) found = child;
    return found;
}

void CGameInfo::ShowGuide(const char* event)
{
    if (!event || !mpGuideLayer) return;
    auto id = mSsidInfo.mmGuideIds.find(event);
    if (id == mSsidInfo.mmGuideIds.end()) return;
    auto step = mSsidInfo.mmGuides.find(id->second);
    if (step == mSsidInfo.mmGuides.end()) return;
    const SGuideInfo& info = step->second;
    if (mUserInfo.mnSceneId < info.mnMinScene || !info.mpNode) return;
    // A widget whose screen has gone (or not yet come) is not on screen to point at.
    if (!info.mpNode->isRunning()) return;
    // One step at a time: a second announcement (a trigger touched twice, an event while a
    // step is up) would stack a mask over one whose step it then completes.
    for (qe::Node* child : mpGuideLayer->getChildren())
        if (dynamic_cast<CGuidMask*>(child)) return;
    CGuidMask* mask = CGuidMask::create(info.mnRow, event);
    if (!mask) return;
    // Only a level that is still running gets paused, and the mask notes that the pause is its
    // own; a level paused earlier is left as it was.
    if (mpGameLayer && !mpGameLayer->mbPaused) {
        mpGameLayer->PauseGame(false);
        mask->mbPausedLevel = true;
    }
    mpGuideLayer->addChild(mask, 380);
    mask->TraceShown();
}

void CGameInfo::CompleteGuideOn(const qe::Node* widget)
{
    if (!widget || !mpGuideLayer) return;
    for (qe::Node* child : mpGuideLayer->getChildren()) {
        auto* mask = dynamic_cast<CGuidMask*>(child);
        if (!mask) continue;
        auto step = mSsidInfo.mmGuides.find(mask->mnRow);
        if (step != mSsidInfo.mmGuides.end() && step->second.mpNode == widget) mask->CompleteStep();
        // ShowGuide lets only one mask stand, so the search ends at the first. Returning here also
        // means the child list is not walked further after CompleteStep.
        return;
    }
}

void CGameInfo::SetMusicOn(bool on)
{
    if (on == mbMusicOn) return;
    mbMusicOn = on;
    qe::UserDefault& settings = qe::UserDefault::instance();
    settings.setBoolForKey("music_on", on);
    std::string error; // flush logs the reason; the setting stays in memory either way
    settings.flush(error);

    qe::Audio& audio = qe::Audio::getInstance();
    if (!on) {
        audio.pauseBackgroundMusic();
        return;
    }
    // Paused music comes back where it was, whoever paused it (this switch, the level's
    // pause); stopped music, or music other than the current file, starts the current file.
    if (audio.isBackgroundMusicPaused() && audio.getBackgroundMusicFile() == mstrMusicFile)
        audio.resumeBackgroundMusic();
    else if (!audio.isBackgroundMusicPlaying() && !mstrMusicFile.empty())
        audio.playBackgroundMusic(mstrMusicFile, true);
}

void CGameInfo::SetSoundOn(bool on)
{
    if (on == mbSoundOn) return;
    mbSoundOn = on;
    qe::UserDefault& settings = qe::UserDefault::instance();
    settings.setBoolForKey("sound_on", on);
    std::string error; // flush logs the reason; the setting stays in memory either way
    settings.flush(error);
    if (!on) qe::Audio::getInstance().stopAllEffects();
}

void CGameInfo::PlayMusic(const char* file)
{
    // Remembered even while music is off, so that SetMusicOn can start this file later.
    mstrMusicFile = file ? file : "";
    if (mbMusicOn) qe::Audio::getInstance().playBackgroundMusic(mstrMusicFile, true);
}

void CGameInfo::PlaySound(const char* file)
{
    if (mbSoundOn && file) qe::Audio::getInstance().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

// Looks up a text and falls back to the key itself. The returned pointer belongs to an entry of
// one of the two maps, so the caller does not free it.
const char* CGameInfo::GetChinese(const char* key)
{
    if (!key) return "";
    CGameInfo* self = g_pGameinfo;
    if (!self) return key;
    if (self->mmLanguage.empty() && !self->mbLanguageLoaded) {
        // Set before loading, so a table that yields no texts is not opened again on the next
        // lookup.
        self->mbLanguageLoaded = true;
        CCSVTable* table = new CCSVTable();
        table->Open("data/language.csv");
        for (table->mnCurRow = 1; table->mnCurRow <= table->mnRowCount; table->Next()) {
            // Copied out first, because reading the next column ends the life of this cell's text.
            std::string id = Text(table, "ID");
            self->mmLanguage.emplace(std::move(id), Text(table, "string"));
        }
        table->Close();
    }
    auto it = self->mmLanguage.find(key);
    if (it != self->mmLanguage.end()) return it->second.c_str();
    // The caller's key may not outlive it; hand out a copy that does.
    auto missing = self->mmMissingTexts.emplace(key, key).first;
    return missing->second.c_str();
}

// The result holds at most 511 characters; longer text is cut, and a formatting error gives an
// empty string.
std::string CGameInfo::FormatStr(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buffer);
}

// Splits at the first character of separator. "a^^b" gives "a", "" and "b", and a separator at the
// end gives a last empty piece. Empty text returns before out is cleared, so its contents stay; a
// null or empty separator gives the whole text as one piece.
void CGameInfo::SplitString(const std::string& text, const char* separator, std::vector<std::string>& out)
{
    if (text.empty()) return;
    out.clear();
    char sep = separator ? separator[0] : '\0';
    size_t start = 0;
    for (;;) {
        size_t at = sep ? text.find(sep, start) : std::string::npos;
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// ---- the account and the level selection ----

bool CGameInfo::InitHeroInfo(const Json::Value& reply)
{
    // Everything is read first: a reply that does not fit leaves the account as it was.
    CReplyReader r(reply);
    SUserInfo user;
    user.mnUserId = r.Int("n_user_id", 0);
    user.mnCsvId = r.Int("n_csv_id", 0);
    user.mnHpMax = r.Int("n_hp_max", 0);
    user.mnMoney = r.Int("n_money", 0);
    user.mnGem = r.Int("n_gem", 0);
    user.mnSceneId = r.Int("n_scene_id", 0);

    const int equipNum = r.Int("n_equip_num", 0);
    for (int i = 0; i < equipNum && r.Fits(); ++i) {
        CReplyReader e = r.At("v_equip_data", i);
        SItemInfo record;
        record.mnRecId = e.Int("n_equip_id", 0);
        record.mnCsvId = e.Int("n_csv_id", 0);
        record.mnLevel = e.Int("n_level", 1);
        record.mnSlotNo = e.Int("n_slot_no", -1, 4);
        record.mbFitted = e.Bool("b_fitted");
        record.mnCount = e.Int("n_bullet_num", 0);
        user.mmEquips.emplace(record.mnCsvId, record);
    }
    const int itemNum = r.Int("n_item_num", 0);
    for (int i = 0; i < itemNum && r.Fits(); ++i) {
        CReplyReader e = r.At("v_item_data", i);
        SItemInfo record;
        record.mnRecId = e.Int("n_item_id", 0);
        record.mnCsvId = e.Int("n_csv_id", 0);
        record.mnLevel = e.Int("n_level", 1);
        record.mnCount = e.Int("n_num", 0);
        user.mmItems.emplace(record.mnCsvId, record);
    }
    const int starNum = r.Int("n_star_recnum", 0);
    for (int i = 0; i < starNum && r.Fits(); ++i) {
        CReplyReader e = r.At("v_star_data", i);
        const int scene = e.Int("n_scene_id", 0);
        user.mmStars.emplace(scene, e.Int("n_star_num", 0, 3));
    }
    if (!r.Fits()) return false;

    // A second login builds a new hero; the old one goes (out of its level first).
    if (CActionPlayer* old = mUserInfo.mpHero) {
        mUserInfo.mpHero = nullptr;
        if (old->mpLayer) old->Detach();
        old->release();
    }
    mUserInfo = std::move(user);
    mstrHeroError.clear();
    if (CHeroNew* hero = CHeroNew::create(mUserInfo.mnCsvId, mstrHeroError)) {
        hero->mfHpMax = hero->mfHp = static_cast<float>(mUserInfo.mnHpMax);
        mUserInfo.mpHero = hero;
    }
    if (CTable* equip = GetTable(CSV_EQUIP)) {
        for (equip->mnCurRow = 1; equip->mnCurRow <= equip->mnRowCount; equip->Next()) {
            auto it = mUserInfo.mmEquips.find(equip->FieldByName("ID")->AsInt());
            if (it == mUserInfo.mmEquips.end()) continue;
            ApplayProperty(&it->second, equip, true);
            if (it->second.mbFitted && mUserInfo.mpHero) mUserInfo.mpHero->InitSkill(&it->second, 0.f, false);
        }
    }
    if (CTable* item = GetTable(CSV_ITEM)) {
        for (item->mnCurRow = 1; item->mnCurRow <= item->mnRowCount; item->Next()) {
            auto it = mUserInfo.mmItems.find(item->FieldByName("ID")->AsInt());
            if (it == mUserInfo.mmItems.end()) continue;
            ApplayProperty(&it->second, item, false);
            if (mUserInfo.mpHero) mUserInfo.mpHero->InitItem(&it->second);
        }
    }
    return true;
}

// Completes a record from the row the table's cursor is on, which the caller must have set. An
// icon cell of "gun1" becomes "ress/ui/icon/gun1.png".
void CGameInfo::ApplayProperty(SItemInfo* record, CTable* table, bool isWeapon)
{
    record->mnRecNo = table->mnCurRow;
    record->mnMaxLevel = table->FieldByName("max_lv")->AsInt();
    record->mstrIcon = std::string("ress/ui/icon/") + table->FieldByName("icon")->AsString() + ".png";
    if (isWeapon) record->mnGroup = table->FieldByName("group")->AsInt();
}

bool CGameInfo::InitSceneInfo(int levelId)
{
    if (levelId <= 99) {
        mpGuideLayer = nullptr;
        mnSceneId = levelId;
        return true;
    }
    CTable* big = GetTable(CSV_SCENES_BIG);
    CTable* small = GetTable(CSV_SCENES_SMALL);
    // A level the tables cannot play changes nothing: the caller stays where it is.
    if (!big || !small) return false;
    big->Location("ID", levelId);
    if (big->IsEnd()) {
        qe::log("level %d: no row in data/scenes_big.csv", levelId);
        return false;
    }
    small->Location("ID", levelId);
    if (small->IsEnd()) {
        qe::log("level %d: no section in data/scenes_small.csv", levelId);
        return false;
    }
    mpGuideLayer = nullptr;
    mnSceneId = levelId;
    mnSceneType = big->FieldByName("type")->AsInt();
    mfTimeLimit = mfTimeLeft = big->FieldByName("time")->AsFloat();
    mnKillTarget = big->FieldByName("number")->AsInt();
    mnHeroDeaths = 0;
    mfTimeSpent = 0.f;

    mvSceneInfo.clear();
    while (!small->IsEnd() && small->FieldByName("ID")->AsInt() == levelId) {
        SSceneSInfo section;
        section.mstrCcbi = std::string("ress/scene/") + small->FieldByName("scenes_ccbi")->AsString() + ".ccbi";
        section.mstrTmx = std::string("ress/scene/") + small->FieldByName("scenes_tmx")->AsString() + ".tmx";
        section.mstrTimeline = small->FieldByName("map_timeline")->AsString();
        section.mstrMusic = std::string("ress/sound/") + small->FieldByName("back_sound")->AsString() + ".mp3";
        mvSceneInfo.push_back(section);
        small->Next();
    }
    mnKillCount = 0;
    mnGatherCoins = 0;
    return true;
}

// ---- the reply mailbox: PushMessage and PopMessage are defined below by the local server ----

void CGameInfo::PushMessage(int type, CNetMessage* reply)
{
    // The mailbox takes over the caller's reference: a stored reply is released by whoever pops
    // it, a refused one right here.
    if (!reply) return;
    // One reply per type waits; a second one is dropped and the first stays.
    if (!mmMessages.emplace(type, reply).second) reply->release();
}

// Meant to be called repeatedly. Without a reply it shows the waiting display and returns false,
// and the callback stays scheduled to try again. With one it closes the display and copies the
// text before releasing the message that holds it.
bool CGameInfo::TakeReply(int type, qe::Ref* target, qe::ScheduleFn callback, const char* waitCode, std::string& text)
{
    CNetMessage* message = PopMessage(type, target, callback);
    if (!message) {
        NetwordLoading::show(waitCode);
        return false;
    }
    NetwordLoading::close();
    text = message->mstrData;
    message->release();
    return true;
}

// Passes the waiting reply and its reference to the caller, who must release it. The callback is
// unscheduled only when a reply was found, so an empty mailbox leaves the polling running.
CNetMessage* CGameInfo::PopMessage(int type, qe::Ref* target, qe::ScheduleFn callback)
{
    auto it = mmMessages.find(type);
    if (it == mmMessages.end()) return nullptr;
    CNetMessage* reply = it->second;
    mmMessages.erase(it);
    if (target && callback) qe::Director::getInstance()->getScheduler()->unschedule(callback, target);
    return reply;
}

void CGameInfo::ReserveUserEquip()
{
    if (!mpUIGameLayer) return;
    for (auto& [csvId, record] : mUserInfo.mmEquips) {
        // Records in slot 0 are passed over, and the first other fitted one in map order is taken;
        // with none, the current weapon display stays.
        if (record.mbFitted && record.mnSlotNo != 0) {
            mpUIGameLayer->UpdateCurrWeapon(&record, false);
            return;
        }
    }
}

float CGameInfo::TimeUsed(float timeLimit, float timeLeft, float earlier)
{
    // A clock that ran past its end used the whole limit, not more.
    const float used = timeLimit - (timeLeft > 0.f ? timeLeft : 0.f);
    return earlier + (used > 0.f ? used : 0.f);
}

void CGameInfo::RefitHeroWeapon(SItemInfo* weapon)
{
    if (!weapon || !weapon->mbFitted || !mUserInfo.mpHero) return;
    mUserInfo.mpHero->InitSkill(weapon, 0.f, false);
}

void CGameInfo::UpdateShowTime()
{
    if (!mpUIGameLayer || !mpUIGameLayer->mpTimeLabel) return;
    // Whole seconds; a clock that ran past its end shows zero, not negative numbers.
    const float left = mfTimeLeft > 0.f ? mfTimeLeft : 0.f;
    // Converting a float too large for int is undefined, hence the cap. 3725.9 seconds become 3725
    // and show as 01`02`05.
    const int s = left < 2147483647.f ? static_cast<int>(left) : 2147483647;
    mpUIGameLayer->mpTimeLabel->setString(FormatStr("%02d`%02d`%02d", s / 3600, (s / 60) % 60, s % 60));
}
