/*
 * Plays music and effects through SDL_mixer and keeps loaded files in maps keyed by path, so
 * repeated plays reuse them. The object is either open or shut down. Shutting down frees the
 * loaded data and closes the device; a later play or preload opens it again through reopen(),
 * while stop, pause and resume leave a closed device alone. Volumes are remembered in both states.
 * Each started effect gets a fresh id that leads to its mixer channel, and channels are reused, so
 * old ids must be dropped when a channel starts a new sound.
 */
#include "engine/backend/MixerAudio.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <dlfcn.h>
#include <iterator>

namespace qe {
namespace {

// On a machine without a sound card, ALSA prints a dozen lines of its configuration
// errors to stderr while SDL probes it; SDL's own error already says what failed. The
// library is quiet only while the device is opened and keeps its usual reporting after.
class QuietAlsaProbe {
public:
    QuietAlsaProbe()
    {
        // SDL loads the same library by this name; the handle keeps one instance alive.
        static void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        // Without the library or the symbol the pointer stays null, and both constructor and
        // destructor do nothing.
        if (lib) setHandler_ = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
        if (setHandler_) setHandler_(&ignore);
    }
    ~QuietAlsaProbe()
    {
        if (setHandler_) setHandler_(nullptr); // the library's default handler again
    }
    // A copy would restore the default handler when it died, while the original still meant to
    // keep the library quiet.
    QuietAlsaProbe(const QuietAlsaProbe&) = delete;
    QuietAlsaProbe& operator=(const QuietAlsaProbe&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void ignore(const char*, int, const char*, int, const char*, ...) {}
    SetHandler setHandler_ = nullptr;
};

} // namespace

bool MixerAudio::openDevice(std::string& error)
{
    QuietAlsaProbe quiet;
    // The result is not examined: a missing decoder shows up later, when a file of that format
    // fails to load.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    // 44100 samples a second in stereo; a buffer of 1024 samples lasts about 23 ms.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // The error text is copied before Mix_Quit() runs.
        error = std::string("no sound device (") + Mix_GetError() + ")";
        Mix_Quit();
        return false;
    }
    // At most 32 effects sound at once; a further playEffect() finds no free channel and returns
    // 0.
    Mix_AllocateChannels(32);
    return true;
}

std::unique_ptr<MixerAudio> MixerAudio::create(std::string& error)
{
    // Remembers whether the subsystem was already running, so that a failed open shuts down only
    // what was started here.
    const bool ownsSubsystem = !SDL_WasInit(SDL_INIT_AUDIO);
    if (ownsSubsystem) {
        QuietAlsaProbe quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no sound device (") + SDL_GetError() + ")";
            return nullptr;
        }
    }
    if (!openDevice(error)) {
        if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<MixerAudio>(new MixerAudio());
}

MixerAudio::~MixerAudio() { shutDown(); }

void MixerAudio::shutDown()
{
    // Makes a second call harmless, which matters because the destructor calls this again after an
    // explicit shutDown().
    if (!open_) return;
    // Playback stops before the data it reads is freed, and the data is freed before the device
    // closes. nextId_ is not reset, so ids handed out earlier do not match sounds played after a
    // reopen.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [p, m] : musics_) Mix_FreeMusic(m);
    for (auto& [p, c] : chunks_) Mix_FreeChunk(c);
    musics_.clear();
    chunks_.clear();
    channels_.clear();
    current_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    open_ = false;
}

bool MixerAudio::reopen()
{
    if (open_) return true;
    std::string error;
    if (!openDevice(error)) {
        // A closed device is tried again on each play or preload, so the failure is logged once
        // until an open succeeds.
        if (!reopenReported_) log("Audio: %s; playing silently", error.c_str());
        reopenReported_ = true;
        return false;
    }
    open_ = true;
    reopenReported_ = false;
    // The volumes outlive the device.
    Mix_VolumeMusic(int(std::lround(MIX_MAX_VOLUME * musicVolume_)));
    Mix_Volume(-1, int(std::lround(MIX_MAX_VOLUME * effectsVolume_)));
    return true;
}

Mix_Music* MixerAudio::music(const std::string& path)
{
    // The map owns the pointer and callers only borrow it. A failed load is not stored, so the
    // next request tries the file again.
    if (auto it = musics_.find(path); it != musics_.end()) return it->second;
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) {
        log("Audio: %s: cannot be played (%s)", path.c_str(), Mix_GetError());
        return nullptr;
    }
    musics_[path] = m;
    return m;
}

Mix_Chunk* MixerAudio::chunk(const std::string& path)
{
    if (auto it = chunks_.find(path); it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) {
        log("Audio: %s: cannot be played (%s)", path.c_str(), Mix_GetError());
        return nullptr;
    }
    chunks_[path] = c;
    return c;
}

void MixerAudio::playBackgroundMusic(const std::string& path, bool loop)
{
    if (!reopen()) return;
    Mix_Music* m = music(path);
    if (!m) return;
    // For music the number is how many times to play, so 1 means once; for a channel in
    // playEffect() it is the number of extra repeats, so once is 0.
    Mix_PlayMusic(m, loop ? -1 : 1);
    current_ = path;
}

void MixerAudio::pauseBackgroundMusic()
{
    if (open_) Mix_PauseMusic();
}

void MixerAudio::resumeBackgroundMusic()
{
    if (open_) Mix_ResumeMusic();
}

void MixerAudio::stopBackgroundMusic(bool releaseData)
{
    if (!open_) return;
    Mix_HaltMusic();
    if (releaseData && !current_.empty()) {
        // Only the current track is released, and only after it was halted. Other tracks stay
        // loaded until shutDown().
        if (auto it = musics_.find(current_); it != musics_.end()) {
            Mix_FreeMusic(it->second);
            musics_.erase(it);
        }
    }
    current_.clear();
}

bool MixerAudio::isBackgroundMusicPlaying() const { return open_ && Mix_PlayingMusic() && !Mix_PausedMusic(); }
// The mixer reports paused music as playing as well.
bool MixerAudio::isBackgroundMusicPaused() const { return open_ && Mix_PlayingMusic() && Mix_PausedMusic(); }

void MixerAudio::preloadBackgroundMusic(const std::string& path)
{
    if (reopen()) music(path);
}

void MixerAudio::preloadEffect(const std::string& path)
{
    if (reopen()) chunk(path);
}

void MixerAudio::unloadEffect(const std::string& path)
{
    if (!open_) return;
    auto it = chunks_.find(path);
    if (it == chunks_.end()) return;
    // A chunk may not be freed while a channel plays it.
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
        if (Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    // Ids of the halted channels may stay in channels_; they are dropped when the channel is used
    // again.
    Mix_FreeChunk(it->second);
    chunks_.erase(it);
}

unsigned MixerAudio::playEffect(const std::string& path, bool loop, float /*pitch: the mixer has none*/, float pan,
                                float gain)
{
    if (!reopen()) return 0;
    Mix_Chunk* c = chunk(path);
    if (!c) return 0;
    const int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0) return 0;
    // A channel keeps its volume between sounds, so it is set for each play. An effects volume of
    // 0.5 with a gain of 0.5 gives 32 of 128.
    Mix_Volume(ch, int(std::lround(MIX_MAX_VOLUME * effectsVolume_ * std::fmax(0.f, std::fmin(1.f, gain)))));
    const float p = std::fmax(-1.f, std::fmin(1.f, pan));
    // Panning only lowers the far side: 0 gives 255 and 255, 0.5 gives 128 left and 255 right, and
    // -1 gives 255 and 0.
    Mix_SetPanning(ch, Uint8(std::lround(255.f * std::fmin(1.f, 1.f - p))),
                   Uint8(std::lround(255.f * std::fmin(1.f, 1.f + p))));
    // An old id of this channel must not stop the new sound.
    for (auto it = channels_.begin(); it != channels_.end();)
        it = it->second == ch ? channels_.erase(it) : std::next(it);
    // Counting starts at 1, which leaves 0 to mean that nothing was played.
    const unsigned id = ++nextId_;
    channels_[id] = ch;
    return id;
}

void MixerAudio::stopEffect(unsigned id)
{
    auto it = channels_.find(id);
    if (!open_ || it == channels_.end()) return;
    Mix_HaltChannel(it->second);
    channels_.erase(it);
}

void MixerAudio::stopAllEffects()
{
    if (open_) Mix_HaltChannel(-1);
    channels_.clear();
}

void MixerAudio::pauseAllEffects()
{
    if (open_) Mix_Pause(-1);
}

void MixerAudio::resumeAllEffects()
{
    if (open_) Mix_Resume(-1);
}

void MixerAudio::setBackgroundMusicVolume(float v)
{
    // Clamped to 0 to 1 and kept even while the device is closed; reopen() applies it.
    musicVolume_ = std::fmax(0.f, std::fmin(1.f, v));
    if (open_) Mix_VolumeMusic(int(std::lround(MIX_MAX_VOLUME * musicVolume_)));
}

void MixerAudio::setEffectsVolume(float v)
{
    effectsVolume_ = std::fmax(0.f, std::fmin(1.f, v));
    if (open_) Mix_Volume(-1, int(std::lround(MIX_MAX_VOLUME * effectsVolume_)));
}

} // namespace qe
