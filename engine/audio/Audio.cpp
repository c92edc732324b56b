/*
 * Passes music and effect calls on to the backend in place, turning the caller's file names into
 * full paths on the way. A call that plays, stops or loads is first recorded under the caller's
 * own file name, if a recording backend listens, and then forwarded; a name that cannot be found
 * ends there. Effects to be played go through a cache of resolved names, while music and preloads
 * search each time. musicFile_ follows the music through start, stop, shutdown and a change of
 * backend.
 */
#include "engine/audio/Audio.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace qe {

void RecordingAudioBackend::record(const char* name, const std::string& file, std::vector<float> args)
{
    calls_.push_back({name, file, std::move(args)});
}

Audio& Audio::getInstance()
{
    static Audio* audio = new Audio(); // lives for the process
    return *audio;
}

// Starts silent, so the front can be called before a backend is chosen.
Audio::Audio() : backend_(std::make_unique<SilentAudioBackend>()) {}

// Null is turned into a silent backend, so backend_ always points to something and the other
// methods call it unchecked. The new backend knows nothing of the old one's track, so its name is
// dropped.
void Audio::setBackend(std::unique_ptr<AudioBackend> backend)
{
    backend_ = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
    musicFile_.clear();
}

RecordingAudioBackend* Audio::getRecording() const { return dynamic_cast<RecordingAudioBackend*>(backend_.get()); }

std::string Audio::resolve(const std::string& file)
{
    if (file.empty()) return "";
    std::string full = FileUtils::instance().fullPathForFilename(file);
    // insert reports true just the first time a name goes in, so a missing file is logged once
    // however often it is asked for.
    if (full.empty() && reported_.insert(file).second) log("Audio: %s: file not found", file.c_str());
    return full;
}

const std::string& Audio::resolveCached(std::string_view file)
{
    const uint64_t generation = FileUtils::instance().lookupGeneration();
    // A changed generation drops the failures as well as the paths, so a file that was missing is
    // looked for again.
    if (generation != resolvedFor_) {
        resolved_.clear();
        resolvedFor_ = generation;
    }
    // The map compares string_views directly, so a hit builds no string.
    if (auto it = resolved_.find(file); it != resolved_.end()) return it->second;
    std::string name(file);
    std::string full = resolve(name);
    // Misses are stored too, as "". Map entries stay put as others are added, so the reference
    // holds until a later call clears the map.
    return resolved_.emplace(std::move(name), std::move(full)).first->second;
}

void Audio::record(const char* name, const std::string& file, std::initializer_list<float> args)
{
    if (RecordingAudioBackend* r = getRecording()) r->record(name, file, std::vector<float>(args));
}

void Audio::playBackgroundMusic(const std::string& file, bool loop)
{
    record("playBackgroundMusic", file, {loop ? 1.f : 0.f});
    const std::string full = resolve(file);
    // A missing file leaves the current track playing and its name in place.
    if (full.empty()) return;
    backend_->playBackgroundMusic(full, loop);
    musicFile_ = file;
}

void Audio::pauseBackgroundMusic()
{
    record("pauseBackgroundMusic", "");
    backend_->pauseBackgroundMusic();
}

void Audio::resumeBackgroundMusic()
{
    record("resumeBackgroundMusic", "");
    backend_->resumeBackgroundMusic();
}

void Audio::stopBackgroundMusic(bool releaseData)
{
    record("stopBackgroundMusic", "", {releaseData ? 1.f : 0.f});
    backend_->stopBackgroundMusic(releaseData);
    musicFile_.clear();
}

bool Audio::isBackgroundMusicPlaying() const { return backend_->isBackgroundMusicPlaying(); }

bool Audio::isBackgroundMusicPaused() const { return backend_->isBackgroundMusicPaused(); }

const std::string& Audio::getBackgroundMusicFile() const
{
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    // A track that was not looped may have ended by itself.
    return isBackgroundMusicPlaying() || isBackgroundMusicPaused() ? musicFile_ : none;
}

void Audio::preloadBackgroundMusic(const std::string& file)
{
    record("preloadBackgroundMusic", file);
    const std::string full = resolve(file);
    if (!full.empty()) backend_->preloadBackgroundMusic(full);
}

void Audio::preloadEffect(const std::string& file)
{
    record("preloadEffect", file);
    const std::string full = resolve(file);
    if (!full.empty()) backend_->preloadEffect(full);
}

void Audio::resolveAhead(const std::vector<std::string>& files)
{
    for (const std::string& file : files) resolveCached(file);
}

void Audio::unloadEffect(const std::string& file)
{
    record("unloadEffect", file);
    // Searches directly instead of through resolve, so unloading a missing file logs nothing.
    const std::string full = FileUtils::instance().fullPathForFilename(file);
    if (!full.empty()) backend_->unloadEffect(full);
}

unsigned Audio::playEffect(std::string_view file, bool loop, float pitch, float pan, float gain)
{
    // Checked here as well as in record, because building the string for the argument would
    // allocate on each play.
    if (getRecording()) record("playEffect", std::string(file), {loop ? 1.f : 0.f, pitch, pan, gain});
    const std::string& full = resolveCached(file);
    if (full.empty()) return 0;
    return backend_->playEffect(full, loop, pitch, pan, gain);
}

void Audio::stopEffect(unsigned id)
{
    record("stopEffect", "", {float(id)});
    backend_->stopEffect(id);
}

void Audio::stopAllEffects()
{
    record("stopAllEffects", "");
    backend_->stopAllEffects();
}

void Audio::pauseAllEffects()
{
    record("pauseAllEffects", "");
    backend_->pauseAllEffects();
}

void Audio::resumeAllEffects()
{
    record("resumeAllEffects", "");
    backend_->resumeAllEffects();
}

void Audio::setBackgroundMusicVolume(float volume)
{
    record("setBackgroundMusicVolume", "", {volume});
    backend_->setBackgroundMusicVolume(volume);
}

void Audio::setEffectsVolume(float volume)
{
    record("setEffectsVolume", "", {volume});
    backend_->setEffectsVolume(volume);
}

void Audio::shutDown()
{
    record("shutDown", "");
    backend_->shutDown();
    musicFile_.clear();
}

} // namespace qe
