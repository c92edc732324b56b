#pragma once

#include "engine/scene/Scene.h"

// An empty stepping stone between two sections of a level: once its transition is over
// it builds the next section's game scene.
class CTinyScene : public qe::Scene {
public:
    static CTinyScene* create();
    const char* getTraceName() const override { return "CTinyScene"; }
    void onEnterTransitionDidFinish() override;
};
