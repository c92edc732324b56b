#pragma once

#include "engine/scene/Scene.h"

class CUIInteractive;

// The hub scene: builds the hub layout when it is entered.
class CUIInteractiveScene : public qe::Scene {
public:
    static CUIInteractiveScene* create();
    const char* getTraceName() const override { return "CUIInteractiveScene"; }
    void onEnter() override;

    CUIInteractive* mpInteractive = nullptr;
};
