/*
 * Drives one frame at a time: mainLoop ticks the scheduler, swaps in a pending scene, draws and
 * drains the autorelease pool. Scenes handed to runWithScene or replaceScene are only retained and
 * parked in nextScene_, and setNextScene later moves that reference to runningScene_ and sends the
 * exit and enter calls. Transitions get special handling there, since they share the exit and
 * enter work of the scenes they join.
 */
#include "engine/scene/Director.h"

#include "engine/base/Ref.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"
#include "engine/scene/Transition.h"

namespace qe {

Director* Director::getInstance()
{
    // Never destroyed: nodes that outlive main() still reach their services.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()), actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>())
{
    ActionManager* am = actionManager_.get();
    // Actions have no clock of their own: they advance through this scheduler entry, so pausing
    // the director halts them too.
    scheduler_->scheduleUpdate(am, Scheduler::kPrioritySystem, false, [am](float dt) { am->update(dt); });
}

Director::~Director()
{
    if (view_) view_->release();
}

// The view, renderer, scene observer and clear colour are kept.
void Director::reset()
{
    if (nextScene_) {
        nextScene_->release();
        nextScene_ = nullptr;
    }
    if (runningScene_) {
        Scene* s = runningScene_;
        // Cleared before the exit calls, so getRunningScene() already returns null while the scene
        // is leaving.
        runningScene_ = nullptr;
        s->onExitTransitionDidStart();
        s->onExit();
        s->cleanup();
        s->release();
    }
    scheduler_->unscheduleAll();
    actionManager_->removeAllActions();
    eventDispatcher_->removeAllEventListeners();
    eventDispatcher_->setEnabled(true);
    ActionManager* am = actionManager_.get();
    // unscheduleAll also dropped the action manager's own entry, and without this one no action
    // would step again.
    scheduler_->scheduleUpdate(am, Scheduler::kPrioritySystem, false, [am](float dt) { am->update(dt); });
    scheduler_->setTimeScale(1.f);
    frames_ = 0;
    animating_ = true;
    paused_ = false;
    ended_ = false;
    exitStatus_ = 0;
    AutoreleasePool::instance().drain();
}

void Director::runWithScene(Scene* scene)
{
    if (!scene) return;
    if (runningScene_) {
        // replaceScene informs the observer itself, so this path returns before the call below
        // would repeat it.
        replaceScene(scene);
        return;
    }
    if (sceneObserver_) sceneObserver_(scene);
    scene->retain();
    if (nextScene_) nextScene_->release();
    nextScene_ = scene;
}

void Director::replaceScene(Scene* scene)
{
    if (!scene) return;
    if (sceneObserver_) sceneObserver_(scene);
    // Retained before the old pending scene is released, so handing over the same scene twice is
    // harmless. A different pending scene is dropped without ever being entered.
    scene->retain();
    if (nextScene_) nextScene_->release();
    nextScene_ = scene;
}

void Director::setNextScene()
{
    Scene* next = nextScene_;
    // Emptied before any callback runs, so a replaceScene made from onExit or onEnter is kept for
    // the next frame.
    nextScene_ = nullptr;
    if (auto* interrupted = dynamic_cast<TransitionScene*>(runningScene_);
        interrupted && next != interrupted->getInScene()) {
        // A change that arrives while a transition runs: end that one at once, so that the
        // scene it was bringing in is the one that now leaves (and enters nothing twice).
        Scene* in = interrupted->getInScene();
        // Holds the incoming scene past the release of its transition; this reference then serves
        // as the one runningScene_ owns.
        in->retain();
        interrupted->onExitTransitionDidStart();
        interrupted->onExit();
        if (sendCleanupToScene_) interrupted->cleanup();
        runningScene_ = in;
        interrupted->release();
    }
    // Read after the interruption above. If T is bringing in B and C arrives, T ends, B becomes
    // the running scene and exits, and C is entered. If B itself arrives, T counts as the running
    // transition and B is not entered a second time.
    const bool runningIsTransition = dynamic_cast<TransitionScene*>(runningScene_) != nullptr;
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(next) != nullptr;
    Scene* old = runningScene_;
    // A transition takes the old scene's exit on itself.
    if (!nextIsTransition && old) {
        old->onExitTransitionDidStart();
        old->onExit();
        if (sendCleanupToScene_) old->cleanup();
    }
    runningScene_ = next; // keeps the reference replaceScene took
    if (old) old->release();
    if (!runningIsTransition && runningScene_) {
        runningScene_->onEnter();
        runningScene_->onEnterTransitionDidFinish();
    }
}

void Director::setView(View* view)
{
    if (view == view_) return;
    // The new view is retained before the old one is released.
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    if (!view_) setView(View::createWithRect("", Rect(0, 0, width, height)));
    view_->setDesignResolutionSize(width, height, policy);
}

// Without a view there is no design size yet: the game sets one at launch.
Size Director::getWinSize() const { return view_ ? view_->getDesignResolutionSize() : Size(); }

Size Director::getVisibleSize() const { return view_ ? view_->getVisibleSize() : getWinSize(); }

Vec2 Director::getVisibleOrigin() const { return view_ ? view_->getVisibleOrigin() : Vec2(); }

Size Director::getFrameSize() const { return view_ ? view_->getFrameSize() : getWinSize(); }

void Director::setRenderer(Renderer* renderer) { renderer_ = renderer; }

// Without a view, drawing uses scale 1, no offset and the empty size that getWinSize() returns.
void Director::applyViewToRenderer()
{
    if (!renderer_) return;
    if (view_) {
        renderer_->setViewTransform(view_->getScaleX(), view_->getScaleY(), view_->getViewportOrigin(),
                                    view_->getFrameSize());
    } else {
        renderer_->setViewTransform(1.f, 1.f, {}, getWinSize());
    }
}

void Director::drawScene()
{
    if (!renderer_ || !renderer_->drawsAnything()) return;
    applyViewToRenderer();
    renderer_->beginFrame(clearColor_);
    // The root starts from neutral values: identity transform, full opacity and white. With no
    // running scene the frame is still begun and ended.
    if (runningScene_) runningScene_->visit(renderer_, AffineTransform::identity(), 255, Color3B::white());
    renderer_->endFrame();
}

void Director::mainLoop(float dt)
{
    if (!animating_) {
        // Objects autoreleased while the loop is stopped are still freed, but a pending scene has
        // to wait.
        AutoreleasePool::instance().drain();
        return;
    }
    ++frames_;
    if (!paused_) scheduler_->update(dt);
    // Comes after the tick, so the scheduler's callbacks finish before the old scene leaves, and
    // the new scene is drawn in this same frame. A paused director still changes scenes.
    if (nextScene_) setNextScene();
    drawScene();
    AutoreleasePool::instance().drain();
}

} // namespace qe
