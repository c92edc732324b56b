#include "UIGameLayer.h"

#include "GameInfo.h"
#include "engine/scene/Scene.h"
#include "engine/ui/AnimationManager.h"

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
    if (g_pGameinfo && g_pGameinfo->mpUIGameLayer == this) g_pGameinfo->mpUIGameLayer = nullptr;
}

bool CUIGameLayer::init()
{
    return qe::Layer::init();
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
    if (scene) scene->addChild(hud);
}

void CUIGameLayer::Detach(bool destroy)
{
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    if (!hud) return;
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
    hud->removeFromParentAndCleanup(false);
}

void CUIGameLayer::UpdateCurrWeapon(SItemInfo* item, bool)
{
    mpCurrWeapon = item;
}
