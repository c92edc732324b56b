#pragma once

#include "engine/scene/Layer.h"

namespace qe {
class Label;
class Scene;
} // namespace qe

// The loading screen: a spinning picture, the percentage and a tip while the level's
// textures load; then the game scene.
class CLoadRessLayer : public qe::Layer {
public:
    static qe::Scene* scene();
    static CLoadRessLayer* create();
    bool init() override;
    const char* getTraceName() const override { return "CLoadRessLayer"; }
    void onEnter() override;
    void onExit() override;

    void tick(float dt);
    // Every texture of the load has arrived.
    void dataLoaded(float dt);

    qe::Label* mpProgress = nullptr;

private:
    // Hands over to the game scene of the selected level.
    void OpenGameScene();
};
