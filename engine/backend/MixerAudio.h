#pragma once

#include "engine/audio/Audio.h"

#include <map>
#include <string>

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace qe {

// Music and effects through SDL2_mixer. Effect ids map to mixer channels.
class MixerAudio : public AudioBackend {
public:
    // nullptr (with error) when no audio device opens.
    static std::unique_ptr<MixerAudio> create(std::string& error);
    ~MixerAudio() override;

    const char* getName() const override { return "mixer"; }
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic(bool releaseData) override;
    bool isBackgroundMusicPlaying() const override;
    bool isBackgroundMusicPaused() const override;
    void preloadBackgroundMusic(const std::string& path) override;
    void preloadEffect(const std::string& path) override;
    void unloadEffect(const std::string& path) override;
    unsigned playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned id) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void setBackgroundMusicVolume(float v) override;
    void setEffectsVolume(float v) override;
    void shutDown() override;
    bool isOpen() const { return open_; }

private:
    MixerAudio() = default;
    // Opens the device (again, after shutDown); false, reported once, when it does not open.
    static bool openDevice(std::string& error);
    bool reopen();
    Mix_Music* music(const std::string& path);
    Mix_Chunk* chunk(const std::string& path);

    std::map<std::string, Mix_Music*> musics_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<unsigned, int> channels_; // effect id -> channel
    std::string current_;
    unsigned nextId_ = 0;
    float effectsVolume_ = 1.f;
    float musicVolume_ = 1.f;
    bool open_ = true;
    bool reopenReported_ = false;
};

} // namespace qe
