#include "UIQuorelLogoScene.h"

#include <json/json.h>

#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "LoadRessLayer.h"
#include "NetwordLoading.h"
#include "ReplyReader.h"
#include "UIProblemLayer.h"
#include "UIStartgameScene.h"

qe::Scene* CUIQuorelLogoScene::scene()
{
    qe::Scene* scene = qe::Scene::create();
    CUIQuorelLogoScene* layer = CUIQuorelLogoScene::create();
    if (!scene) return nullptr;
    scene->setSceneName("CUIQuorelLogoScene");
    if (layer) scene->addChild(layer);
    return scene;
}

CUIQuorelLogoScene* CUIQuorelLogoScene::create() { return qe::makeAutoreleased<CUIQuorelLogoScene>(); }

bool CUIQuorelLogoScene::init()
{
    if (!qe::Layer::init()) return false;
    // The settings and the player id are read as the logo appears, so that the switches
    // hold from the first frame and a first start leaves its settings even if the player
    // quits before the login.
    g_pGameinfo->Getssid();
    qe::Sprite* logo = qe::Sprite::create("ress/logo.png");
    if (logo) {
        logo->setPosition(g_Winsizehalf);
        logo->setOpacity(1);
        addChild(logo);
        qe::FadeIn* fadeIn = qe::FadeIn::create(2.f);
        logo->runAction(qe::Sequence::create(fadeIn, fadeIn->reverse(),
                                             qe::CallFunc::create(this, qe::callFn(&CUIQuorelLogoScene::OnNextScene))));
    } else {
        // Without the image the login must still happen on time.
        runAction(qe::Sequence::create(qe::DelayTime::create(4.f),
                                       qe::CallFunc::create(this, qe::callFn(&CUIQuorelLogoScene::OnNextScene))));
    }
    return true;
}

void CUIQuorelLogoScene::OnNextScene()
{
    Json::Value request(Json::objectValue);
    request["n_ss_id"] = g_pGameinfo->mSsidInfo.mnSsid;
    Json::FastWriter writer;
    std::string text = writer.write(request);
    CNetClient::GetMe()->SendMsg(NETP_LOGIN, text.c_str(), this, qe::scheduleFn(&CUIQuorelLogoScene::receiveLoginData));
}

int CUIQuorelLogoScene::msnStartLevel = 0;

void CUIQuorelLogoScene::GoOnAfterLogin(const Json::Value& reply)
{
    if (!g_pGameinfo->InitHeroInfo(reply)) {
        ShowLoginProblem();
        return;
    }
    // A level without its hero could only be lost.
    if (!g_pGameinfo->mUserInfo.mpHero) {
        if (CUIProblemLayer* layer = CUIProblemLayer::create("The hero cannot be built: " + g_pGameinfo->mstrHeroError))
            addChild(layer, 10);
        return;
    }
    if (msnStartLevel > 0 && g_pGameinfo->InitSceneInfo(msnStartLevel)) {
        qe::Director::getInstance()->replaceScene(CLoadRessLayer::scene());
        return;
    }
    int sceneId = g_pGameinfo->mUserInfo.mnSceneId;
    if (sceneId <= 101 && g_pGameinfo->InitSceneInfo(sceneId)) {
        qe::Director::getInstance()->replaceScene(CLoadRessLayer::scene());
    } else {
        g_pGameinfo->InitSceneInfo(1);
        qe::Director::getInstance()->replaceScene(CUIStartgameScene::create());
    }
}

void CUIQuorelLogoScene::ShowStoreNoticeThenGoOn(const Json::Value& reply)
{
    // A damaged save was set aside: say where it is before the logo makes way.
    const std::string& notice = CNetClient::GetMe()->GetServer()->GetStoreNotice();
    qe::Label* label = qe::Label::createWithSystemFont(notice, "Arial", 22.f, qe::Size(g_Winsize.width - 80.f, 0.f),
                                                       qe::TextHAlignment::Center);
    if (label) {
        label->setPosition(qe::Vec2(g_Winsizehalf.x, 80.f));
        addChild(label);
    }
    Json::Value kept = reply;
    scheduleOnce([this, kept](float) { GoOnAfterLogin(kept); }, kStoreNoticeSeconds, "store_notice");
}

void CUIQuorelLogoScene::ShowLoginProblem()
{
    // Without a login nothing can follow: say why on screen and leave a way out.
    const CProcessMsg* server = CNetClient::GetMe()->GetServer();
    const std::string& storeError = server->GetStoreError();
    std::string problem = storeError.empty() ? "The saved game could not be opened: the local server refused the login."
                                             : "The saved game could not be opened: " + storeError;
    // What the store said reaches the screen, not only the log.
    const int refusal = server->GetLastRefusal();
    const char* reason = refusal == CProcessMsg::E_REFUSAL_DISK_FULL   ? "denglu_cipan"
                         : refusal == CProcessMsg::E_REFUSAL_READ_ONLY ? "denglu_zhidu"
                                                                       : nullptr;
    if (reason && storeError.empty())
        problem = std::string("The saved game could not be opened: ") + CGameInfo::GetChinese(reason) + " (" +
                  server->GetLastRefusalText() + ").";
    if (CUIProblemLayer* layer = CUIProblemLayer::create(problem)) addChild(layer, 10);
}

void CUIQuorelLogoScene::receiveLoginData(float)
{
    std::string text;
    if (!g_pGameinfo->TakeReply(NETP_LOGIN, this, qe::scheduleFn(&CUIQuorelLogoScene::receiveLoginData), "101", text))
        return;
    CReplyReader reader(text);
    // A reply that does not parse, is refused or does not fit says so and offers the way out.
    if (!reader.Accepted()) {
        ShowLoginProblem();
        return;
    }
    if (!CNetClient::GetMe()->GetServer()->GetStoreNotice().empty())
        ShowStoreNoticeThenGoOn(reader.Value());
    else
        GoOnAfterLogin(reader.Value());
}
