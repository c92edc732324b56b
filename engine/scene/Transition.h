#pragma once

#include "engine/scene/Scene.h"

namespace qe {

class LayerColor;

// Shows the outgoing and the incoming scene during a change. Order of the hooks:
// outgoing onExitTransitionDidStart, incoming onEnter, (the transition runs), outgoing
// onExit, incoming onEnterTransitionDidFinish. Touches are off meanwhile.
class TransitionScene : public Scene {
public:
    bool initWithDuration(float duration, Scene* scene);
    ~TransitionScene() override;
    const char* getTraceName() const override { return "TransitionScene"; }

    Scene* getInScene() const { return inScene_; }
    Scene* getOutScene() const { return outScene_; }
    float getDuration() const { return duration_; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
               Color3B parentColor) override;

    // Ends the transition: the incoming scene becomes the running scene.
    void finish();

protected:
    Scene* inScene_ = nullptr;
    Scene* outScene_ = nullptr;
    float duration_ = 0.f;
    bool inOnTop_ = true;
};

// Fades the outgoing scene into a colour, then the colour into the incoming scene.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene);
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    bool initWithDuration(float duration, Scene* scene, const Color3B& color);
    const char* getTraceName() const override { return "TransitionFade"; }

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
               Color3B parentColor) override;

private:
    void switchScenes();
    Color3B color_;
    LayerColor* layer_ = nullptr;
    bool showIn_ = false;
};

} // namespace qe
