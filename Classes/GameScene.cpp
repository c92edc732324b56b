/*
 * Assembles a level's scene in a fixed order (level, overlay, HUD, then a guide layer if tutorial
 * steps remain) and publishes the layers through g_pGameinfo, where other code finds them. The
 * destructor withdraws the overlay and guide pointers again.
 */
#include "GameScene.h"

#include "GameInfo.h"
#include "GameLayer.h"
#include "UIGameLayer.h"
#include "UIInteractiveScene.h"
#include "engine/scene/Layer.h"

CGameScene* CGameScene::create() { return qe::makeAutoreleased<CGameScene>(); }

CGameScene::~CGameScene()
{
    if (!g_pGameinfo) return;
    // init() of a newer scene may already have replaced these pointers, so each is cleared only
    // while it still names this scene's own layer.
    if (mpOverLayer && g_pGameinfo->mpOverLayer == mpOverLayer) g_pGameinfo->mpOverLayer = nullptr;
    if (mpGuideLayer && g_pGameinfo->mpGuideLayer == mpGuideLayer) g_pGameinfo->mpGuideLayer = nullptr;
}

bool CGameScene::init()
{
    if (!qe::Scene::init()) return false;
    CGameLayer* level = CGameLayer::create();
    if (!level) return false;
    addChild(level);
    qe::Layer* over = qe::Layer::create();
    addChild(over);
    mpOverLayer = over;
    if (g_pGameinfo) {
        g_pGameinfo->mpGameLayer = level;
        g_pGameinfo->mpOverLayer = over;
        // Drops a guide layer left by an earlier scene; it is set again below only if steps
        // remain.
        g_pGameinfo->mpGuideLayer = nullptr;
    }
    CUIGameLayer::Attach(this);
    if (g_pGameinfo && !g_pGameinfo->mSsidInfo.mmGuides.empty()) {
        qe::Layer* guide = qe::Layer::create();
        // Above the HUD (z 2): the masks darken it and take its touches.
        addChild(guide, 10);
        mpGuideLayer = guide;
        g_pGameinfo->mpGuideLayer = guide;
    }
    return true;
}

void CGameScene::DetachHud(bool destroy) { CUIGameLayer::Detach(destroy); }

qe::Node* CGameScene::HudNode()
{
    if (!g_pGameinfo) return nullptr;
    if (g_pGameinfo->mpUIGameLayer) return g_pGameinfo->mpUIGameLayer;
    return g_pGameinfo->mpOverLayer;
}

qe::Scene* CGameScene::HubScene() { return CUIInteractiveScene::create(); }
