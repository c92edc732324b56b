#include "UIQuorelLogoScene.h"

#include <json/json.h>

#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"

qe::Scene* CUIQuorelLogoScene::scene()
{
    qe::Scene* scene = qe::Scene::create();
    CUIQuorelLogoScene* layer = CUIQuorelLogoScene::create();
    if (scene && layer) scene->addChild(layer);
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
    CNetClient::GetMe()->SendMsg(NETP_LOGIN, text.c_str(), this,
                                 qe::scheduleFn(&CUIQuorelLogoScene::receiveLoginData));
}

void CUIQuorelLogoScene::GoOnAfterLogin(const Json::Value& reply)
{
    (void)reply;
}

void CUIQuorelLogoScene::receiveLoginData(float)
{
    CNetMessage* reply = g_pGameinfo->PopMessage(NETP_LOGIN, this,
                                                 qe::scheduleFn(&CUIQuorelLogoScene::receiveLoginData));
    if (!reply) {
        NetwordLoading::show("101");
        return;
    }
    NetwordLoading::close();
    Json::Value root;
    Json::Reader reader;
    bool parsed = reader.parse(reply->mstrData, root);
    reply->release();
    if (!parsed || !root.isObject() || !root["b_result"].asBool()) return;
    GoOnAfterLogin(root);
}
