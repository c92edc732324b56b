#pragma once

#include "engine/scene/Scene.h"

// The scene of one level section: the level layer, an overlay layer for dialogs, the HUD
// and, while tutorial steps remain, a guide layer.
class CGameScene : public qe::Scene {
public:
    static CGameScene* create();
    ~CGameScene() override;
    bool init() override;
    const char* getTraceName() const override { return "CGameScene"; }

    // Takes the HUD off its scene: kept for the next section, or discarded.
    static void DetachHud(bool destroy);
    // Where the level's dialogs go.
    static qe::Node* HudNode();
    // The scene a return home leads to.
    static qe::Scene* HubScene();

private:
    // Children of the scene: the game-wide pointers to them go with it.
    qe::Node* mpOverLayer = nullptr;
    qe::Node* mpGuideLayer = nullptr;
};
