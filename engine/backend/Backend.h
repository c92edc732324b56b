#pragma once

#include "engine/base/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qe {

class Renderer;

// The one place that picks how the engine meets the machine.
enum class RenderMode {
    Window,   // an SDL window with SDL_Renderer (accelerated, else software)
    Software, // no window: draws into an RGBA image (screenshots)
    None,     // no window, no drawing (fast headless logic)
};

enum class AudioMode {
    Mixer,  // SDL2_mixer; falls back to Silent when no device opens
    Silent, // plays nothing and keeps nothing (tests install their own recording backend)
};

struct BackendConfig {
    RenderMode render = RenderMode::None;
    AudioMode audio = AudioMode::Silent;
    int width = 1136;
    int height = 640;
    std::string title = "Quorel";
    bool vsync = true;
    // Game controllers through SDL's game controller interface, turned into key events by
    // KeyBindings' "pad" map. Also without a window (the events are then still polled).
    bool gamepads = false;
    // Only SDL's virtual joysticks count (scripted and test runs: no real pad on the
    // machine plays into them).
    bool virtualPadsOnly = false;
};

// What the host reads from the window each frame, in window pixels (y down).
struct HostEvent {
    enum class Type {
        Quit,
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
        Background,
        Foreground,
        Resized,
        FocusLost,
        PadAdded,   // key: the pad's name
        PadRemoved, // after a key up for each key it held
    };
    HostEvent(Type t, float px = 0.f, float py = 0.f, std::string k = {}, int id = 0)
        : type(t), x(px), y(py), key(std::move(k)), touchId(id)
    {
    }
    Type type;
    float x = 0.f;
    float y = 0.f;
    std::string key; // SDL key name for key events (also those a gamepad presses)
    int touchId = 0; // touch events: kMouseTouchId or a finger's id
};

// The left mouse button is one touch; each finger on a touch screen is another, so that
// two controls can be held at once. A finger keeps its id from down to up; ids start
// above the scripted input's (0 to 999999) so the two never meet.
constexpr int kMouseTouchId = 0;
constexpr int kFirstFingerTouchId = 1000000;
constexpr int kMaxFingers = 10;

// Owns SDL (video when there is a window, image, font, mixer), the renderer and the
// audio backend, and installs them: qe::platform(), qe::Audio, Director's renderer.
class Backend {
public:
    // nullptr with `error` set when the mode cannot start (e.g. no display for a window).
    static std::unique_ptr<Backend> create(const BackendConfig& config, std::string& error);
    ~Backend();

    // Image decoding and text rendering without a renderer: enough for tests and tools
    // that build nodes. Idempotent; stays installed for the process.
    static bool installPlatform(std::string& error);
    // Whether `name` names a key as key events name them (SDL's names, any case).
    static bool isKeyName(const std::string& name);

    const BackendConfig& getConfig() const { return config_; }
    Renderer* getRenderer() const { return renderer_.get(); }
    // Appends what happened since the last call. Headless modes report nothing.
    // Background and Foreground always alternate, starting with Background.
    void pollEvents(std::vector<HostEvent>& out);
    // The window's size in pixels (the frame size).
    Size getFrameSize() const;
    // Window mode: the whole screen (the desktop's resolution) or the window; a Resized
    // event follows. False when there is no window or the system refuses.
    bool setFullscreen(bool on);
    bool isFullscreen() const;

    // A virtual game controller, as SDL offers for tests: plugged in, its controls set by
    // their names ("a", "dpleft", ...; axes "leftx", "lefty", "rightx", "righty",
    // "lefttrigger", "righttrigger" from -1 to 1), pulled out. What it does arrives through
    // pollEvents like a real pad's. False (with `error`) without gamepads or on a bad name.
    bool plugVirtualPad(std::string& error);
    bool setVirtualPadButton(const std::string& button, bool down, std::string& error);
    bool setVirtualPadAxis(const std::string& axis, float value, std::string& error);
    bool unplugVirtualPad();
    // Pads plugged in and opened now.
    size_t getPadCount() const { return pads_.size(); }

private:
    // One opened controller and which of its controls are pressed now.
    struct Pad {
        void* controller = nullptr; // SDL_GameController
        int32_t id = -1;            // its joystick instance
        std::vector<bool> held;     // by KeyBindings::padControls() index
        float axes[6] = {};
    };
    Backend() = default;
    void openPad(int deviceIndex, std::vector<HostEvent>& out);
    void closePad(size_t index, std::vector<HostEvent>& out);
    Pad* findPad(int32_t id);
    // A control went down or up: its keys go down or up, counted over every pad so that
    // two controls for one key (the d-pad and the stick) let it go only when both do.
    void padControl(Pad& pad, size_t control, bool down, std::vector<HostEvent>& out);
    void padStick(Pad& pad, int stick, std::vector<HostEvent>& out);
    std::vector<Pad> pads_;
    std::vector<std::pair<std::string, int>> padKeysHeld_;
    void* virtualPad_ = nullptr; // SDL_Joystick of the virtual pad, while plugged
    int32_t virtualPadId_ = -1;
    bool padsInit_ = false;
    BackendConfig config_;
    std::unique_ptr<Renderer> renderer_;
    void* window_ = nullptr; // SDL_Window
    bool videoInit_ = false;
    bool audioInit_ = false;
    bool mouseDown_ = false;
    bool background_ = false;
    // The SDL finger in each touch slot (slot i is touch kFirstFingerTouchId + i).
    int64_t fingers_[kMaxFingers] = {};
    bool fingerDown_[kMaxFingers] = {};
    void setBackground(bool background, std::vector<HostEvent>& out);
    // The slot of a finger that is down, or -1.
    int fingerSlot(int64_t finger) const;
};

} // namespace qe
