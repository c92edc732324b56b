#pragma once

#include "engine/base/Math.h"
#include "engine/platform/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qe {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

// Owns the frame: the running scene, the scheduler (which runs the actions) and the event
// dispatcher; draws through the renderer the host sets. mainLoop(dt) is one frame.
class Director {
public:
    static Director* getInstance();
    // Drops the scenes, listeners and schedules (between tests, at exit). The director
    // stays usable.
    void reset();

    // --- scenes
    void runWithScene(Scene* scene);
    // Takes effect at the next frame, after the scheduler tick.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_; }
    // The scene a replaceScene handed over, until it takes effect.
    Scene* getNextScene() const { return nextScene_; }
    // Told of every scene handed to runWithScene or replaceScene (a transition included),
    // when it is handed over.
    void setSceneObserver(std::function<void(Scene*)> observer) { sceneObserver_ = std::move(observer); }
    bool isSendCleanupToScene() const { return sendCleanupToScene_; }

    // --- view and metrics
    View* getView() const { return view_; }
    void setView(View* view);
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design size (0 x 0 until the game sets a view).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getFrameSize() const;

    // --- frame loop
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }
    // Stopped: frames advance no logic and draw nothing.
    void startAnimation() { animating_ = true; }
    void stopAnimation() { animating_ = false; }
    bool isAnimating() const { return animating_; }
    // Paused: the scheduler stops, drawing goes on.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    // Asks the host to stop after this frame.
    void end() { ended_ = true; }
    bool isEnded() const { return ended_; }
    // What the host's process returns; not 0 once the game knows it could not go on.
    void setExitStatus(int status) { exitStatus_ = status; }
    int getExitStatus() const { return exitStatus_; }

    // One frame: scheduler (and actions), pending scene change, draw, pool drain.
    void mainLoop(float dt);
    // Frames run so far (the first mainLoop is frame 1; stopped frames do not count).
    uint64_t getTotalFrames() const { return frames_; }

    // --- services
    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }
    // The director does not own the renderer; the host keeps it alive while it is set.
    Renderer* getRenderer() const { return renderer_; }
    void setRenderer(Renderer* renderer);
    // Colour behind everything.
    void setClearColor(Color4B color) { clearColor_ = color; }

    // Draws the running scene now (screenshots between frames).
    void drawScene();

private:
    Director();
    ~Director();
    void setNextScene();
    void applyViewToRenderer();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    Renderer* renderer_ = nullptr;
    View* view_ = nullptr;
    Scene* runningScene_ = nullptr;
    Scene* nextScene_ = nullptr;
    bool sendCleanupToScene_ = true;
    double animationInterval_ = 1.0 / 60.0;
    bool animating_ = true;
    bool paused_ = false;
    bool ended_ = false;
    int exitStatus_ = 0;
    uint64_t frames_ = 0;
    Color4B clearColor_{0, 0, 0, 255};
    std::function<void(Scene*)> sceneObserver_;
};

} // namespace qe
