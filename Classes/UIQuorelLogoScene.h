#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace Json {
class Value;
}

// The first scene: the logo fades in and out, then the player is logged in to the local
// server and sent on to the first level or the title.
class CUIQuorelLogoScene : public qe::Layer {
public:
    static qe::Scene* scene();
    static CUIQuorelLogoScene* create();
    // A level the host asks for: entered straight after the login (0: the usual choice).
    static int msnStartLevel;
    bool init() override;
    const char* getTraceName() const override { return "CUIQuorelLogoScene"; }

    void OnNextScene();
    void receiveLoginData(float dt);

private:
    // Takes over an accepted Login reply and opens the next scene.
    void GoOnAfterLogin(const Json::Value& reply);
    void ShowStoreNoticeThenGoOn(const Json::Value& reply);
    static constexpr float kStoreNoticeSeconds = 6.f;
};
