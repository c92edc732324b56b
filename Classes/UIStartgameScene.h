#pragma once

#include "engine/scene/Scene.h"

class CUIStartgame;

// The title scene: builds the title layout when it is entered.
class CUIStartgameScene : public qe::Scene {
public:
    static CUIStartgameScene* create();
    const char* getTraceName() const override { return "CUIStartgameScene"; }
    void onEnter() override;

    CUIStartgame* mpStartgame = nullptr;
};
