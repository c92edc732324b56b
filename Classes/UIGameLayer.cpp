#include "UIGameLayer.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "KeyboardPad.h"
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
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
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

void AddSearchPathOnce(const std::string& dir)
{
    auto& files = qe::FileUtils::instance();
    for (const std::string& p : files.searchPaths())
        if (p == dir) return;
    files.addSearchPath(dir);
}

} // namespace

CUIGameLayer* CUIGameLayer::create()
{
    auto* layer = new CUIGameLayer();
    if (!layer->init()) {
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
    if (g_pGameinfo && g_pGameinfo->mpUIGameLayer == this) g_pGameinfo->mpUIGameLayer = nullptr;
}

bool CUIGameLayer::init()
{
    if (!qe::Layer::init()) return false;
    if (!InitLayout()) return false;
    InitStatusBox();
    if (!InitWeaponSwitcher()) return false;
    mpKeyboard = new CKeyboardPad();
    mpKeys = qe::EventListenerKeyboard::create();
    mpKeys->onKeyPressed = [this](const std::string& key, qe::Event*) { OnKey(key, true); };
    mpKeys->onKeyReleased = [this](const std::string& key, qe::Event*) { OnKey(key, false); };
    qe::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(mpKeys, this);
    return true;
}

bool CUIGameLayer::InitLayout()
{
    const float h = g_Winsize.height;
    AddSearchPathOnce("ress/ui");
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile(std::string("ress/ui/") + kLayout);
    // The reader has logged the file and the fault; a HUD without its layout is refused.
    if (!root) return false;
    mpAnimMgr = reader->getAnimationManager();
    if (mpAnimMgr) mpAnimMgr->retain();
    root->setPosition(0.f, h);
    addChild(root);
    mpPauseBtn = dynamic_cast<qe::ControlButton*>(root->getChildByTag(113));
    if (mpPauseBtn)
        mpPauseBtn->addTargetWithActionForControlEvents(this, qe::controlFn(&CUIGameLayer::OnPauseGame),
                                                        qe::ControlEvent::TouchDown);

    AddSearchPathOnce("ress/ui/icon");
    if (qe::Sprite* front = qe::Sprite::create("ress/ui/icon/xutiao_qian.png")) {
        mpBloodBar = qe::ProgressTimer::create(front);
        mpBloodBar->setType(qe::ProgressTimer::Type::Bar);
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
    if (mpBloodText) mpBloodText->setLocalZOrder(1);
    return true;
}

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

void CUIGameLayer::UpdateKills()
{
    if (!mpKillLabel || !g_pGameinfo) return;
    mpKillLabel->setString(CGameInfo::FormatStr("%d/%d", g_pGameinfo->mnKillCount, g_pGameinfo->mnKillTarget));
}

void CUIGameLayer::Attach(qe::Scene* scene)
{
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    if (!hud) {
        hud = create();
        if (!hud) return;
        g_pGameinfo->mpUIGameLayer = hud;
    } else if (hud->mbKept) {
        // The reference of Detach(false) goes once the scene holds the HUD.
        hud->mbKept = false;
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
    // Keys held over a scene change are let go: the next section starts at rest.
    if (hud->mpKeyboard) hud->mpKeyboard->Reset();
    if (destroy) {
        g_pGameinfo->mpUIGameLayer = nullptr;
        const bool kept = hud->mbKept;
        hud->mbKept = false;
        hud->removeFromParentAndCleanup(true); // may be the last reference
        if (kept) hud->release();
        return;
    }
    if (!hud->mbKept) {
        hud->mbKept = true;
        hud->retain();
    }
    // Without cleanup: the key listener stays with the HUD for the next scene.
    hud->removeFromParentAndCleanup(false);
}

bool CUIGameLayer::InitWeaponSwitcher()
{
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUISelectGun", CUISelectGunLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile("ress/ui/huanwuqi");
    if (!root) return false; // the reader has logged the file and the fault
    auto* switcher = dynamic_cast<CUISelectGun*>(root);
    if (!switcher) {
        qe::log("ress/ui/huanwuqi.ccbi: the root is not of class CUISelectGun");
        return false;
    }
    switcher->SetAnimationManager(reader->getAnimationManager());
    if (!switcher->mstrError.empty()) {
        qe::log("ress/ui/huanwuqi.ccbi: %s", switcher->mstrError.c_str());
        return false;
    }
    // The panel starts closed.
    switcher->mpAnimationManager->runTimeline("xiaoshi");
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

bool CUIGameLayer::OnWeaponKey(const std::string& key, bool down)
{
    if (!mpSelectGun) return false;
    if (key == "Q") {
        if (down) mpSelectGun->OnOpenWeapon(nullptr, qe::ControlEvent::TouchDown);
        return true;
    }
    if (!mpSelectGun->mbOpen || key.size() != 1 || key[0] < '1' || key[0] > '4') return false;
    if (down)
        if (qe::ControlButton* button = mpSelectGun->PanelButton(key[0] - '1'))
            mpSelectGun->OnSelectWeapon(button, qe::ControlEvent::TouchDown);
    return true;
}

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
    CNoTouchLayer* veil = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 80});
    veil->setCascadeOpacityEnabled(false);
    veil->addChild(dialog);
    host->addChild(veil, 5);
}

CUIConfigDlg* CUIGameLayer::OpenConfigDlg() const
{
    qe::Node* host = g_pGameinfo ? g_pGameinfo->mpOverLayer : nullptr;
    if (!host) return nullptr;
    for (qe::Node* veil : host->getChildren())
        for (qe::Node* child : veil->getChildren())
            if (auto* dialog = dynamic_cast<CUIConfigDlg*>(child)) return dialog;
    return nullptr;
}

void CUIGameLayer::OnKey(const std::string& key, bool down)
{
    if (key == "Escape") {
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
