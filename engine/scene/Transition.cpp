/*
 * Runs a scene change as a scene of its own that holds both the outgoing and the incoming scene.
 * initWithDuration retains the two, onEnter starts the incoming one and turns events off, visit
 * draws both, and finish asks the Director to replace the transition with the incoming scene.
 * onExit then turns events back on and sends the closing hooks. The fade adds a colour layer whose
 * action sequence drives the timing and ends by calling finish.
 */
#include "engine/scene/Transition.h"

#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"

namespace qe {

bool TransitionScene::initWithDuration(float duration, Scene* scene)
{
    if (!scene || !Scene::init()) return false;
    duration_ = duration;
    inScene_ = scene;
    inScene_->retain();
    outScene_ = Director::getInstance()->getRunningScene();
    if (!outScene_) {
        // Nothing to leave: an empty scene stands in for it.
        outScene_ = new Scene();
        outScene_->init();
    } else {
        outScene_->retain();
    }
    // Both references are already held here, so the destructor balances them on this failure too.
    if (outScene_ == inScene_) return false;
    return true;
}

TransitionScene::~TransitionScene()
{
    if (inScene_) inScene_->release();
    if (outScene_) outScene_->release();
}

void TransitionScene::onEnter()
{
    // Made while another transition ran: that one has ended since, and the scene it
    // brought in is the one to leave.
    if (auto* previous = dynamic_cast<TransitionScene*>(outScene_)) {
        Scene* in = previous->getInScene();
        // Retained before the old transition is released, since that release may drop the last
        // other reference to the scene.
        in->retain();
        outScene_->release();
        outScene_ = in;
    }
    Scene::onEnter();
    eventDispatcher_->setEnabled(false);
    outScene_->onExitTransitionDidStart();
    inScene_->onEnter();
}

void TransitionScene::onExit()
{
    Scene::onExit();
    // Events are on again before the incoming scene's onEnterTransitionDidFinish runs.
    eventDispatcher_->setEnabled(true);
    outScene_->onExit();
    inScene_->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup()
{
    Scene::cleanup();
    // Only the outgoing scene is cleaned up; the incoming one carries on as the running scene.
    if (Director::getInstance()->isSendCleanupToScene()) outScene_->cleanup();
}

void TransitionScene::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                            Color3B parentColor)
{
    // What is visited later is drawn on top. The transition's own children come last, so a fade
    // layer covers both scenes.
    if (inOnTop_) {
        outScene_->visit(renderer, parentTransform, parentOpacity, parentColor);
        inScene_->visit(renderer, parentTransform, parentOpacity, parentColor);
    } else {
        inScene_->visit(renderer, parentTransform, parentOpacity, parentColor);
        outScene_->visit(renderer, parentTransform, parentOpacity, parentColor);
    }
    Scene::visit(renderer, parentTransform, parentOpacity, parentColor);
}

void TransitionScene::finish()
{
    // A subclass may have hidden either scene, as the fade does, so both are made visible again
    // before they are handed on.
    inScene_->setVisible(true);
    outScene_->setVisible(true);
    Director::getInstance()->replaceScene(inScene_);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene) { return create(duration, scene, {0, 0, 0}); }

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color)
{
    auto* t = new TransitionFade();
    if (!t->initWithDuration(duration, scene, color)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool TransitionFade::initWithDuration(float duration, Scene* scene, const Color3B& color)
{
    if (!TransitionScene::initWithDuration(duration, scene)) return false;
    color_ = color;
    return true;
}

void TransitionFade::onEnter()
{
    TransitionScene::onEnter();
    // Set after the base onEnter: the incoming scene has entered but stays hidden until
    // switchScenes.
    inScene_->setVisible(false);
    outScene_->setVisible(true);
    layer_ = LayerColor::create({color_.r, color_.g, color_.b, 0});
    addChild(layer_, 0);
    const float half = duration_ / 2.f;
    // With a duration of 1 the layer fades in for 0.5 s, the scenes swap while it covers them, and
    // it fades out for 0.5 s before finish. The callbacks capture this, so they must not outlive
    // the transition.
    layer_->runAction(Sequence::create(FadeIn::create(half), CallFunc::create([this] { switchScenes(); }),
                                       FadeOut::create(half), CallFunc::create([this] { finish(); })));
}

void TransitionFade::switchScenes()
{
    outScene_->setVisible(false);
    inScene_->setVisible(true);
}

void TransitionFade::onExit()
{
    TransitionScene::onExit();
    if (layer_) {
        removeChild(layer_, true);
        // Cleared so that a repeated onExit does not remove the layer twice.
        layer_ = nullptr;
    }
}

void TransitionFade::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                           Color3B parentColor)
{
    TransitionScene::visit(renderer, parentTransform, parentOpacity, parentColor);
}

} // namespace qe
