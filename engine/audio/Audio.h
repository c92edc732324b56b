#pragma once

#include <initializer_list>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qe {

// Where sound goes. Files arrive resolved (full paths); "" means the file was not found.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* getName() const = 0;
    virtual void playBackgroundMusic(const std::string& path, bool loop) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual void stopBackgroundMusic(bool releaseData) = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
    // Started and paused, not stopped since.
    virtual bool isBackgroundMusicPaused() const = 0;
    virtual void preloadBackgroundMusic(const std::string& path) = 0;
    virtual void preloadEffect(const std::string& path) = 0;
    virtual void unloadEffect(const std::string& path) = 0;
    // 0 when nothing plays.
    virtual unsigned playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void setBackgroundMusicVolume(float v) = 0;
    virtual void setEffectsVolume(float v) = 0;
    // Stops everything, frees every loaded sound and lets the device go. The next call
    // that plays opens the device again.
    virtual void shutDown() = 0;
};

// Plays nothing and keeps only the music's state, so the game reads the same answers as
// with a device. What the host uses without one (headless, no sound card).
class SilentAudioBackend : public AudioBackend {
public:
    const char* getName() const override { return "silent"; }
    void playBackgroundMusic(const std::string&, bool) override
    {
        musicPlaying_ = true;
        musicPaused_ = false;
    }
    void pauseBackgroundMusic() override
    {
        if (musicPlaying_) musicPaused_ = true;
    }
    void resumeBackgroundMusic() override { musicPaused_ = false; }
    void stopBackgroundMusic(bool) override { musicPlaying_ = musicPaused_ = false; }
    bool isBackgroundMusicPlaying() const override { return musicPlaying_ && !musicPaused_; }
    bool isBackgroundMusicPaused() const override { return musicPlaying_ && musicPaused_; }
    void preloadBackgroundMusic(const std::string&) override {}
    void preloadEffect(const std::string&) override {}
    void unloadEffect(const std::string&) override {}
    unsigned playEffect(const std::string& path, bool, float, float, float) override
    {
        return path.empty() ? 0 : ++lastId_;
    }
    void stopEffect(unsigned) override {}
    void stopAllEffects() override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void setBackgroundMusicVolume(float) override {}
    void setEffectsVolume(float) override {}
    void shutDown() override { musicPlaying_ = musicPaused_ = false; }

private:
    bool musicPlaying_ = false;
    bool musicPaused_ = false;
    unsigned lastId_ = 0;
};

// Silent, and remembers every call the Audio front receives; for tests only (the list
// grows with every call and is cleared only by clearCalls()).
class RecordingAudioBackend : public SilentAudioBackend {
public:
    struct Call {
        std::string name; // the Audio method, e.g. "playEffect"
        std::string file; // as the caller named it
        std::vector<float> args;
    };
    const char* getName() const override { return "recording"; }
    const std::vector<Call>& getCalls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The Audio front records here (with the caller's file name) before forwarding.
    void record(const char* name, const std::string& file, std::vector<float> args = {});

private:
    std::vector<Call> calls_;
};

// Background music and sound effects. The backend is chosen at start-up (the mixer, or
// the silent one); until then a silent backend is in place. A file that cannot
// be found is reported once through qe::log and otherwise ignored.
class Audio {
public:
    static Audio& getInstance();
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* getBackend() const { return backend_.get(); }
    // The recording backend when it is the one in use, else nullptr.
    RecordingAudioBackend* getRecording() const;

    void playBackgroundMusic(const std::string& file, bool loop = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void stopBackgroundMusic(bool releaseData = false);
    bool isBackgroundMusicPlaying() const;
    // Music that was started and paused and can be resumed where it stopped.
    bool isBackgroundMusicPaused() const;
    // The file (as the caller named it) of the music that is playing or paused; empty
    // when none is.
    const std::string& getBackgroundMusicFile() const;
    void preloadBackgroundMusic(const std::string& file);
    void preloadEffect(const std::string& file);
    void unloadEffect(const std::string& file);
    // Finds the files of sounds a level is about to play, so that their first play finds
    // them without allocating; nothing is played or loaded.
    void resolveAhead(const std::vector<std::string>& files);
    // Resolves each name once (until the search paths change): playing a sound in a
    // steady frame allocates nothing.
    unsigned playEffect(std::string_view file, bool loop = false, float pitch = 1.f, float pan = 0.f, float gain = 1.f);
    void stopEffect(unsigned id);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void setBackgroundMusicVolume(float volume);
    void setEffectsVolume(float volume);
    // Stops the music and every effect, frees what was loaded and closes the device; the
    // next sound played opens it again.
    void shutDown();

private:
    Audio();
    std::string resolve(const std::string& file);
    const std::string& resolveCached(std::string_view file);
    // Builds the call only when a recording backend listens: the silent one costs nothing.
    void record(const char* name, const std::string& file, std::initializer_list<float> args = {});
    std::unique_ptr<AudioBackend> backend_;
    std::set<std::string> reported_;
    std::map<std::string, std::string, std::less<>> resolved_; // name -> full path or ""
    uint64_t resolvedFor_ = 0;                                 // the search paths they were resolved against
    std::string musicFile_;
};

} // namespace qe
