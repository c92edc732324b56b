#pragma once

// Decodes sound files through SDL2_mixer into the open device's sample format, so tests can
// look at what the game would actually hear.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/MixerAudio.h"

namespace soundtest {

// The mixer on the dummy driver. Null with `why` when no device opens even so.
inline std::unique_ptr<qe::MixerAudio> OpenMixer(std::string& why) { return qe::MixerAudio::create(why); }

struct Decoded {
    std::vector<float> mono; // channels averaged, -1..1
    int rate = 0;
    std::string error; // empty when decoding worked
    double Seconds() const { return rate ? static_cast<double>(mono.size()) / rate : 0.0; }
};

// Whole file through Mix_LoadWAV; the device must be open and deliver signed 16-bit.
inline Decoded Decode(const std::string& path)
{
    Decoded d;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) {
        d.error = "mixer not open";
        return d;
    }
    if (format != AUDIO_S16SYS) {
        d.error = "device format is not signed 16-bit";
        return d;
    }
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) {
        d.error = Mix_GetError();
        if (d.error.empty()) d.error = "not decoded";
        return d;
    }
    const size_t frames = c->alen / (2u * static_cast<unsigned>(channels));
    d.mono.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int ch = 0; ch < channels; ++ch) {
            int16_t s;
            std::memcpy(&s, c->abuf + (i * channels + ch) * 2, 2);
            sum += s / 32768.f;
        }
        d.mono[i] = sum / channels;
    }
    d.rate = rate;
    Mix_FreeChunk(c);
    return d;
}

inline float Db(float linear) { return 20.f * std::log10(std::max(linear, 1e-9f)); }

// Root mean square of `count` samples from `from`, read round the end as a loop does.
inline float LoopRms(const std::vector<float>& v, long from, size_t count)
{
    const long n = static_cast<long>(v.size());
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const float x = v[static_cast<size_t>(((from + static_cast<long>(i)) % n + n) % n)];
        sum += static_cast<double>(x) * x;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

inline float Peak(const std::vector<float>& v)
{
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

} // namespace soundtest
