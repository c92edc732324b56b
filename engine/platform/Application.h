#pragma once

namespace qe {

// What the game implements; the host calls it.
class Application {
public:
    virtual ~Application() = default;

    // Build the view, metrics and the first scene. False stops the host.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // The window stopped taking input (another window came to the front).
    virtual void applicationDidLoseFocus() {}
    // A gamepad was pulled out (the player lost the controls it held).
    virtual void applicationDidLoseGamepad() {}
};

} // namespace qe
