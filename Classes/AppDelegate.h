#pragma once

#include "engine/base/Math.h"
#include "engine/platform/Application.h"

#include <string>
#include <vector>

namespace qe {
class Scene;
}

// The design size and its centre, fixed at launch.
extern qe::Size g_Winsize;
extern qe::Vec2 g_Winsizehalf;

// One axis keeps its base value (960 x 640), the other stretches to the frame's aspect.
qe::Size ComputeDesignSize(float frameWidth, float frameHeight);

// The name a scene change is traced by: the scene's stated name (a transition's incoming
// scene's), never guessed from its children.
std::string SceneTraceName(qe::Scene* scene);

class AppDelegate : public qe::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // Pauses a running level behind the pause dialog, unless the setting
    // "pause_on_focus_loss" is false.
    void applicationDidLoseFocus() override;
    // Pauses a running level behind the pause dialog, whatever "pause_on_focus_loss" says:
    // the player has lost the controls.
    void applicationDidLoseGamepad() override;

    // The start-up check of the content: the tables, the preload list, then (once those
    // are sound) the sections and the files the actors, effects and dialogs read. One
    // message per fault; empty when the game may start.
    static std::vector<std::string> CheckContent();
    // What the problem screen says about refused content: the first faults and how many more.
    static std::string ContentProblem(const std::vector<std::string>& faults);
};
