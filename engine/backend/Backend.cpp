/*
 * Connects the engine to SDL: it opens the window, renderer, gamepads and sound that a
 * configuration asks for, and turns SDL's event queue into HostEvents. create builds the parts in
 * turn and notes each one in a flag or pointer that the destructor reads, so a half-built Backend
 * is undone by dropping it. In pollEvents, mouse, fingers and keyboard become events directly,
 * while pad buttons, sticks and triggers pass through padControl, which turns them into the keys
 * bound to them. The virtual pad feeds SDL's joystick layer, so its input comes back through the
 * same polling as a real pad's.
 */
#include "engine/backend/Backend.h"

#include "engine/backend/MixerAudio.h"
#include "engine/backend/NullRenderer.h"
#include "engine/backend/SdlPlatform.h"
#include "engine/backend/SdlRenderer.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "engine/input/KeyBindings.h"
#include "engine/audio/Audio.h"
#include "engine/scene/Director.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace qe {

// Runs its work once per process. The flag is set at the very end, so a call that failed can be
// tried again.
bool Backend::installPlatform(std::string& error)
{
    static bool installed = false;
    if (installed) return true;
    // IMG_Init returns a mask of the decoders that are ready, so the PNG bit is tested by itself.
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        error = std::string("the PNG decoder does not start: ") + IMG_GetError();
        return false;
    }
    // TTF_Init counts its calls; asking first keeps a second try from starting the library twice.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("the font library does not start: ") + TTF_GetError();
        return false;
    }
    static SdlPlatform* platformInstance = new SdlPlatform(); // lives for the process
    setPlatform(platformInstance);
    // Key names in the settings are SDL's.
    KeyBindings::instance().setKeyNameCheck(&Backend::isKeyName);
    installed = true;
    return true;
}

bool Backend::isKeyName(const std::string& name)
{
    return !name.empty() && SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN;
}

// Returns null with the reason in `error` when the size, platform, window or renderer fails.
// Gamepads and sound are optional: their failure is logged and the game goes on without them.
std::unique_ptr<Backend> Backend::create(const BackendConfig& config, std::string& error)
{
    if (config.width <= 0 || config.height <= 0) {
        error = "the frame size must be positive";
        return nullptr;
    }
    if (!installPlatform(error)) return nullptr;
    // From here on an early return destroys b, and its destructor undoes whatever was started so
    // far.
    std::unique_ptr<Backend> b(new Backend());
    b->config_ = config;

    switch (config.render) {
    case RenderMode::Window: {
        const char* noDisplay =
            "no display: no window system answers (DISPLAY and WAYLAND_DISPLAY are unset or unreachable); "
            "start the game from a desktop session, or set DISPLAY or WAYLAND_DISPLAY to a running one "
            "(--headless cannot be played: it draws nothing and replays only a --script)";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        // Wayland cannot be reached without its runtime folder (unless its display is a
        // full path), and probing it then prints the Wayland library's own complaint ahead
        // of ours: the other window systems are tried without it.
        const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        // True when neither variable gives an absolute path. With no runtime folder, a display of
        // "wayland-0" makes it true, while a display starting with "/" makes it false.
        const bool noWayland = !(runtime && runtime[0] == '/') && !(wayland && wayland[0] == '/');
        // A driver named in SDL_VIDEODRIVER takes precedence. The other branch clears a hint that
        // an earlier create may have left behind.
        if (noWayland && !(asked && *asked))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
        else
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error =
                noWayland && !(asked && *asked) ? std::string(noDisplay) : std::string("no display: ") + SDL_GetError();
            return nullptr;
        }
        // Set after SDL_InitSubSystem succeeds, so that the destructor's quit matches a start that
        // really happened.
        b->videoInit_ = true;
        // Without a window system SDL falls back to an invisible window; a player would
        // see nothing while the game runs. Such a driver counts only when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            !(asked && *asked)) {
            error = noDisplay;
            return nullptr;
        }
        SDL_Window* w =
            SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                             config.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
        if (!w) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        // Handed over before the renderer is made, so that a failure there still destroys the
        // window.
        b->window_ = w;
        std::unique_ptr<SdlRenderer> r = SdlRenderer::createForWindow(w, config.vsync, error);
        if (!r) return nullptr;
        b->renderer_ = std::move(r);
        // Images larger than a texture can hold are refused before they are decoded.
        SDL_RendererInfo info{};
        // The smaller side is the limit for both: a renderer that takes 16384 by 8192 gives 8192.
        // If SDL cannot tell, the limit is left as it was.
        if (SDL_Renderer* sdl = SDL_GetRenderer(w); sdl && SDL_GetRendererInfo(sdl, &info) == 0)
            setMaxImageSide(std::min(info.max_texture_width, info.max_texture_height));
        break;
    }
    // Has neither a window nor the video subsystem, so getFrameSize answers with the configured
    // size and setFullscreen returns false.
    case RenderMode::Software: {
        std::unique_ptr<SdlRenderer> r = SdlRenderer::createSoftware(config.width, config.height, error);
        if (!r) return nullptr;
        b->renderer_ = std::move(r);
        break;
    }
    case RenderMode::None: b->renderer_ = std::make_unique<NullRenderer>(); break;
    }

    if (config.gamepads) {
        // A virtual pad is the tests' and the scripts'; it plays as the window had the
        // keyboard, which a dummy or absent window never has.
        if (config.virtualPadsOnly) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0)
            b->padsInit_ = true;
        else
            log("Gamepads: %s; playing without", SDL_GetError());
    }

    if (config.audio == AudioMode::Mixer) {
        std::string why;
        if (std::unique_ptr<MixerAudio> mixer = MixerAudio::create(why)) {
            // Tells the destructor to take the mixer out and quit the audio subsystem.
            b->audioInit_ = true;
            Audio::getInstance().setBackend(std::move(mixer));
        } else {
            log("Audio: %s; playing silently", why.c_str());
            Audio::getInstance().setBackend(std::make_unique<SilentAudioBackend>());
        }
    } else {
        Audio::getInstance().setBackend(std::make_unique<SilentAudioBackend>());
    }
    // The Director gets a plain pointer while b keeps ownership, so the destructor has to take it
    // back. Coming last, this leaves the Director's renderer alone when create fails.
    Director::getInstance()->setRenderer(b->renderer_.get());
    return b;
}

// Takes things down in the order of their dependence: the Director's pointer before the renderer,
// the renderer before its window, the pads before their subsystem, and video at the end.
Backend::~Backend()
{
    Director* d = Director::getInstance();
    // Another renderer may have been set since; that one is left in place.
    if (d->getRenderer() == renderer_.get()) d->setRenderer(nullptr);
    if (audioInit_) {
        // Replacing the backend destroys the mixer, which must happen while the audio subsystem
        // still runs.
        Audio::getInstance().setBackend(std::make_unique<SilentAudioBackend>());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    renderer_.reset();
    if (window_) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
        setMaxImageSide(0);
    }
    if (padsInit_) {
        for (Pad& pad : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
        pads_.clear();
        // Detaching needs the joystick layer, so it comes before the subsystem is quit.
        unplugVirtualPad();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Measured in window units rather than pixels, which can differ on a high-DPI screen. SDL reports
// the mouse in the same units, so scaled finger positions agree with it.
Size Backend::getFrameSize() const
{
    if (window_) {
        int w = 0, h = 0;
        SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
        return {float(w), float(h)};
    }
    return {float(config_.width), float(config_.height)};
}

bool Backend::setFullscreen(bool on)
{
    if (!window_) return false;
    // The desktop kind of fullscreen keeps the screen's own resolution; 0 goes back to a window.
    return SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Backend::isFullscreen() const
{
    // SDL's desktop flag includes the plain fullscreen bit, so either kind of fullscreen counts.
    return window_ && (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Backend::setBackground(bool background, std::vector<HostEvent>& out)
{
    // Background and foreground alternate: the game stops and restarts its clock once each.
    if (background == background_) return;
    background_ = background;
    out.push_back({background ? HostEvent::Type::Background : HostEvent::Type::Foreground});
}

// Finds the slot of a finger that is down, or -1. A freed slot keeps its old finger id, so the
// down flag must be checked too.
int Backend::fingerSlot(int64_t finger) const
{
    for (int i = 0; i < kMaxFingers; ++i)
        if (fingerDown_[i] && fingers_[i] == finger) return i;
    return -1;
}

namespace {

// A touchpad moves the pointer, which is already touch 0; only a screen's fingers count.
bool isTouchpad(SDL_TouchID device)
{
    const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(device);
    return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

} // namespace

// Empties SDL's queue and appends to `out` in the order the events came. One SDL event may add
// none, one or several: a removed pad first lets go of its keys.
void Backend::pollEvents(std::vector<HostEvent>& out)
{
    if (!videoInit_ && !padsInit_) return;
    using Type = HostEvent::Type;
    // Fingers arrive as fractions of the window and are scaled by this: 0.5 across a window 1280
    // wide becomes 640.
    const Size window = getFrameSize();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: out.push_back({Type::Quit}); break;
        // SDL also reports a screen's first finger as the mouse; the finger counts, not that.
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = true;
                out.push_back({Type::TouchDown, float(e.button.x), float(e.button.y), {}, kMouseTouchId});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // A release counts when its press was reported, so a TouchUp of the mouse follows a
            // TouchDown.
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = false;
                out.push_back({Type::TouchUp, float(e.button.x), float(e.button.y), {}, kMouseTouchId});
            }
            break;
        case SDL_MOUSEMOTION:
            // Moving the mouse with the button up is no touch.
            if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
                out.push_back({Type::TouchMove, float(e.motion.x), float(e.motion.y), {}, kMouseTouchId});
            break;
        case SDL_FINGERDOWN: {
            // A second press of a finger already followed is dropped too, or it would take two
            // slots.
            if (isTouchpad(e.tfinger.touchId) || fingerSlot(e.tfinger.fingerId) >= 0) break;
            int slot = 0;
            while (slot < kMaxFingers && fingerDown_[slot]) ++slot;
            if (slot == kMaxFingers) break; // more fingers than we follow: the extra one is ignored
            // The lowest free slot is taken. With two fingers down and the first lifted, the next
            // finger gets slot 0 again while the other keeps slot 1 and its touch id.
            fingerDown_[slot] = true;
            fingers_[slot] = e.tfinger.fingerId;
            out.push_back({Type::TouchDown,
                           e.tfinger.x * window.width,
                           e.tfinger.y * window.height,
                           {},
                           kFirstFingerTouchId + slot});
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const int slot = fingerSlot(e.tfinger.fingerId);
            // Fingers that got no slot, such as a touchpad's or one too many, end here.
            if (slot < 0) break;
            const bool up = e.type == SDL_FINGERUP;
            if (up) fingerDown_[slot] = false;
            out.push_back({up ? Type::TouchUp : Type::TouchMove,
                           e.tfinger.x * window.width,
                           e.tfinger.y * window.height,
                           {},
                           kFirstFingerTouchId + slot});
            break;
        }
        case SDL_KEYDOWN:
            // SDL repeats a held key; a press gives one KeyDown.
            if (!e.key.repeat) out.push_back({Type::KeyDown, 0.f, 0.f, SDL_GetKeyName(e.key.keysym.sym)});
            break;
        case SDL_KEYUP: out.push_back({Type::KeyUp, 0.f, 0.f, SDL_GetKeyName(e.key.keysym.sym)}); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            // Not hidden/shown: a window manager unmaps the window while it takes it over.
            case SDL_WINDOWEVENT_MINIMIZED: setBackground(true, out); break;
            // A window minimised from maximised comes back as maximised, not restored.
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: setBackground(false, out); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back({Type::FocusLost}); break;
            // SDL sends this for size changes made by the program as well as by the user.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out.push_back({Type::Resized, float(e.window.data1), float(e.window.data2)});
                break;
            default: break;
            }
            break;
        // For this event `which` is a device index; in the other controller events it is the
        // instance id that findPad looks for.
        case SDL_CONTROLLERDEVICEADDED: openPad(e.cdevice.which, out); break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < pads_.size(); ++i)
                if (pads_[i].id == e.cdevice.which) {
                    // closePad erases from pads_, so the loop must stop right after it.
                    closePad(i, out);
                    break;
                }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = findPad(e.cbutton.which);
            const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button));
            if (!pad || !name) break;
            const std::vector<std::string>& controls = KeyBindings::padControls();
            const auto at = std::find(controls.begin(), controls.end(), name);
            // The position in padControls() is also the index into Pad::held. A button that is not
            // in that list does nothing.
            if (at != controls.end())
                padControl(*pad, size_t(at - controls.begin()), e.type == SDL_CONTROLLERBUTTONDOWN, out);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = findPad(e.caxis.which);
            if (!pad || e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) break;
            // The raw range is lopsided: -32768 / 32767 falls just below -1 and is raised to it,
            // while 32767 gives exactly 1.
            pad->axes[e.caxis.axis] = std::max(-1.f, float(e.caxis.value) / 32767.f);
            // SDL numbers the axes left x, left y, right x, right y, then the triggers. padStick
            // gets the whole stick because the direction depends on both of its axes.
            if (e.caxis.axis <= SDL_CONTROLLER_AXIS_LEFTY)
                padStick(*pad, 0, out);
            else if (e.caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY)
                padStick(*pad, 1, out);
            else
                padStick(*pad, 2, out);
            break;
        }
        case SDL_APP_WILLENTERBACKGROUND: setBackground(true, out); break;
        case SDL_APP_DIDENTERFOREGROUND: setBackground(false, out); break;
        default: break;
        }
    }
}

namespace {

// A stick or trigger counts as pressed past this much, and let go below the lower mark,
// so that a hand resting near the edge does not flutter the key.
constexpr float kPressAt = 0.5f;
constexpr float kReleaseAt = 0.35f;

size_t controlIndex(const char* name)
{
    const std::vector<std::string>& controls = KeyBindings::padControls();
    return size_t(std::find(controls.begin(), controls.end(), name) - controls.begin());
}

// Between the two marks the state stays as it is: at 0.4 a held control remains held and a free
// one remains free.
bool pressed(bool held, float value) { return held ? value >= kReleaseAt : value >= kPressAt; }

} // namespace

// The pointer goes into the pads_ vector, so it must not be kept across openPad or closePad.
Backend::Pad* Backend::findPad(int32_t id)
{
    for (Pad& pad : pads_)
        if (pad.id == id) return &pad;
    return nullptr;
}

void Backend::openPad(int deviceIndex, std::vector<HostEvent>& out)
{
    // With virtualPadsOnly, real pads are left unopened, and their events then find no pad in
    // findPad.
    if (config_.virtualPadsOnly && !SDL_JoystickIsVirtual(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A pad that is already open must not be listed twice, or its keys would be counted twice.
    if (findPad(id)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        log("Gamepads: a pad cannot be opened: %s", SDL_GetError());
        return;
    }
    Pad pad;
    pad.controller = controller;
    pad.id = id;
    // One flag for each entry of padControls(), in the same order, all let go at first.
    pad.held.assign(KeyBindings::padControls().size(), false);
    pads_.push_back(std::move(pad));
    const char* name = SDL_GameControllerName(controller);
    out.push_back({HostEvent::Type::PadAdded, 0.f, 0.f, name ? name : "gamepad"});
}

// The KeyUps go out before PadRemoved. Erasing shifts the later pads, so indices and references
// into pads_ are stale afterwards.
void Backend::closePad(size_t index, std::vector<HostEvent>& out)
{
    Pad& pad = pads_[index];
    // What it held is let go: nothing runs on with nobody holding it.
    for (size_t c = 0; c < pad.held.size(); ++c)
        if (pad.held[c]) padControl(pad, c, false, out);
    SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
    pads_.erase(pads_.begin() + ptrdiff_t(index));
    out.push_back({HostEvent::Type::PadRemoved});
}

// Turns a change of one control into key events and counts the holders of each key across all
// pads. If two controls are bound to one key, the first press sends KeyDown and the second raises
// the count to 2; the first release lowers it to 1, and the second sends KeyUp.
void Backend::padControl(Pad& pad, size_t control, bool down, std::vector<HostEvent>& out)
{
    // Stick motion calls this again and again with the same state, which must not touch the
    // counts.
    if (control >= pad.held.size() || pad.held[control] == down) return;
    pad.held[control] = down;
    const std::vector<std::string>& keys = KeyBindings::instance().padKeys(KeyBindings::padControls()[control]);
    for (const std::string& key : keys) {
        auto held = std::find_if(padKeysHeld_.begin(), padKeysHeld_.end(),
                                 [&key](const std::pair<std::string, int>& h) { return h.first == key; });
        if (down) {
            if (held != padKeysHeld_.end()) {
                ++held->second;
                continue;
            }
            padKeysHeld_.emplace_back(key, 1);
            out.push_back({HostEvent::Type::KeyDown, 0.f, 0.f, key});
        } else {
            // A key bound while the control was down (the settings changed) is not held.
            if (held == padKeysHeld_.end()) continue;
            // Another control still holds the key, so it stays down for the game.
            if (--held->second > 0) continue;
            padKeysHeld_.erase(held);
            out.push_back({HostEvent::Type::KeyUp, 0.f, 0.f, key});
        }
    }
}

// `stick` is 0 for the left stick, 1 for the right and 2 for both triggers. Each direction is
// treated as a control of its own.
void Backend::padStick(Pad& pad, int stick, std::vector<HostEvent>& out)
{
    if (stick == 2) {
        // Looked up on first use and kept for the process, so the order of padControls() must not
        // change afterwards.
        static const size_t left = controlIndex("lefttrigger"), right = controlIndex("righttrigger");
        padControl(pad, left, pressed(pad.held[left], pad.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT]), out);
        padControl(pad, right, pressed(pad.held[right], pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]), out);
        return;
    }
    // The columns are left, right, up and down, the order in which c[0] to c[3] are used below.
    static const size_t first[2][4] = {{controlIndex("leftstick_left"), controlIndex("leftstick_right"),
                                        controlIndex("leftstick_up"), controlIndex("leftstick_down")},
                                       {controlIndex("rightstick_left"), controlIndex("rightstick_right"),
                                        controlIndex("rightstick_up"), controlIndex("rightstick_down")}};
    const size_t* c = first[stick];
    const float x = pad.axes[stick == 0 ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX];
    const float y = pad.axes[stick == 0 ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY];
    // Running with the stick pushed a little up or down must not jump or leave a row: up
    // and down count only while they outweigh the side.
    const bool vertical = std::fabs(y) > std::fabs(x);
    // Left is handled before right, so a stick thrown from right to left sends the new key's
    // KeyDown before the old one's KeyUp, and the other way round the release comes first.
    padControl(pad, c[0], pressed(pad.held[c[0]], -x), out);
    padControl(pad, c[1], pressed(pad.held[c[1]], x), out);
    // SDL's y grows downwards, so up is -y. At x 0.6 and y -0.7 both right and up are held; at x
    // 0.8 and y -0.7 up is let go, though 0.7 is past the press mark.
    padControl(pad, c[2], vertical && pressed(pad.held[c[2]], -y), out);
    padControl(pad, c[3], vertical && pressed(pad.held[c[3]], y), out);
}

// Plugging in twice is harmless: the second call reports success and changes nothing. SDL
// announces the new device through its queue, and pollEvents then opens it like any other pad.
bool Backend::plugVirtualPad(std::string& error)
{
    if (!padsInit_) {
        error = "gamepads are off";
        return false;
    }
    if (virtualPad_) return true;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Sets a bit for each button, and the next line does so for each axis: six axes give 63.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1u;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1u;
    desc.name = "Quorel virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joystick) {
        error = std::string("no virtual pad: ") + SDL_GetError();
        // The device was attached but could not be opened, so it is taken out again.
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        return false;
    }
    virtualPad_ = joystick;
    // Device indices shift as pads come and go, so the instance id is kept to find this one when
    // unplugging.
    virtualPadId_ = SDL_JoystickInstanceID(joystick);
    // A virtual trigger's whole joystick range is the trigger's: at rest it reads its least.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    return true;
}

bool Backend::setVirtualPadButton(const std::string& button, bool down, std::string& error)
{
    // Names are SDL's own. The name is checked before the pad, so a wrong name is reported as such
    // even with no pad plugged in.
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button.c_str());
    if (b == SDL_CONTROLLER_BUTTON_INVALID) {
        const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(button.c_str());
        // A trigger pressed like a button: all the way, or not at all.
        if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            return setVirtualPadAxis(button, down ? 1.f : 0.f, error);
        error = "\"" + button + "\" is not a gamepad button";
        return false;
    }
    if (!virtualPad_) {
        error = "no virtual pad is plugged in";
        return false;
    }
    return SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(virtualPad_), b, down ? 1 : 0) == 0;
}

bool Backend::setVirtualPadAxis(const std::string& axis, float value, std::string& error)
{
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(axis.c_str());
    if (a == SDL_CONTROLLER_AXIS_INVALID) {
        error = "\"" + axis + "\" is not a gamepad axis";
        return false;
    }
    if (!virtualPad_) {
        error = "no virtual pad is plugged in";
        return false;
    }
    // On a trigger 0 becomes -32768, 0.5 becomes 0 and 1 becomes 32767. On a stick 0 is the middle
    // and -1 becomes -32767. Values outside the range are clamped first.
    const bool trigger = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // A trigger spans the joystick's whole range, from 0 (at rest) to 1.
    const long raw = trigger ? std::lround(std::clamp(value, 0.f, 1.f) * 65535.f) - 32768
                             : std::lround(std::clamp(value, -1.f, 1.f) * 32767.f);
    return SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(virtualPad_), a, Sint16(raw)) == 0;
}

// Returns false when no virtual pad was plugged in or SDL could not detach it. In either case no
// virtual pad is held afterwards.
bool Backend::unplugVirtualPad()
{
    if (!virtualPad_) return false;
    int index = -1;
    // Detaching takes a device index, so the current one is looked up by instance id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == virtualPadId_) index = i;
    SDL_JoystickClose(static_cast<SDL_Joystick*>(virtualPad_));
    virtualPad_ = nullptr;
    virtualPadId_ = -1;
    return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

} // namespace qe
