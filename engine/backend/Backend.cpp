#include "engine/backend/Backend.h"

#include "engine/backend/MixerAudio.h"
#include "engine/backend/NullRenderer.h"
#include "engine/backend/SdlPlatform.h"
#include "engine/backend/SdlRenderer.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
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
    installed = true;
    return true;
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
                    "run with --headless to play without a window";
            return nullptr;
        }
        SDL_Window* w = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         config.width, config.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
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
    case RenderMode::None:
        b->renderer_ = std::make_unique<NullRenderer>();
        break;
    }

    if (config.audio == AudioMode::Mixer) {
        std::string why;
        if (std::unique_ptr<MixerAudio> mixer = MixerAudio::create(why)) {
            b->audioInit_ = true;
            Audio::getInstance().setBackend(std::move(mixer));
        } else {
            log("Audio: %s; playing silently", why.c_str());
            Audio::getInstance().setBackend(std::make_unique<RecordingAudioBackend>());
        }
    } else {
        Audio::getInstance().setBackend(std::make_unique<RecordingAudioBackend>());
    }
    Director::getInstance()->setRenderer(b->renderer_.get());
    return b;
}

Backend::~Backend()
{
    Director* d = Director::getInstance();
    if (d->getRenderer() == renderer_.get()) d->setRenderer(nullptr);
    if (audioInit_) {
        Audio::getInstance().setBackend(std::make_unique<RecordingAudioBackend>());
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

void Backend::setBackground(bool background, std::vector<HostEvent>& out)
{
    // Background and foreground alternate: the game stops and restarts its clock once each.
    if (background == background_) return;
    background_ = background;
    out.push_back({background ? HostEvent::Type::Background : HostEvent::Type::Foreground});
}

void Backend::pollEvents(std::vector<HostEvent>& out)
{
    if (!videoInit_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            out.push_back({HostEvent::Type::Quit});
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                out.push_back({HostEvent::Type::MouseDown, float(e.button.x), float(e.button.y)});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                out.push_back({HostEvent::Type::MouseUp, float(e.button.x), float(e.button.y)});
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) out.push_back({HostEvent::Type::MouseMove, float(e.motion.x), float(e.motion.y)});
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat)
                out.push_back({HostEvent::Type::KeyDown, 0.f, 0.f, SDL_GetKeyName(e.key.keysym.sym)});
            break;
        case SDL_KEYUP:
            out.push_back({HostEvent::Type::KeyUp, 0.f, 0.f, SDL_GetKeyName(e.key.keysym.sym)});
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            // Not hidden/shown: a window manager unmaps the window while it takes it over.
            case SDL_WINDOWEVENT_MINIMIZED: setBackground(true, out); break;
            // A window minimised from maximised comes back as maximised, not restored.
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: setBackground(false, out); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out.push_back({HostEvent::Type::Resized, float(e.window.data1), float(e.window.data2)});
                break;
            default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: setBackground(true, out); break;
        case SDL_APP_DIDENTERFOREGROUND: setBackground(false, out); break;
        default:
            break;
        }
    }
}

} // namespace qe
