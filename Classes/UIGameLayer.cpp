/*
 * Builds the level's HUD and turns touches and keys into actions of the hero. create runs Init,
 * which reads the layout, then adds the status box, the control pads, the item pads, the boss bar
 * and the weapon switcher, and refuses the HUD when a required part is missing. Pad presses reach
 * the hero through Steered, which blocks them while the level is paused; OnKey sorts keys between
 * the pause dialog, the switcher and the keyboard pad. One HUD is shared through g_pGameinfo:
 * Attach puts it into a scene, and Detach either keeps it for the next one or ends it.
 */
#include "UIGameLayer.h"

#include <cmath>

#include "ActionPlayer.h"
#include "AppDelegate.h"
#include "FSM_Attack.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "KeyboardPad.h"
#include "KeyMap.h"
#include "Monster.h"
#include "SimpleDPad.h"
#include "Table.h"
#include "UIProblemLayer.h"
#include "NoTouchLayer.h"
#include "UIConfigDlg.h"
#include "UIConfigDlgLoader.h"
#include "UISelectGun.h"
#include "UISelectGunLoader.h"
#include <json/json.h>

#include "engine/audio/Audio.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ProgressTimer.h"

namespace {
const char* const kLayout = "touxiang_zhujiemian";
const char* const kFont = "ress/fonts/scorefont02.fnt";
const char* const kCDImage = "ress/ui/icon/jineng_cd.png";
const char* const kButtonEffect = "ress/effect/skill_button.ccbi";
const char* const kSkillEffect = "ress/effect/jineng_cd.ccbi";

void AddSearchPathOnce(const std::string& dir)
{
    // The file utilities keep each folder once, however it is spelt.
    qe::FileUtils::instance().addSearchPath(dir);
}

} // namespace

// A layer whose Init fails is deleted at once, so the destructor has to cope with a HUD that is
// only partly built. It joins the autorelease pool only after succeeding; the caller has to add it
// to a parent or retain it.
CUIGameLayer* CUIGameLayer::create(std::string& error)
{
    auto* layer = new CUIGameLayer();
    if (!layer->Init(error)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

CUIGameLayer::~CUIGameLayer()
{
    if (mpAnimMgr) mpAnimMgr->release();
    delete mpKeyboard;
    if (!g_pGameinfo) return;
    // Cleared only when it names this HUD: Detach may have cleared it already, or another HUD may
    // be registered.
    if (g_pGameinfo->mpUIGameLayer == this) g_pGameinfo->mpUIGameLayer = nullptr;
    // The tutorial points at the controls; it must not point at them once they are gone.
    const qe::Node* own[] = {mpMovePad, mpJumpPad, mpAttackPad, mpSkillPad, mpItemPad[0], mpItemPad[1], mpItemPad[2]};
    for (auto& [row, step] : g_pGameinfo->mSsidInfo.mmGuides)
        for (const qe::Node* pad : own)
            if (pad && step.mpNode == pad) step.mpNode = nullptr;
}

// Stops at the first required part that fails, with the reason in `error`. The status box, the
// items and the boss bar return nothing, because a picture missing there is tolerated.
bool CUIGameLayer::Init(std::string& error)
{
    if (!qe::Layer::init()) {
        error = "the HUD layer cannot be made";
        return false;
    }
    if (!InitLayout(error)) return false;
    InitStatusBox();
    if (!InitControls(error)) return false;
    InitItems();
    InitBossBar();
    if (!InitWeaponSwitcher(error)) return false;
    mpKeyboard = new CKeyboardPad(this);
    mpKeys = CKeyboardPad::Listen(this);
    return true;
}

bool CUIGameLayer::InitLayout(std::string& error)
{
    const float h = g_Winsize.height;
    AddSearchPathOnce("ress/ui");
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile(std::string("ress/ui/") + kLayout);
    // A HUD without its layout is refused.
    if (!root) {
        error = reader->getLastError();
        if (error.empty()) error = std::string("ress/ui/") + kLayout + ".ccbi cannot be read";
        return false;
    }
    mpAnimMgr = reader->getAnimationManager();
    if (mpAnimMgr) mpAnimMgr->retain();
    // The layout hangs from the top left corner, so positions inside it run downwards with
    // negative y, like the -62 of the health bar.
    root->setPosition(0.f, h);
    addChild(root);
    // The cast gives null both for a missing tag and for a node of another type; the check at the
    // end of the method reports either.
    mpPauseBtn = dynamic_cast<qe::ControlButton*>(root->getChildByTag(113));
    if (mpPauseBtn)
        mpPauseBtn->addTargetWithActionForControlEvents(this, qe::controlFn(&CUIGameLayer::OnPauseGame),
                                                        qe::ControlEvent::TouchDown);

    AddSearchPathOnce("ress/ui/icon");
    if (qe::Sprite* front = qe::Sprite::create("ress/ui/icon/xutiao_qian.png")) {
        mpBloodBar = qe::ProgressTimer::create(front);
        mpBloodBar->setType(qe::ProgressTimer::Type::Bar);
        // The bar is mirrored about its left edge and so reaches leftwards from x 266: a picture
        // 200 wide covers 66 to 266. The midpoint at the picture's right end thus lies at the left
        // on screen.
        mpBloodBar->setMidpoint(qe::Vec2(1.f, 0.f));
        mpBloodBar->setBarChangeRate(qe::Vec2(1.f, 0.f));
        mpBloodBar->setPercentage(100.f);
        mpBloodBar->setAnchorPoint(qe::Vec2(0.f, 0.f));
        mpBloodBar->setScaleX(-1.f);
        mpBloodBar->setPosition(266.f, -62.f);
        root->addChild(mpBloodBar, 0, 806);
    }
    mpBloodText = dynamic_cast<qe::Label*>(root->getChildByTag(332));
    mpMoneyLabel = dynamic_cast<qe::Label*>(root->getChildByTag(111));
    mpBulletLabel = dynamic_cast<qe::Label*>(root->getChildByTag(112));
    // The hero and the pause dialog write these without asking: a layout without one is refused.
    std::string missing;
    auto need = [&missing](bool present, const char* what) {
        if (!present) missing += std::string(missing.empty() ? "" : ", ") + what;
    };
    need(mpPauseBtn, "the pause button (a button with tag 113)");
    need(mpBloodText, "the health text (a label with tag 332)");
    need(mpMoneyLabel, "the coin counter (a label with tag 111)");
    need(mpBulletLabel, "the ammunition counter (a label with tag 112)");
    if (!missing.empty()) {
        error = std::string("ress/ui/") + kLayout + ".ccbi lacks " + missing;
        return false;
    }
    mpBloodText->setLocalZOrder(1);
    return true;
}

// Places a box of 308 by 102 in the top right corner and the clock, the mark and the two labels
// inside it, in the box's own coordinates. A missing picture or font leaves its part out without
// failing the HUD.
void CUIGameLayer::InitStatusBox()
{
    const float w = g_Winsize.width;
    const float h = g_Winsize.height;
    qe::Node* box = qe::Node::create();
    box->setContentSize(qe::Size(308.f, 102.f));
    box->setPosition(w - 308.f, h - 102.f);
    addChild(box);
    if (qe::Sprite* clock = qe::Sprite::create("ress/ui/icon/sysj.png")) {
        clock->setPosition(130.f, 60.f);
        box->addChild(clock);
    }
    const bool boss = g_pGameinfo && g_pGameinfo->mnSceneType == 1;
    if (qe::Sprite* mark = qe::Sprite::create(boss ? "ress/ui/icon/boss.png" : "ress/ui/icon/jsgws.png")) {
        mark->setPosition(130.f, 25.f);
        box->addChild(mark);
    }
    mpTimeLabel = qe::LabelBMFont::create("00`00`00", kFont);
    if (mpTimeLabel) {
        mpTimeLabel->setPosition(240.f, 60.f);
        // The shipped digits are large: eight of them fit the box at three quarters.
        mpTimeLabel->setScale(0.75f);
        box->addChild(mpTimeLabel);
    }
    mpKillLabel = qe::LabelBMFont::create("0/0", kFont);
    if (mpKillLabel) {
        mpKillLabel->setPosition(240.f, 25.f);
        mpKillLabel->setScale(0.75f);
        box->addChild(mpKillLabel);
    }
    UpdateKills();
}

// Creates the four pads from one table. `pad` in a row is the address of the member to fill, so
// the loop can set mpMovePad and its siblings without naming them. Positions that start from `w`
// keep their distance to the right edge whatever the screen width.
bool CUIGameLayer::InitControls(std::string& error)
{
    const float w = g_Winsize.width;
    struct SControl {
        const char* image;
        float radius;
        const char* effect;
        float offset;
        qe::Vec2 pos;
        int tag;
        const char* guideKey;
        CSimpleDPad** pad;
        const char* label; // what the player calls it, for the trace
    };
    const SControl controls[] = {
        {"fangxback.png", 200.f, kButtonEffect, 82.f, {143.f, 94.f}, 1001, "m_btn_move", &mpMovePad, "move"},
        {"tiao.png", 60.f, kButtonEffect, 60.f, {w - 56.f, 228.f}, 1002, "m_btn_jump", &mpJumpPad, "jump"},
        {"anniu_gongji.png", 82.f, kButtonEffect, 82.f, {w - 86.f, 80.f}, 1003, "m_btn_attack", &mpAttackPad, "fire"},
        {"anniu_jineng.png", 50.f, kSkillEffect, 50.f, {w - 186.f, 200.f}, 1004, "m_btn_skill1", &mpSkillPad, "skill"},
    };
    for (const SControl& c : controls) {
        const std::string image = std::string("ress/ui/icon/") + c.image;
        CSimpleDPad* pad = CSimpleDPad::dPadWithFile(image.c_str(), kCDImage, c.radius, 0.f);
        if (!pad) {
            error = "the HUD's control " + std::string(c.guideKey) + " has no picture " + image;
            return false;
        }
        pad->setCDEffect(c.effect, qe::Vec2(c.offset, c.offset));
        pad->setPosition(c.pos);
        pad->setName(c.guideKey);
        pad->SetTraceLabel(c.label);
        addChild(pad, 0, c.tag);
        if (g_pGameinfo) g_pGameinfo->SetGuideFlag(c.guideKey, pad);
        *c.pad = pad;
    }
    // The loop has returned on a pad that failed, so all four pointers are set here. Moving and
    // firing last as long as the pad is held, so these two also react to the release.
    mpMovePad->AttachTouchBegan(this, &CUIGameLayer::DirPadTouchBegin);
    mpMovePad->AttachTouchMoved(this, &CUIGameLayer::DirPadTouchMoved);
    mpMovePad->AttachTouchEnded(this, &CUIGameLayer::DirPadTouchEnded);
    mpJumpPad->AttachTouchBegan(this, &CUIGameLayer::JumpPadTouchBegin);
    mpAttackPad->AttachTouchBegan(this, &CUIGameLayer::AttackPadTouchBegin);
    mpAttackPad->AttachTouchEnded(this, &CUIGameLayer::AttackPadTouchEnded);
    mpSkillPad->AttachTouchBegan(this, &CUIGameLayer::Skill1PadTouchBegin);
    return true;
}

void CUIGameLayer::InitItems()
{
    const float w = g_Winsize.width;
    const float h = g_Winsize.height;
    if (qe::Sprite* scroll = qe::Sprite::create("ress/ui/icon/juanzhou.png")) {
        scroll->setPosition(w - 230.f, 68.f);
        addChild(scroll);
    }
    if (!g_pGameinfo) return;
    CTable* table = g_pGameinfo->GetTable(CSV_ITEM);
    if (!table) return;
    // Two places only; the start-up check refuses a table that marks more items.
    struct SPlace {
        qe::Vec2 pos;
        int tag;
        const char* guideKey;
        void (CUIGameLayer::*handler)(CSimpleDPad*);
    };
    const SPlace places[] = {
        {{50.f, h * 0.5f + 100.f}, 1005, "m_btn_jiaxue", &CUIGameLayer::Item0TouchBegin},
        {{w - 230.f, 68.f}, 1006, "m_btn_dazhao", &CUIGameLayer::Item1TouchBegin},
    };
    // Counts filled places, not items looked at: if the first item cannot be used in a level and
    // the second can, the second gets place 0 and with it Item0TouchBegin.
    size_t next = 0;
    for (auto& [id, item] : g_pGameinfo->mUserInfo.mmItems) {
        if (next >= sizeof places / sizeof places[0]) break;
        // Rows are numbered from 1 to mnRowCount, so 0 and anything beyond the end are skipped
        // before the cursor is moved.
        if (item.mnRecNo < 1 || item.mnRecNo > table->mnRowCount) continue;
        table->mnCurRow = item.mnRecNo;
        CField* usable = table->FieldByName("usein_game");
        if (!usable || usable->AsInt() == 0) continue;
        const SPlace& place = places[next];
        CSimpleDPad* pad = CSimpleDPad::dPadWithFile(item.mstrIcon.c_str(), kCDImage, 60.f, 0.f);
        if (!pad) continue;
        pad->setCDEffect(kSkillEffect, qe::Vec2(58.f, 58.f));
        pad->setPosition(place.pos);
        pad->setName(place.guideKey);
        pad->SetTraceLabel("item", item.mnCsvId);
        pad->AttachTouchBegan(this, place.handler);
        addChild(pad, 0, place.tag);
        g_pGameinfo->SetGuideFlag(place.guideKey, pad);
        const qe::Size& size = pad->getContentSize();
        if (qe::Sprite* dot = qe::Sprite::create("ress/ui/icon/hongdian.png")) {
            dot->setScale(0.9f);
            dot->setPosition(size.width, size.height);
            pad->addChild(dot, 11);
            const qe::Size& dotSize = dot->getContentSize();
            mpItemCount[next] = qe::Label::createWithSystemFont("  ", "Arial", 20.f);
            if (mpItemCount[next]) {
                mpItemCount[next]->setPosition(dotSize.width * 0.5f, dotSize.height * 0.5f);
                dot->addChild(mpItemCount[next]);
            }
        }
        mpItemPad[next] = pad;
        ++next;
    }
}

// Builds the boss's health bar hidden; ShowBoss reveals it. If either picture is missing,
// mpBossBox is not set and ShowBoss has nothing to show.
void CUIGameLayer::InitBossBar()
{
    // Under the top row (the health panel, the weapon button, the clock), across the middle.
    qe::Sprite* back = qe::Sprite::create("ress/ui/icon/boss_bar_di.png");
    qe::Sprite* front = qe::Sprite::create("ress/ui/icon/boss_bar_qian.png");
    if (!back || !front) return;
    const qe::Size size = back->getContentSize();
    back->setPosition(g_Winsize.width * 0.5f, g_Winsize.height - 128.f);
    back->setVisible(false);
    addChild(back, 2);
    mpBossBox = back;
    mpBossBar = qe::ProgressTimer::create(front);
    mpBossBar->setType(qe::ProgressTimer::Type::Bar);
    mpBossBar->setMidpoint(qe::Vec2(0.f, 0.5f));
    mpBossBar->setBarChangeRate(qe::Vec2(1.f, 0.f));
    mpBossBar->setPercentage(100.f);
    mpBossBar->setPosition(size.width * 0.5f, size.height * 0.5f);
    back->addChild(mpBossBar);
    mpBossName = qe::Label::createWithSystemFont("", "Arial Bold", 20.f);
    if (mpBossName) {
        mpBossName->setTextColor(qe::Color4B{255, 210, 58, 255});
        mpBossName->setPosition(size.width * 0.5f, size.height + 12.f);
        back->addChild(mpBossName);
    }
}

// Can be called again and again with the current boss, or null for none; it touches the nodes only
// when something differs. A maximum of 0 hides the bar, which also keeps the division below from
// dividing by zero.
void CUIGameLayer::ShowBoss(const CMonster* boss)
{
    if (!mpBossBox) return;
    const bool shown = boss && boss->mfHpMax > 0.f;
    if (mpBossBox->isVisible() != shown) mpBossBox->setVisible(shown);
    if (!shown) {
        // Forgotten on hiding, so that a later boss gets its name written even if it is allocated
        // at the same address.
        mpShownBoss = nullptr;
        return;
    }
    if (boss != mpShownBoss) {
        mpShownBoss = boss;
        if (mpBossName) mpBossName->setString(boss->mstrName);
    }
    // 30 of 120 health gives 25 percent; health below zero counts as 0.
    const float share = std::fmax(0.f, boss->mfHp) / boss->mfHpMax * 100.f;
    if (mpBossBar->getPercentage() != share) mpBossBar->setPercentage(share);
}

// The common gate of the press handlers: null without a game, without a level, while paused, or
// without a hero. The release handlers do not use it, so that letting go still works in a pause.
CActionPlayer* CUIGameLayer::Steered() const
{
    if (!g_pGameinfo || !g_pGameinfo->mpGameLayer || g_pGameinfo->mpGameLayer->mbPaused) return nullptr;
    return g_pGameinfo->mUserInfo.mpHero;
}

// Only the side of the pad that is touched matters, not the distance. The angle is in degrees, and
// the range from -90 to 90 is the right half: a touch 30 right and 40 above the centre gives about
// 53 and direction 1, one 30 left and 40 above gives about 127 and direction -1. The exact centre
// gives 0, so it counts as right.
void SetMoveRotate(CActionPlayer* hero, CSimpleDPad* pad)
{
    if (!hero || !pad) return;
    const qe::Vec2 d = pad->GetTouchLocation() - pad->getPosition();
    const float a = std::atan2(d.y, d.x) * 57.29578f;
    hero->SetDir(-a >= -90.f && -a <= 90.f ? 1.f : -1.f);
}

void CUIGameLayer::DirPadTouchBegin(CSimpleDPad* pad)
{
    CActionPlayer* hero = Steered();
    if (!hero) return;
    SetMoveRotate(hero, pad);
    CFSM_Move(hero).Attach();
}

// Runs the whole start again on each motion, so a finger sliding over the centre turns the hero,
// and one that went down during a pause takes effect once it moves afterwards.
void CUIGameLayer::DirPadTouchMoved(CSimpleDPad* pad) { DirPadTouchBegin(pad); }

void CUIGameLayer::DirPadTouchEnded(CSimpleDPad*)
{
    // Letting go always stops, also while the level is paused.
    if (CActionPlayer* hero = g_pGameinfo ? g_pGameinfo->mUserInfo.mpHero : nullptr) CFSM_Move(hero).Detach();
}

void CUIGameLayer::JumpPadTouchBegin(CSimpleDPad*)
{
    if (CActionPlayer* hero = Steered()) CFSM_Jump(hero).Attach();
}

void CUIGameLayer::AttackPadTouchBegin(CSimpleDPad*)
{
    if (Steered()) g_pGameinfo->mpGameLayer->mbAttackHeld = true;
}

// Works without asking Steered, so a button let go during a pause does not leave mbAttackHeld
// raised.
void CUIGameLayer::AttackPadTouchEnded(CSimpleDPad*)
{
    CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    if (!level) return;
    level->mbAttackHeld = false;
    if (CActionPlayer* hero = g_pGameinfo->mUserInfo.mpHero) hero->MoveAttackEnd(1);
}

void CUIGameLayer::Skill1PadTouchBegin(CSimpleDPad* pad)
{
    CActionPlayer* hero = Steered();
    if (!hero || !pad || pad->IsCoolingDown()) return;
    // The cool-down starts only when the attack state was accepted; a refused press costs nothing.
    if (CFSM_Attack(hero, 0).Attach()) pad->startCDAction();
}

void CUIGameLayer::Item0TouchBegin(CSimpleDPad*)
{
    if (CActionPlayer* hero = Steered()) hero->ApplayItem(0);
}

void CUIGameLayer::Item1TouchBegin(CSimpleDPad*)
{
    if (CActionPlayer* hero = Steered()) hero->ApplayItem(1);
}

void CUIGameLayer::Item2TouchBegin(CSimpleDPad*)
{
    if (CActionPlayer* hero = Steered()) hero->ApplayItem(2);
}

void CUIGameLayer::UpdateKills()
{
    if (!mpKillLabel || !g_pGameinfo) return;
    mpKillLabel->setString(CGameInfo::FormatStr("%d/%d", g_pGameinfo->mnKillCount, g_pGameinfo->mnKillTarget));
}

// Puts the one HUD into `scene`, creating it on first use. An existing HUD comes either kept by
// Detach(false) with an extra reference, or still held by another parent. g_pGameinfo must exist
// before the call.
void CUIGameLayer::Attach(qe::Scene* scene)
{
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    if (!hud) {
        std::string error;
        hud = create(error);
        if (!hud) {
            // Without its controls the level cannot be played: show why and the way out.
            if (scene)
                if (CUIProblemLayer* problem =
                        CUIProblemLayer::create("The level's controls cannot be shown: " + error))
                    scene->addChild(problem, 10);
            return;
        }
        g_pGameinfo->mpUIGameLayer = hud;
    } else if (hud->mbKept) {
        // The reference of Detach(false) goes once the scene holds the HUD.
        hud->mbKept = false;
        // autorelease and not release: this may be the only reference, and the HUD has to survive
        // until addChild takes its own.
        hud->autorelease();
    } else if (hud->getParent()) {
        hud->removeFromParentAndCleanup(false);
    }
    if (scene) scene->addChild(hud, 2);
}

void CUIGameLayer::Detach(bool destroy)
{
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    if (!hud) return;
    // Keys held over a section change keep holding their pads, as fingers do.
    if (destroy) {
        if (hud->mpKeyboard) hud->mpKeyboard->Reset();
        g_pGameinfo->mpUIGameLayer = nullptr;
        // Read before the removal, since the HUD may be gone afterwards unless that extra
        // reference holds it.
        const bool kept = hud->mbKept;
        hud->mbKept = false;
        hud->removeFromParentAndCleanup(true); // may be the last reference
        if (kept) hud->release();
        return;
    }
    // Takes the extra reference at most once, so that two calls in a row are still balanced by the
    // single one that Attach or a final Detach gives back.
    if (!hud->mbKept) {
        hud->mbKept = true;
        hud->retain();
    }
    // Without cleanup: the key listener stays with the HUD for the next scene.
    hud->removeFromParentAndCleanup(false);
}

bool CUIGameLayer::InitWeaponSwitcher(std::string& error)
{
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUISelectGun", CUISelectGunLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile("ress/ui/huanwuqi");
    if (!root) {
        error = reader->getLastError(); // the reader has logged it too
        if (error.empty()) error = "ress/ui/huanwuqi.ccbi cannot be read";
        return false;
    }
    auto* switcher = dynamic_cast<CUISelectGun*>(root);
    if (!switcher) {
        error = "ress/ui/huanwuqi.ccbi: the root is not of class CUISelectGun";
        qe::log("%s", error.c_str());
        return false;
    }
    switcher->SetAnimationManager(reader->getAnimationManager());
    if (!switcher->mstrError.empty()) {
        error = "ress/ui/huanwuqi.ccbi: " + switcher->mstrError;
        qe::log("%s", error.c_str());
        return false;
    }
    // The panel starts closed: as "xiaoshi" leaves it, without playing it shut.
    switcher->mpAnimationManager->showEndPose("xiaoshi");
    switcher->setPosition(g_Winsize.width * 0.5f, (g_Winsize.height - 640.f) * 0.5f);
    addChild(switcher);
    mpSelectGun = switcher;
    if (SItemInfo* current = switcher->CurrentRecord()) mpCurrWeapon = current;
    return true;
}

void CUIGameLayer::UpdateCurrWeapon(SItemInfo* item, bool noRecord)
{
    if (!item) return;
    // A picked-up gun's record lives only for the call.
    mpCurrWeapon = noRecord ? nullptr : item;
    if (mpSelectGun) mpSelectGun->UpdateCurrWeapon(item, noRecord);
}

// Returns true when the key belongs to the switcher, which keeps OnKey from passing it on to the
// keyboard pad. Releases are claimed too, though only a press acts. The four place keys count only
// while the panel is open; with it closed they go on to the keyboard pad.
bool CUIGameLayer::OnWeaponKey(const std::string& key, bool down)
{
    if (!mpSelectGun) return false;
    if (CKeyMap::Is("switcher", key)) {
        if (down) {
            // A key does not touch the button itself, so the tutorial step that points at it is
            // completed here.
            if (g_pGameinfo) g_pGameinfo->CompleteGuideOn(mpSelectGun->mpCurrBtn);
            mpSelectGun->OnOpenWeapon(nullptr, qe::ControlEvent::TouchDown);
        }
        return true;
    }
    static const char* const kPlaces[] = {"weapon1", "weapon2", "weapon3", "weapon4"};
    int place = -1;
    for (int i = 0; i < 4 && place < 0; ++i)
        if (CKeyMap::Is(kPlaces[i], key)) place = i;
    if (!mpSelectGun->mbOpen || place < 0) return false;
    if (down)
        if (qe::ControlButton* button = mpSelectGun->PanelButton(place)) {
            if (g_pGameinfo) g_pGameinfo->CompleteGuideOn(button);
            mpSelectGun->OnSelectWeapon(button, qe::ControlEvent::TouchDown);
        }
    return true;
}

// The checks that can fail come before the dialog's Init, because Init pauses the level: a return
// after it would leave the game stopped with nothing on screen to resume it.
void CUIGameLayer::OnPauseGame(qe::Ref*, qe::ControlEvent)
{
    CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    // A paused level already shows what paused it (this dialog, the switcher, a guide).
    if (!level || level->mbPaused) return;
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUIConfigDlg", CUIConfigDlgLoader::loader());
    const std::string music = g_pGameinfo->mvSceneInfo.empty() ? "" : g_pGameinfo->mvSceneInfo.front().mstrMusic;
    if (!music.empty()) qe::Audio::getInstance().preloadBackgroundMusic(music);
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile("ress/ui/shezhi1");
    if (!root) return; // the reader has logged the file and the fault
    auto* dialog = dynamic_cast<CUIConfigDlg*>(root);
    if (!dialog) {
        qe::log("ress/ui/shezhi1.ccbi: the root is not of class CUIConfigDlg");
        return;
    }
    qe::Node* host = g_pGameinfo->mpOverLayer;
    if (!host) return;
    if (qe::Trace::isOpen()) {
        Json::Value event(Json::objectValue);
        event["event"] = "dialog";
        event["name"] = "shezhi1";
        qe::Trace::write(event);
    }
    dialog->setAnchorPoint(qe::Vec2(0.5f, 0.5f));
    dialog->setPosition(g_Winsizehalf);
    dialog->Init(music.c_str());
    // The veil swallows touches meant for what lies below. Opacity does not cascade, so its alpha
    // of 80 does not fade the dialog it holds.
    CNoTouchLayer* veil = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 80});
    veil->setCascadeOpacityEnabled(false);
    veil->addChild(dialog);
    host->addChild(veil, 5);
}

// Searches exactly two levels, the children of the over-layer and their children, because
// OnPauseGame puts the dialog on a veil there. The HUD looks it up each time and so holds no
// pointer that could go stale when the dialog closes.
CUIConfigDlg* CUIGameLayer::OpenConfigDlg() const
{
    qe::Node* host = g_pGameinfo ? g_pGameinfo->mpOverLayer : nullptr;
    if (!host) return nullptr;
    for (qe::Node* veil : host->getChildren())
        for (qe::Node* child : veil->getChildren())
            if (auto* dialog = dynamic_cast<CUIConfigDlg*>(child)) return dialog;
    return nullptr;
}

// The order decides who gets a key: pause first, then the switcher, then the keyboard pad. The
// pause key toggles on the press, closing an open dialog or opening one, and its release is
// swallowed. Both calls may pass null, as neither handler looks at its sender.
void CUIGameLayer::OnKey(const std::string& key, bool down)
{
    if (down && g_pGameinfo) g_pGameinfo->mbKeysInUse = true;
    if (CKeyMap::Is("pause", key)) {
        if (!down) return;
        if (CUIConfigDlg* dialog = OpenConfigDlg())
            dialog->OnReGame(nullptr, qe::ControlEvent::TouchUpInside);
        else
            OnPauseGame(nullptr, qe::ControlEvent::TouchDown);
        return;
    }
    if (OnWeaponKey(key, down)) return;
    if (mpKeyboard) mpKeyboard->OnKey(key, down);
}
