#include "GameScene.h"

#include "GameInfo.h"
#include "GameLayer.h"
#include "UIStartgameScene.h"
#include "engine/scene/Layer.h"

CGameScene* CGameScene::create()
{
    return qe::makeAutoreleased<CGameScene>();
}

bool CGameScene::init()
{
    if (!qe::Scene::init()) return false;
    CGameLayer* level = CGameLayer::create();
    if (!level) return false;
    addChild(level);
    qe::Layer* over = qe::Layer::create();
    addChild(over, 1);
    if (g_pGameinfo) {
        g_pGameinfo->mpGameLayer = level;
        g_pGameinfo->mpOverLayer = over;
        g_pGameinfo->mpGuideLayer = nullptr;
    }
    // The HUD joins here once it exists; the overlay stands in for it meanwhile.
    if (g_pGameinfo && !g_pGameinfo->mSsidInfo.mmGuides.empty()) {
        qe::Layer* guide = qe::Layer::create();
        addChild(guide, 3);
        g_pGameinfo->mpGuideLayer = guide;
    }
    return true;
}

void CGameScene::DetachHud(bool) {}

qe::Node* CGameScene::HudNode()
{
    return g_pGameinfo ? g_pGameinfo->mpOverLayer : nullptr;
}

qe::Scene* CGameScene::HubScene()
{
    // The hub comes with its own screen; the title leads there.
    return CUIStartgameScene::create();
}
