#pragma once

#include <map>
#include <string>
#include <vector>

#include "Table.h"
#include "engine/base/Ref.h"

namespace Json {
class Value;
}

namespace qe {
class Node;
}
class CNetMessage;
class CGameLayer;
class CUIGameLayer;
class CActionPlayer;

// One tutorial step not yet done.
struct SGuideInfo {
    std::string mstrNextId;     // event announced when the step is completed; empty ends a chain
    int mnRow = 0;              // row number in the guide table
    int mnMinScene = 0;         // shown only once the progress scene id reaches this
    qe::Node* mpNode = nullptr; // the widget the step points at, once a screen enters it
};

// The player id and the tutorial progress.
struct SSsidInfo {
    int mnSsid = 0;
    std::map<int, SGuideInfo> mmGuides;           // by guide-table row
    std::multimap<std::string, int> mmGuideIds;   // "ID" text -> row
    std::multimap<std::string, int> mmGuideFlags; // "com_flag" text -> row
};

// One owned weapon or item.
struct SItemInfo {
    int mnRecId = 0;
    int mnCsvId = 0;
    int mnRecNo = 0;
    int mnGroup = 0;
    int mnLevel = 1;
    int mnMaxLevel = 1;
    int mnSlotNo = -1;
    bool mbFitted = false;
    bool mbReloading = false;
    int mnCount = 1;
    std::string mstrIcon;
};

// The player's account as the game sees it.
struct SUserInfo {
    int mnUserId = 0;
    int mnCsvId = 0;
    int mnHpMax = 0;
    int mnMoney = 0;
    int mnGem = 0;
    int mnSceneId = 0;
    CActionPlayer* mpHero = nullptr;
    std::map<int, SItemInfo> mmEquips;
    std::map<int, SItemInfo> mmItems;
    std::map<int, int> mmStars;
};

// One section of the selected level.
struct SSceneSInfo {
    std::string mstrCcbi;     // "ress/scene/" + scenes_ccbi + ".ccbi"
    std::string mstrTmx;      // "ress/scene/" + scenes_tmx + ".tmx"
    std::string mstrTimeline; // map_timeline as written
    std::string mstrMusic;    // "ress/sound/" + back_sound + ".mp3"
};

// The game-wide state: one object for the life of the process, reached as g_pGameinfo.
// The sounds of the hero, the level objects and the buttons.
constexpr const char* SOUND_HURT = "ress/sound/shoushang.mp3";
constexpr const char* SOUND_DEATH = "ress/sound/siwang.mp3";
constexpr const char* SOUND_JUMP = "ress/sound/tiao.mp3";
constexpr const char* SOUND_RELOAD = "ress/sound/huandan.mp3";
constexpr const char* SOUND_PICKUP = "ress/sound/jianqi.mp3";
constexpr const char* SOUND_PORTAL = "ress/sound/chuansong.mp3";
constexpr const char* SOUND_BUTTON = "ress/sound/anniu.mp3";

class CGameInfo {
public:
    CGameInfo();
    virtual ~CGameInfo();
    CGameInfo(const CGameInfo&) = delete;
    CGameInfo& operator=(const CGameInfo&) = delete;

    CTable* mpTables[CSV_TABLE_COUNT] = {};
    std::map<int, CNetMessage*> mmMessages;
    std::map<std::string, std::string> mmLanguage;
    std::string mstrMusicFile;
    bool mbMusicOn = false;
    bool mbSoundOn = false;
    SSsidInfo mSsidInfo;
    SUserInfo mUserInfo;

    // --- level selection and its running counters ---
    int mnSceneId = 1;   // 1: no level selected, else a scenes_big ID
    int mnSceneType = 1; // 0: every death counts, 1: boss level
    float mfTimeLeft = 0.f;
    float mfTimeLimit = 0.f;
    int mnKillTarget = 0;
    int mnKillCount = 0;
    int mnHeroDeaths = 0;
    int mnGatherCoins = 0;
    // Seconds used by the run's earlier lives: a revival restarts the clock.
    float mfTimeSpent = 0.f;
    std::vector<SSceneSInfo> mvSceneInfo;
    // --- end of the level selection ---

    CGameLayer* mpGameLayer = nullptr;
    CUIGameLayer* mpUIGameLayer = nullptr;
    qe::Node* mpOverLayer = nullptr;
    qe::Node* mpGuideLayer = nullptr;
    // Tutorial steps done in this run of the game; triggers count their rest from a change.
    int mnGuideStepsDone = 0;
    // The game is played with keys: the last control the player used was a key (the desktop
    // starts so); a tutorial caption then names the key as well.
    bool mbKeysInUse = true;
    const char* mpUnlimited = nullptr;

    // Seconds of a run: the earlier lives' and the clock's so far (never below 0).
    static float TimeUsed(float timeLimit, float timeLeft, float earlier);

    // Loads the switches, the player id (drawn on the first start) and the tutorial
    // progress from the settings; returns the player id.
    int Getssid();
    void SetMusicOn(bool on);
    void SetSoundOn(bool on);
    void PlayMusic(const char* file);
    void PlaySound(const char* file);

    // The language text for a key, or the key itself when the table lacks it. The text
    // stays valid for the life of the process.
    static const char* GetChinese(const char* key);
    // printf into 512 bytes: longer results are cut to their first 511 characters.
    static std::string FormatStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Splits at a one-character separator; an empty text leaves `out` untouched.
    static void SplitString(const std::string& text, const char* separator, std::vector<std::string>& out);

    // The cached game table, opened on first request and kept for the process.
    CTable* GetTable(E_CSV_TABLE table);

    // The reply mailbox (one reply per request type).
    void PushMessage(int type, CNetMessage* reply);
    CNetMessage* PopMessage(int type, qe::Ref* target, qe::ScheduleFn callback);
    // What every receiver does first: the text of the reply of `type` for the receiver that
    // polls it; while none has come the wait overlay shows `waitCode` and false is returned
    // (the polling goes on). Read the text with CReplyReader.
    bool TakeReply(int type, qe::Ref* target, qe::ScheduleFn callback, const char* waitCode, std::string& text);

    // Writes the remaining tutorial steps to "guide_list" and flushes the settings.
    void SaveGuideInfo();
    // Screens enter their widgets under names; steps that point at `name` take `node`.
    void SetGuideFlag(const char* name, qe::Node* node);
    // Screens announce events; the first step listed under `event` shows if it may.
    void ShowGuide(const char* event);
    // A desktop key pressed the control a shown step points at: the step is done, as a
    // touch on its hole would make it.
    void CompleteGuideOn(const qe::Node* widget);
    // The deepest node of the chain node -> child tagged `tag` -> its child tagged `tag` ...;
    // null when `node` has no child with `tag`.
    static qe::Node* GetNeedNode(qe::Node* node, int tag);
    // Lets go of the widget a completed step pointed at.
    void ForgetGuideNode(int row);

    // Takes over an accepted Login reply: balances, progress, owned weapons and items with
    // their table properties, stars, and builds the hero. A reply with a value of the wrong
    // type or out of range is refused: false, and the account stays as it was.
    bool InitHeroInfo(const Json::Value& reply);
    // Why the last InitHeroInfo built no hero (its files), empty when it built one.
    std::string mstrHeroError;
    // Copies the properties of the row the table stands on into an owned weapon or item.
    void ApplayProperty(SItemInfo* record, CTable* table, bool isWeapon);
    // Selects a level with its sections and counters; 1 (or anything below 100) selects none.
    // A level id without a row in data/scenes_big.csv or without sections changes nothing,
    // is logged, and gives false: the caller stays on its screen.
    bool InitSceneInfo(int levelId);
    // Shows the first fitted weapon outside slot 0 as the HUD's current weapon.
    void ReserveUserEquip();
    // A weapon record changed outside a level (fitted, upgraded, granted): when it is fitted
    // the hero builds its skill again, so the next level plays with what the hub shows.
    void RefitHeroWeapon(SItemInfo* weapon);
    // Writes the time left into the HUD's clock.
    void UpdateShowTime();

private:
    void RecordGuideStep(CTable* guide, int row);

    // The entered widgets, held so a step whose screen has gone is seen as not on screen
    // instead of pointing at a freed node.
    std::map<int, qe::RefPtr<qe::Ref>> mmGuideNodes;
    bool mbLanguageLoaded = false;
    // Keys asked for that the language table lacks, kept so the returned text lives on.
    std::map<std::string, std::string> mmMissingTexts;
};

extern CGameInfo* g_pGameinfo;
