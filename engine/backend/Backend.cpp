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

namespace qe {

bool Backend::installPlatform(std::string* error)
{
    static bool installed = false;
    if (installed) return true;
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        if (error) *error = std::string("the PNG decoder does not start: ") + IMG_GetError();
        return false;
    }
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("the font library does not start: ") + TTF_GetError();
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

std::unique_ptr<Backend> Backend::create(const BackendConfig& config, std::string& error)
{
    if (config.width <= 0 || config.height <= 0) {
        error = "the frame size must be positive";
        return nullptr;
    }
    if (!installPlatform(&error)) return nullptr;
    std::unique_ptr<Backend> b(new Backend());
    b->config_ = config;

    switch (config.render) {
    case RenderMode::Window: {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("no display: ") + SDL_GetError();
            return nullptr;
        }
        b->videoInit_ = true;
        // Without a window system SDL falls back to an invisible window; a player would
        // see nothing while the game runs. Such a driver counts only when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            !(asked && *asked)) {
            error = "no display: no window system answers (DISPLAY and WAYLAND_DISPLAY are unset or unreachable); "
                    "start the game from a desktop session, or set DISPLAY or WAYLAND_DISPLAY to a running one "
                    "(--headless cannot be played: it draws nothing and replays only a --script)";
            return nullptr;
        }
        SDL_Window* w =
            SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                             config.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
        if (!w) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        b->window_ = w;
        std::unique_ptr<SdlRenderer> r = SdlRenderer::createForWindow(w, config.vsync, error);
        if (!r) return nullptr;
        b->renderer_ = std::move(r);
        // Images larger than a texture can hold are refused before they are decoded.
        SDL_RendererInfo info{};
        if (SDL_Renderer* sdl = SDL_GetRenderer(w); sdl && SDL_GetRendererInfo(sdl, &info) == 0)
            setMaxImageSide(std::min(info.max_texture_width, info.max_texture_height));
        break;
    }
    case RenderMode::Software: {
        std::unique_ptr<SdlRenderer> r = SdlRenderer::createSoftware(config.width, config.height, error);
        if (!r) return nullptr;
        b->renderer_ = std::move(r);
        break;
    }
    case RenderMode::None: b->renderer_ = std::make_unique<NullRenderer>(); break;
    }

    if (config.audio == AudioMode::Mixer) {
        std::string why;
        if (std::unique_ptr<MixerAudio> mixer = MixerAudio::create(why)) {
            b->audioInit_ = true;
            Audio::getInstance().setBackend(std::move(mixer));
        } else {
            log("Audio: %s; playing silently", why.c_str());
            Audio::getInstance().setBackend(std::make_unique<SilentAudioBackend>());
        }
    } else {
        Audio::getInstance().setBackend(std::make_unique<SilentAudioBackend>());
    }
    Director::getInstance()->setRenderer(b->renderer_.get());
    return b;
}

Backend::~Backend()
{
    Director* d = Director::getInstance();
    if (d->getRenderer() == renderer_.get()) d->setRenderer(nullptr);
    if (audioInit_) {
        Audio::getInstance().setBackend(std::make_unique<SilentAudioBackend>());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    renderer_.reset();
    if (window_) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
        setMaxImageSide(0);
    }
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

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
    return SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Backend::isFullscreen() const
{
    return window_ && (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Backend::setBackground(bool background, std::vector<HostEvent>& out)
{
    // Background and foreground alternate: the game stops and restarts its clock once each.
    if (background == background_) return;
    background_ = background;
    out.push_back({background ? HostEvent::Type::Background : HostEvent::Type::Foreground});
}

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

void Backend::pollEvents(std::vector<HostEvent>& out)
{
    if (!videoInit_) return;
    using Type = HostEvent::Type;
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
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = false;
                out.push_back({Type::TouchUp, float(e.button.x), float(e.button.y), {}, kMouseTouchId});
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
                out.push_back({Type::TouchMove, float(e.motion.x), float(e.motion.y), {}, kMouseTouchId});
            break;
        case SDL_FINGERDOWN: {
            if (isTouchpad(e.tfinger.touchId) || fingerSlot(e.tfinger.fingerId) >= 0) break;
            int slot = 0;
            while (slot < kMaxFingers && fingerDown_[slot]) ++slot;
            if (slot == kMaxFingers) break; // more fingers than we follow: the extra one is ignored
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
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out.push_back({Type::Resized, float(e.window.data1), float(e.window.data2)});
                break;
            default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: setBackground(true, out); break;
        case SDL_APP_DIDENTERFOREGROUND: setBackground(false, out); break;
        default: break;
        }
    }
}

} // namespace qe
