// Synthesises the game's music and sound effects: every sound the tables and the screens
// name, as 16-bit PCM WAV at 44.1 kHz, then encodes each to MP3 with Debian's `lame`.
// Run by hand; the MP3 files under content/ress/sound/ are committed.
//   quorel-sound-gen OUTDIR [--wav] [--lame PATH] [NAME...]
// --wav keeps the WAV files next to the MP3s; NAMEs limit the run to those sounds.
//
// Music is loops from a small step sequencer (lead, bass, arpeggio, drums). Notes
// that ring past the end of a loop wrap round onto its start, and the lead's echo runs
// circularly, so the loop point is seamless. Effects are mono, built from oscillators,
// filtered noise and envelopes. Everything is deterministic: same binary, same files.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Turns tables of songs and effects into sample buffers and then files. Run walks Songs and
// Effects; a song goes through RenderSong, which parses its text patterns and adds rendered voices
// to a looping Bus, while an effect's maker usually fills a mono buffer sample by sample. Both
// then pass through Master to Emit, which writes a WAV and has it encoded. Oscillators, filters
// and noise sources carry state from one sample to the next, so each voice creates its own and
// must call them in time order. Bad table text throws, and main reports it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265358979f;

using Mono = std::vector<float>;
// Both channels must have the same length: WriteWav takes its frame count from the first channel
// and reads the others up to that index.
struct Stereo {
    Mono l, r;
};

// Negative times become 0 before the cast, because a negative value cast to an unsigned size would
// turn huge. Rounds to the nearest sample: 0.25 s gives 11025.
size_t Samples(float seconds) { return static_cast<size_t>(std::lround(std::max(0.f, seconds) * kRate)); }

// Equal temperament around note 69 at 440 Hz, twelve notes to a doubling: note 57 gives 220 Hz and
// note 81 gives 880 Hz. ParseNote numbers its notes to match, with A4 as 69.
float Midi(int note) { return 440.f * std::pow(2.f, (note - 69) / 12.f); }

// Exponential glide from a to b as x goes 0..1: pitch and cutoff sweeps sound even.
float Glide(float a, float b, float x) { return a * std::pow(b / a, std::clamp(x, 0.f, 1.f)); }

// Falls to about 0.37 after one tau, 0.05 after three and 0.001 after about seven, which helps
// when choosing how long a buffer an envelope needs.
float Decay(float t, float tau) { return std::exp(-t / tau); }

// Linear rise over `attack`, then exponential fall.
float Hit(float t, float attack, float tau) { return t < attack ? t / attack : Decay(t - attack, tau); }

// A xorshift generator with its own state, used instead of the standard distributions, whose
// output may differ between libraries. A fixed seed therefore gives the same noise on each run, as
// long as the number and order of draws stay the same.
class Rng {
public:
    // Zero is replaced because shifting and xoring zero gives zero again, and the generator would
    // never leave it.
    explicit Rng(uint32_t seed) : s_(seed ? seed : 1u) {}
    uint32_t Next()
    {
        // The shifts 13, 17 and 5 are a known full-period set: starting from a non-zero state, the
        // sequence passes through every other non-zero 32-bit value before it repeats.
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^23 to get 0 up to 2
    // before shifting down. The result is in [-1, 1): 0 gives -1, 8388608 gives 0 and 12582912
    // gives 0.5.
    float Bipolar() { return static_cast<float>(Next() >> 8) / 8388608.f - 1.f; }
    // The same 24 bits over 2^24, so the result is in [0, 1) and never reaches 1. A test such as
    // Unit() < 0.004 passes about four times in a thousand draws.
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.f; }

private:
    uint32_t s_;
};

// State-variable filter (trapezoidal); stays stable while the cutoff moves every sample.
class Svf {
public:
    struct Out {
        // The three outputs come from one step and add back up to the input as low + band / q +
        // high, so a caller can pick one without running another filter.
        float low, band, high;
    };
    // Handles one sample and updates the state, so a filter must see one signal, in order, once
    // per sample. Cutoff is in Hz and may differ on each call. A higher q means less damping and a
    // sharper peak at the cutoff; it must not be zero.
    Out Run(float x, float cutoff, float q)
    {
        // The tangent below runs off to infinity at half the sample rate, so the cutoff stops at
        // 0.45 * 44100 = 19845 Hz, where g is about 6.3. The floor of 20 Hz keeps g above zero
        // even when a modulated cutoff swings negative.
        cutoff = std::clamp(cutoff, 20.f, 0.45f * kRate);
        const float g = std::tan(kPi * cutoff / kRate), k = 1.f / q;
        // These factors solve the filter's feedback loop for the current sample directly, rather
        // than feeding back the previous output. That is what lets the cutoff jump between samples
        // without the filter blowing up.
        const float a1 = 1.f / (1.f + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const float v3 = x - ic2_;
        const float v1 = a1 * ic1_ + a2 * v3;
        const float v2 = ic2_ + a2 * ic1_ + a3 * v3;
        // v1 and v2 are the midpoints of the trapezoidal step, so the new state lies as far beyond
        // the midpoint as the old one lay before it. Both lines must follow the computation of v1
        // and v2, which reads the old state.
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        return {v2, v1, x - k * v1 - v2};
    }

private:
    float ic1_ = 0, ic2_ = 0;
};

enum class Wave { Sine, Square, Saw, Triangle };

// Smooths the jump of a square or saw to keep the top octave free of aliasing hiss.
float PolyBlep(float t, float dt)
{
    // Within one sample after the jump. The correction runs from -1 at the jump to 0 one step
    // later, so a rising edge from -1 to 1 is pulled to 0, its middle, at the jump itself.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    // Within one sample before the jump, the mirror image: the correction grows from 0 to 1 as the
    // phase reaches the wrap, lifting a square's -1 towards the same middle value.
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    // Further than one step from the jump the plain waveform is left as it is.
    return 0;
}

// Keeps a running phase measured in cycles instead of computing it from the time. A frequency that
// changes on each sample then bends the pitch smoothly, with no jump in the wave.
class Osc {
public:
    explicit Osc(float phase = 0) : phase_(phase) {}
    // Returns the value at the current phase and then advances, so with the default phase the
    // first sine sample is 0. `duty` is the fraction of the cycle a square spends high; the other
    // waves ignore it.
    float Next(Wave w, float freq, float duty = 0.5f)
    {
        // At most half a cycle per sample, the highest frequency the sample rate can carry. The
        // cap also keeps the two correction zones of PolyBlep from overlapping.
        const float dt = std::min(freq / kRate, 0.5f);
        const float t = phase_;
        float v = 0;
        switch (w) {
        case Wave::Sine: v = std::sin(2 * kPi * t); break;
        // A saw drops from 1 to -1 at the wrap, the opposite of the square's rising edge, so the
        // correction is subtracted.
        case Wave::Saw: v = 2 * t - 1 - PolyBlep(t, dt); break;
        // Starts at 1, reaches -1 at half a cycle and returns. Only the slope breaks, not the
        // value, so there is no jump to smooth.
        case Wave::Triangle: v = 4 * std::fabs(t - 0.5f) - 1; break;
        case Wave::Square: {
            v = (t < duty ? 1.f : -1.f) + PolyBlep(t, dt);
            // Shifts the phase so that the square's falling edge sits at u = 0, where PolyBlep
            // expects a jump. With duty 0.25, t = 0.25 gives u = 1, wrapped to 0, and t = 0.2
            // gives 0.95, just before the edge.
            float u = t + 1 - duty;
            u -= std::floor(u);
            v -= PolyBlep(u, dt);
            // For duty 0.125 the raw wave averages 0.125 - 0.875 = -0.75, which is what 2 * 0.125
            // - 1 yields. Taking it away leaves a wave between -0.25 and 1.75, so narrow pulses
            // peak higher than a plain square.
            v -= 2 * duty - 1; // a narrow pulse sits off centre; keep the mix free of DC
            break;
        }
        }
        phase_ += dt;
        // Keeps the phase in [0, 1), which PolyBlep and the waveform formulas rely on, and stops
        // float precision from wearing away over a long note.
        phase_ -= std::floor(phase_);
        return v;
    }

private:
    float phase_;
};

// Attack, decay to sustain while the gate is held, then a linear release.
struct Adsr {
    // Attack, decay and release are seconds; sustain is a level from 0 to 1, where 1 is the peak
    // at the end of the attack.
    float attack, decay, sustain, release;
    // The level as if the gate never closed. At uses it both during the note and to find where the
    // release begins.
    float Held(float t) const
    {
        if (t < attack) return t / attack;
        if (t < attack + decay) return 1 - (1 - sustain) * (t - attack) / decay;
        return sustain;
    }
    // The release starts from the level reached when the gate closes, not from the sustain level,
    // so short notes do not jump. With LeadNote's envelope and a gate of 0.066 s, the decay is
    // half done at 1 - 0.35 * 0.5 = 0.825, and the release falls from there, reaching 0 after
    // another 0.08 s.
    float At(float t, float gate) const
    {
        if (t < gate) return Held(t);
        return Held(gate) * std::max(0.f, 1 - (t - gate) / release);
    }
};

// ---------------------------------------------------------------------------------------
// Music voices

struct LeadOpts {
    Wave wave = Wave::Square;
    // Only a square lead reads this; triangle and saw leads carry a value without effect.
    float duty = 0.25f;
    float bend = 0;         // semitones reached at the end of the gate
    float vibrato = 0.004f; // depth as a frequency ratio
};

// Renders one note of `gate` seconds plus its release, so the buffer ends as the envelope reaches
// zero. The gate must be above zero, because the bend divides by it. Position, volume and panning
// are left to the caller.
Mono LeadNote(float freq, float gate, const LeadOpts& o)
{
    const Adsr env{0.006f, 0.12f, 0.65f, 0.08f};
    Mono v(Samples(gate + env.release));
    Osc osc;
    Osc sub;
    Svf tone;
    for (size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Vibrato waits 0.12 s, so quick notes stay steady, and its sine starts from 0 there, so
        // the pitch does not jump. A depth of 0.004 moves the pitch by about 7 hundredths of a
        // semitone each way, 5.5 times a second.
        const float vib = t > 0.12f ? 1 + o.vibrato * std::sin(2 * kPi * 5.5f * (t - 0.12f)) : 1.f;
        // Slides evenly in semitones over the gate and then holds through the release. A bend of
        // -0.6 ends at 2^(-0.05), about 0.966, taking a 440 Hz note down to roughly 425 Hz.
        const float bend = std::pow(2.f, o.bend * std::min(t / gate, 1.f) / 12.f);
        const float f = freq * vib * bend;
        // The triangle an octave below follows the same vibrato and bend, so the two layers stay
        // in tune with each other.
        const float x = osc.Next(o.wave, f, o.duty) + 0.3f * sub.Next(Wave::Triangle, f * 0.5f);
        v[i] = tone.Run(x, 5200, 0.7f).low * env.At(t, gate);
    }
    return v;
}

// A saw with a square an octave below it, both through one low-pass filter. The buffer covers the
// gate and the 0.04 s release, as in LeadNote.
Mono BassNote(float freq, float gate)
{
    const Adsr env{0.003f, 0.1f, 0.8f, 0.04f};
    Mono v(Samples(gate + env.release));
    Osc saw, sq;
    Svf lp;
    for (size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = saw.Next(Wave::Saw, freq) + 0.5f * sq.Next(Wave::Square, freq * 0.5f);
        // The falling cutoff gives the pluck: it starts at 1960 Hz, is near 885 Hz after 0.07 s
        // and settles towards 260 Hz, so a long note begins bright and turns dull.
        v[i] = lp.Run(x, 260 + 1700 * Decay(t, 0.07f), 1.3f).low * env.At(t, gate);
    }
    return v;
}

// A plucked note whose own decay does most of the shaping. The 0.125 duty gives a thin pulse when
// `wave` is a square; with a triangle it changes nothing.
Mono ArpNote(float freq, float gate, Wave wave)
{
    Mono v(Samples(gate + 0.04f));
    Osc osc;
    Svf lp;
    for (size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The decay alone would still be audible when the buffer ends, so the last 0.04 s also
        // fades in a straight line to zero.
        const float rel = t < gate ? 1.f : std::max(0.f, 1 - (t - gate) / 0.04f);
        v[i] = lp.Run(osc.Next(wave, freq, 0.125f), 6000, 0.7f).low * Hit(t, 0.002f, 0.09f) * rel;
    }
    return v;
}

// A sine whose pitch drops quickly, pushed into tanh for weight, with a burst of noise at the
// front. The fixed seed makes each kick the same.
Mono Kick()
{
    Mono v(Samples(0.32f));
    Osc osc;
    Rng rng(11);
    for (size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Starts at 160 Hz, is near 87 Hz after 0.03 s and settles at 45 Hz; the fast drop is
        // heard as the beater's punch.
        const float f = 45 + 115 * Decay(t, 0.03f);
        const float click = t < 0.004f ? rng.Bipolar() * (1 - t / 0.004f) * 0.5f : 0.f;
        // The click is added after tanh, so the loud body does not squash it. The sum may pass 1,
        // which is fine because Master limits the finished mix.
        v[i] = std::tanh(1.6f * osc.Next(Wave::Sine, f) * Hit(t, 0.001f, 0.13f)) + click;
    }
    return v;
}

// Band-passed noise for the wires over two short sines for the skin. The sines fade faster than
// the noise, so the end of the hit is nearly all hiss.
Mono Snare()
{
    Mono v(Samples(0.25f));
    Osc a, b;
    Svf bp;
    Rng rng(23);
    for (size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float noise = bp.Run(rng.Bipolar(), 3600, 0.6f).band * 1.4f * Hit(t, 0.001f, 0.06f);
        const float body = (0.6f * a.Next(Wave::Sine, 185) + 0.3f * b.Next(Wave::Sine, 330)) * Decay(t, 0.04f);
        v[i] = noise + body;
    }
    return v;
}

// Noise for hats and crashes, told apart by length, decay, cutoff and seed. Two high-pass filters
// in a row cut the low end twice as steeply as one, which keeps the hiss clear of the other
// instruments.
Mono Cymbal(float seconds, float tau, float cutoff, uint32_t seed)
{
    Mono v(Samples(seconds));
    Svf hp, hp2;
    Rng rng(seed);
    for (size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = hp2.Run(hp.Run(rng.Bipolar(), cutoff, 0.7f).high, cutoff, 0.7f).high;
        v[i] = x * Hit(t, 0.0005f, tau);
    }
    return v;
}

// ---------------------------------------------------------------------------------------
// Sequencer

// A bus the length of the piece. Looped buses wrap what rings past the end onto the start.
class Bus {
public:
    // Sets the length for good; Add never grows the buffers. A looping bus that receives sound
    // must have a length above zero, since Add takes positions modulo it.
    Bus(size_t length, bool loop) : loop_(loop) { out_.l.assign(length, 0), out_.r.assign(length, 0); }
    // Mixes a voice in with equal-power panning: `pan` runs from -1 (left) to 1 (right) and
    // becomes an angle from 0 to 90 degrees. At the centre both channels get 0.707 of the gain, at
    // -1 the left gets all of it, so loudness stays even across the field.
    void Add(const Mono& v, size_t at, float gain, float pan)
    {
        const float a = (std::clamp(pan, -1.f, 1.f) + 1) * kPi / 4;
        const float gl = std::cos(a) * gain, gr = std::sin(a) * gain;
        const size_t n = out_.l.size();
        for (size_t i = 0; i < v.size(); ++i) {
            size_t j = at + i;
            // Past the end, a one-shot bus drops the rest of the voice, while a looped one carries
            // on from the start. The modulo, rather than one subtraction, also copes with a voice
            // longer than the whole loop.
            if (j >= n) {
                if (!loop_) break;
                j %= n;
            }
            out_.l[j] += v[i] * gl;
            out_.r[j] += v[i] * gr;
        }
    }
    Stereo& Out() { return out_; }
    size_t Length() const { return out_.l.size(); }

private:
    Stereo out_;
    bool loop_;
};

// Adds v into a looped mono bus at `at`, wrapping past the end.
void Place(Mono& bus, const Mono& v, size_t at)
{
    // Adds at full gain and without panning, because RenderSong needs the dry lead on one channel
    // first to derive the echo from it.
    for (size_t i = 0; i < v.size(); ++i) bus[(at + i) % bus.size()] += v[i];
}

// Reads a letter and an optional # or b, and moves `pos` past them so the caller can parse what
// follows. The result counts semitones from C, 0 to 11: "Db" gives 2 - 1 = 1 and leaves `pos` at
// 2.
int PitchClass(const std::string& s, size_t& pos)
{
    static const int kBase[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (pos >= s.size() || s[pos] < 'A' || s[pos] > 'G') throw std::runtime_error("bad note name \"" + s + "\"");
    int pc = kBase[s[pos++] - 'A'];
    if (pos < s.size() && s[pos] == '#')
        ++pc, ++pos;
    else if (pos < s.size() && s[pos] == 'b')
        --pc, ++pos;
    // Brings a sharpened B (12) or a flattened C (-1) back into 0 to 11.
    return (pc + 12) % 12;
}

// "C#5" -> MIDI note number.
int ParseNote(const std::string& s)
{
    size_t pos = 0;
    const int pc = PitchClass(s, pos);
    // Exactly one character, a digit, must remain after the name, so "C", "C10" and "C-1" are all
    // refused. "C#5" leaves "5" and gives 12 * 6 + 1 = 73.
    if (pos + 1 != s.size() || !std::isdigit(static_cast<unsigned char>(s[pos])))
        throw std::runtime_error("bad note \"" + s + "\" (want a name and an octave, e.g. C#5)");
    return 12 * (s[pos] - '0' + 1) + pc;
}

struct Chord {
    int root;               // pitch class
    std::vector<int> tones; // semitones above the root
};

// "Am", "Db", "E5" (power chord).
Chord ParseChord(const std::string& s)
{
    // What follows the root picks the chord: nothing is major, "m" minor, "5" root and fifth over
    // two octaves. So "E5" here is a chord on E, whereas ParseNote would read it as a single note.
    // Each kind has four tones, so the arpeggio cycles in the same rhythm whatever the chord.
    size_t pos = 0;
    Chord c{PitchClass(s, pos), {}};
    const std::string rest = s.substr(pos);
    if (rest.empty())
        c.tones = {0, 4, 7, 12};
    else if (rest == "m")
        c.tones = {0, 3, 7, 12};
    else if (rest == "5")
        c.tones = {0, 7, 12, 19};
    else
        throw std::runtime_error("bad chord \"" + s + "\"");
    return c;
}

// Splits on any run of whitespace. Where a table joins several string literals, each piece needs a
// space at the seam: a fused "B4:2G4:4" would be read by ParseLine as B4 for 2 steps, losing the
// G4, and surface later as a wrong step count.
std::vector<std::string> Words(const char* text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct NoteEvent {
    int step, length, note; // note < 0: rest
};

// "E5:2 r:1 G5:4" -> events on a 16th-note grid, starting at step `from`.
std::vector<NoteEvent> ParseLine(const char* text, int from, int& end)
{
    // Lays the notes end to end, so each starts where the one before stops. From step 64, "E5:2
    // r:1 G5:4" gives note 76 at 64, a rest at 66 and note 79 at 67, and sets `end` to 71, the
    // first free step, which RenderSong uses to check the phrase's length.
    std::vector<NoteEvent> out;
    int step = from;
    for (const auto& w : Words(text)) {
        const size_t colon = w.find(':');
        if (colon == std::string::npos) throw std::runtime_error("bad note token \"" + w + "\" (want NOTE:STEPS)");
        // atoi returns 0 when no number follows the colon, so the check below catches missing as
        // well as zero and negative lengths.
        const int len = std::atoi(w.c_str() + colon + 1);
        if (len <= 0) throw std::runtime_error("bad length in \"" + w + "\"");
        const std::string name = w.substr(0, colon);
        out.push_back({step, len, name == "r" ? -1 : ParseNote(name)});
        step += len;
    }
    end = step;
    return out;
}

struct DrumBar {
    // Three rows of 16 steps played together. The snare row takes s for a full hit and g for a
    // quiet one; characters RenderSong does not look for are silent, with dots used for rests.
    const char* kick;
    const char* snare;
    const char* hats; // h closed, o open, c crash
};

struct Song {
    // Serves both as the stem of the output file and as the name that selects the song on the
    // command line.
    const char* name;
    // Quarter notes per minute; a step is a quarter of that beat.
    float bpm;
    const char* chords; // one per bar
    const char* bass;   // 16 steps: R root, O octave, F fifth, - hold, . rest
    const char* arp;    // 16 steps: x next chord tone, . rest
    Wave arpWave;
    std::vector<DrumBar> drums;
    // A single digit indexes `drums`, so at most ten different bars can be named; `form` limits
    // `phrases` in the same way.
    const char* drumForm;             // one digit per bar: which drum bar
    std::vector<const char*> phrases; // four bars of melody each
    const char* form;                 // one character per four bars: phrase digit or '.'
    LeadOpts lead;
    // Levels before mastering. Master rescales the final peak, so these set the balance between
    // the parts, and how hard its soft limiter is driven, rather than the loudness of the file.
    float leadGain, bassGain, arpGain, drumGain;
};

// RenderSong indexes these patterns from 0 to 15 without looking at their length, so a short one
// has to be refused before rendering starts.
void CheckSteps(const char* what, const char* pattern, const Song& s)
{
    if (std::strlen(pattern) != 16)
        throw std::runtime_error(std::string(s.name) + ": " + what + " pattern \"" + pattern + "\" is not 16 steps");
}

// Feedback echo over a looped bus: run it round the loop until the wrap-around settles.
Mono CircularEcho(const Mono& dry, size_t delay, float feedback)
{
    // Each output sample takes the dry and wet signal one delay earlier, so repeats chain within a
    // pass. With 8 samples, delay 3 and feedback 0.32, a pulse at 6 gives 0.32 at 1, 0.10 at 4 and
    // 0.03 at 7. The next repeat, at 2, needs that value at 7, so it only appears, as 0.01, in the
    // second pass.
    Mono wet(dry.size(), 0.f);
    const size_t n = dry.size();
    for (int pass = 0; pass < 6; ++pass)
        for (size_t i = 0; i < n; ++i) {
            // Adding n before subtracting, and reducing the delay first, keeps the unsigned
            // arithmetic from going below zero.
            const size_t j = (i + n - delay % n) % n;
            wet[i] = feedback * (dry[j] + wet[j]);
        }
    return wet;
}

// Checks the song's layout, then renders the lead on a bus of its own, adds it with its echo to
// the mix, and finally goes bar by bar through bass, arpeggio and drums. Any mistake in the table
// throws with the song's name, so a broken song never reaches Emit.
Stereo RenderSong(const Song& s)
{
    const auto chords = Words(s.chords);
    const int bars = static_cast<int>(chords.size());
    if (bars % 4 != 0) throw std::runtime_error(std::string(s.name) + ": bar count is not a multiple of 4");
    if (static_cast<int>(std::strlen(s.drumForm)) != bars)
        throw std::runtime_error(std::string(s.name) + ": drum form does not name every bar");
    if (static_cast<int>(std::strlen(s.form)) * 4 != bars)
        throw std::runtime_error(std::string(s.name) + ": form does not cover every four bars");
    CheckSteps("bass", s.bass, s);
    CheckSteps("arpeggio", s.arp, s);

    // Four steps to a beat: at 150 beats per minute a step lasts 60 / 150 / 4 = 0.1 s.
    const float stepSec = 60.f / s.bpm / 4;
    const int steps = bars * 16;
    // Rounds the absolute time of a step instead of adding up rounded steps, so errors do not
    // build up. At 128 beats per minute a step is 5167.97 samples; 256 steps end at 1323000, where
    // steps of 5168 would drift 8 samples late.
    auto at = [&](int step) { return Samples(step * stepSec); };
    const size_t length = at(steps);
    Bus mix(length, true);

    Mono leadBus(length, 0.f);
    for (size_t seg = 0; seg < std::strlen(s.form); ++seg) {
        const char f = s.form[seg];
        if (f == '.') continue;
        // A character below '0' becomes a huge unsigned index, so the single comparison below
        // rejects it together with digits that are too high.
        const size_t idx = static_cast<size_t>(f - '0');
        if (idx >= s.phrases.size()) throw std::runtime_error(std::string(s.name) + ": form names a missing phrase");
        int end = 0;
        const int from = static_cast<int>(seg) * 64;
        for (const auto& e : ParseLine(s.phrases[idx], from, end)) {
            if (e.note < 0) continue;
            // The gate closes at 92% of the written length, so repeated notes are heard as
            // separate. The release may ring into the next note, or wrap round to the loop's
            // start.
            Place(leadBus, LeadNote(Midi(e.note), e.length * stepSec * 0.92f, s.lead), at(e.step));
        }
        // Shorter phrases would leave a hole before the next four bars and longer ones would play
        // over them, so the total has to be exactly 4 * 16 steps.
        if (end - from != 64)
            throw std::runtime_error(std::string(s.name) + ": phrase " + std::to_string(idx) + " holds " +
                                     std::to_string(end - from) + " steps, not 64");
    }
    // The echo comes three steps after each note, off the main beat. It is computed from the whole
    // finished lead, so the tail of the last phrase echoes into the first. Lead and echo then go
    // to opposite sides of the stereo field.
    const Mono echo = CircularEcho(leadBus, at(3), 0.32f);
    mix.Add(leadBus, 0, s.leadGain, -0.15f);
    mix.Add(echo, 0, s.leadGain * 0.6f, 0.5f);

    // The drum sounds do not depend on pitch or tempo, so each is rendered once and the same
    // buffer is added for each hit.
    const Mono kick = Kick(), snare = Snare();
    const Mono closed = Cymbal(0.06f, 0.012f, 7500, 31), open = Cymbal(0.35f, 0.09f, 7000, 37),
               crash = Cymbal(1.6f, 0.45f, 4500, 41);
    for (int bar = 0; bar < bars; ++bar) {
        const Chord chord = ParseChord(chords[static_cast<size_t>(bar)]);
        // Puts the root near C2 (36), dropping roots from G sharp upwards by an octave so the bass
        // stays between 32 and 43: G gives 43, while A gives 36 + 9 - 12 = 33.
        const int bassRoot = 36 + chord.root - (chord.root >= 8 ? 12 : 0);
        // The same folding around C4 (60), here from G upwards, which keeps arpeggio roots between
        // 55 and 66.
        const int arpRoot = 60 + chord.root - (chord.root >= 7 ? 12 : 0);
        const int base = bar * 16;
        // Starts again with each bar, so an arpeggio always begins on the root of the new chord.
        int tone = 0;
        for (int k = 0; k < 16; ++k) {
            const char b = s.bass[k];
            if (b == 'R' || b == 'O' || b == 'F') {
                // Counts the dashes after a note to get its length: "R---" plays one note of 4
                // steps. The loop later steps over the dashes, which match no note letter. A note
                // cannot be held across the bar line, since the pattern is read afresh for each
                // bar.
                int len = 1;
                while (k + len < 16 && s.bass[k + len] == '-') ++len;
                const int note = bassRoot + (b == 'O' ? 12 : b == 'F' ? 7 : 0);
                mix.Add(BassNote(Midi(note), len * stepSec * 0.9f), at(base + k), s.bassGain, 0.f);
            }
            if (s.arp[k] == 'x') {
                // Takes the next chord tone at each x and starts over after the last. Over "Am"
                // the root is 60 + 9 - 12 = 57, so the notes run 57, 60, 64, 69 and then 57 again.
                const int note = arpRoot + chord.tones[static_cast<size_t>(tone++) % chord.tones.size()];
                mix.Add(ArpNote(Midi(note), stepSec * 0.8f, s.arpWave), at(base + k), s.arpGain, 0.35f);
            }
        }
        const size_t d = static_cast<size_t>(s.drumForm[bar] - '0');
        if (d >= s.drums.size()) throw std::runtime_error(std::string(s.name) + ": drum form names a missing bar");
        const DrumBar& db = s.drums[d];
        // The drum loop below reads 16 characters from each row, so the lengths are checked before
        // it.
        for (const char* p : {db.kick, db.snare, db.hats})
            if (std::strlen(p) != 16) throw std::runtime_error(std::string(s.name) + ": drum row is not 16 steps");
        // Marks the start of each group of four bars with a crash, on top of any the drum rows ask
        // for.
        if (bar % 4 == 0) mix.Add(crash, at(base), s.drumGain * 0.5f, -0.3f);
        for (int k = 0; k < 16; ++k) {
            if (db.kick[k] == 'k') mix.Add(kick, at(base + k), s.drumGain, 0.f);
            if (db.snare[k] == 's') mix.Add(snare, at(base + k), s.drumGain * 0.7f, 0.05f);
            if (db.snare[k] == 'g') mix.Add(snare, at(base + k), s.drumGain * 0.3f, 0.05f); // ghost
            if (db.hats[k] == 'h') mix.Add(closed, at(base + k), s.drumGain * 0.35f, 0.25f);
            if (db.hats[k] == 'o') mix.Add(open, at(base + k), s.drumGain * 0.3f, 0.25f);
            if (db.hats[k] == 'c') mix.Add(crash, at(base + k), s.drumGain * 0.5f, -0.3f);
        }
    }
    // Out returns a reference, so without the move both channels of the song would be copied. The
    // bus is left empty, which is harmless as it ends here.
    return std::move(mix.Out());
}

// ---------------------------------------------------------------------------------------
// Effects

Mono Buffer(float seconds) { return Mono(Samples(seconds), 0.f); }

// Calls `f` once per sample with a rising time in seconds, which the oscillators and filters
// inside it depend on. It adds to what the buffer holds, so a second call lays another sound over
// the first. The time always stays below the buffer's length.
template <typename F>
void Fill(Mono& v, F&& f)
{
    for (size_t i = 0; i < v.size(); ++i) v[i] += f(static_cast<float>(i) / kRate);
}

// A gunshot: a filtered crack over a falling thump. Weight sets size, depth and length.
Mono Shot(float seconds, float crackHz, float crackTau, float thumpFrom, float thumpTo, float thumpTau, float thumpGain,
          uint32_t seed)
{
    Mono v = Buffer(seconds);
    Rng rng(seed);
    Svf lp;
    Osc thump;
    const float len = seconds;
    Fill(v, [&](float t) {
        // The cutoff slides down to 600 Hz over the whole sound, so the noise grows duller as it
        // fades, like a report dying away.
        const float crack = lp.Run(rng.Bipolar(), Glide(crackHz, 600, t / len), 0.8f).low * Hit(t, 0.0008f, crackTau);
        // The pitch reaches `thumpTo` after three decay times, when the thump is down to about 5%,
        // so nearly the whole slide is heard.
        const float body = thump.Next(Wave::Sine, Glide(thumpFrom, thumpTo, t / (thumpTau * 3))) *
                           Hit(t, 0.001f, thumpTau) * thumpGain;
        return std::tanh(1.5f * (crack + body));
    });
    return v;
}

// An air swish: noise through a band whose centre rises and falls.
Mono Swish(float seconds, float lowHz, float highHz, uint32_t seed)
{
    Mono v = Buffer(seconds);
    Rng rng(seed);
    Svf bp;
    Fill(v, [&](float t) {
        const float x = t / seconds;
        // The centre frequency peaks at about 38% of the length and is back at `lowHz` by 77%,
        // whereas the loudness peaks halfway. The pitch is thus already falling at the loudest
        // point, as when something passes by.
        const float centre = Glide(lowHz, highHz, std::sin(kPi * std::min(x * 1.3f, 1.f)));
        // Raising to 1.5 needs a base that is not negative. This holds because Fill stops short of
        // x = 1, so the sine stays within its positive half.
        const float env = std::pow(std::sin(kPi * x), 1.5f);
        return bp.Run(rng.Bipolar(), centre, 2.2f).band * env * 2.5f;
    });
    return v;
}

Mono Explosion(float seconds, float subFrom, uint32_t seed)
{
    Mono v = Buffer(seconds);
    Rng rng(seed);
    Svf lp, lp2;
    Osc sub;
    Fill(v, [&](float t) {
        // The square root makes the cutoff fall fast at first: a quarter of the way through it is
        // already midway down the glide, near 775 Hz. Two low-pass filters share it for a steeper
        // cut.
        const float cutoff = Glide(5000, 120, std::pow(t / seconds, 0.5f));
        float n = lp2.Run(lp.Run(rng.Bipolar(), cutoff, 0.7f).low, cutoff, 0.7f).low * 1.8f;
        // Crackle: sparse bright pops early on.
        if (t < seconds * 0.5f && rng.Unit() < 0.004f * Decay(t, 0.25f)) n += rng.Bipolar() * 0.8f;
        // The low sine sinks from `subFrom` to 28 Hz in 0.6 s and then stays there, because Glide
        // clamps its position.
        const float boom = sub.Next(Wave::Sine, Glide(subFrom, 28, t / 0.6f)) * Hit(t, 0.002f, 0.3f);
        return std::tanh(1.8f * (n * Hit(t, 0.004f, 0.32f) + boom));
    });
    return v;
}

// Notes played one after another on a square/triangle voice (coins, upgrade, stingers).
struct Tone {
    // Start and length are in seconds, and `note` is a MIDI number for Midi.
    float start, length;
    int note;
};

// Adds the notes into an existing buffer, each with a fresh oscillator, so they may overlap and
// several calls can stack voices. Parts of a note beyond the end of the buffer are dropped.
void Jingle(Mono& v, const std::vector<Tone>& tones, Wave wave, float duty, float tau, float gain)
{
    for (const auto& n : tones) {
        Osc osc;
        const size_t from = Samples(n.start);
        const float f = Midi(n.note);
        for (size_t i = 0; from + i < v.size(); ++i) {
            const float t = static_cast<float>(i) / kRate;
            if (t > n.length) break;
            // Brings the last 10 ms of the note down to zero, because the exponential decay by
            // itself would leave a step, heard as a click, where the note is cut.
            const float tail = std::min(1.f, (n.length - t) / 0.01f);
            v[from + i] += osc.Next(wave, f, duty) * Hit(t, 0.003f, tau) * tail * gain;
        }
    }
}

// Plays a short tune once on a bus that does not loop. `last` comes from the lead alone, so a bass
// line that runs much longer would be cut off. The win variant also needs a lead that is not
// empty, as it reads the last event.
Mono Stinger(const std::vector<NoteEvent>& lead, const std::vector<NoteEvent>& bass, float bpm, const LeadOpts& lo,
             bool win)
{
    const float step = 60.f / bpm / 4;
    int last = 0;
    for (const auto& e : lead) last = std::max(last, e.step + e.length);
    // The extra half second leaves room for releases and for the cymbal to ring after the last
    // note.
    Bus bus(Samples(last * step + 0.5f), false);
    for (const auto& e : lead)
        if (e.note >= 0) bus.Add(LeadNote(Midi(e.note), e.length * step * 0.95f, lo), Samples(e.step * step), 0.5f, 0);
    for (const auto& e : bass)
        if (e.note >= 0) bus.Add(BassNote(Midi(e.note), e.length * step * 0.95f), Samples(e.step * step), 0.6f, 0);
    // A third above for the win, a fifth below for the loss: a second voice on the held notes.
    for (const auto& e : lead)
        if (e.note >= 0 && e.length >= 4) {
            LeadOpts o = lo;
            o.wave = Wave::Triangle;
            // For the win, the held C6 (84) gets 76, which is E5: the major third of C placed an
            // octave down. For the loss, E4 (64) gets 57, the A a fifth below.
            bus.Add(LeadNote(Midi(e.note + (win ? -8 : -7)), e.length * step * 0.95f, o), Samples(e.step * step), 0.35f,
                    0);
        }
    if (win) {
        const Mono snare = Snare(), crash = Cymbal(1.6f, 0.45f, 4500, 41), kick = Kick();
        // A roll of six hits on the first six steps, growing from 0.15 to 0.40 in level to lead up
        // to the final note.
        for (int k = 0; k < 6; ++k) bus.Add(snare, Samples(k * step), 0.15f + 0.05f * k, 0);
        // The crash and kick land together with the lead's last event, so that event should be the
        // note the tune arrives at.
        const int hold = lead.back().step;
        bus.Add(crash, Samples(hold * step), 0.4f, 0);
        bus.Add(kick, Samples(hold * step), 0.6f, 0);
    }
    // Each voice was added with pan 0, which puts the same signal in both channels, so the left
    // one alone serves as the mono result.
    return bus.Out().l;
}

using Maker = std::function<Mono()>;

// A name and a function that renders the sound. Building the list renders nothing, so a run
// limited to a few names pays only for those.
struct EffectDef {
    const char* name;
    Maker make;
};

// Each maker creates its own generators with a fixed seed when called, so an effect comes out the
// same whether it is made alone or with the rest. Changing how often a maker draws noise changes
// all its later noise. Levels matter only relative to each other, since Master sets the peak.
std::vector<EffectDef> Effects()
{
    std::vector<EffectDef> e;
    // Guns, light to heavy.
    e.push_back({"guai_qiang", [] { // monster rifle: a thin, high crack
                     Mono v = Shot(0.14f, 7000, 0.02f, 420, 160, 0.02f, 0.35f, 101);
                     Osc sq;
                     // Fill adds, so this falling square tone lies on top of the shot already in
                     // the buffer.
                     Fill(v, [&](float t) {
                         return sq.Next(Wave::Square, Glide(1100, 350, t / 0.08f)) * Hit(t, 0.001f, 0.025f) * 0.18f;
                     });
                     return v;
                 }});
    e.push_back({"zidan_jiqiang", [] { return Shot(0.22f, 9000, 0.035f, 170, 55, 0.05f, 0.9f, 103); }});
    e.push_back({"guai_pao", [] { // monster cannon: a deep boom with a short crack
                     Mono v = Shot(0.75f, 5000, 0.09f, 110, 32, 0.18f, 1.2f, 107);
                     return v;
                 }});
    e.push_back({"guidao", [] { // rail gun: a falling energy zap over a short thump
                     Mono v = Buffer(0.4f);
                     Osc saw, saw2, thump;
                     Svf lp;
                     Fill(v, [&](float t) {
                         const float f = Glide(2600, 160, t / 0.32f);
                         // Two saws 1.2% apart beat against each other: about 31 times a second at
                         // 2600 Hz, slowing to 2 as the pitch falls to 160 Hz.
                         const float zap = saw.Next(Wave::Saw, f) + saw2.Next(Wave::Saw, f * 1.012f);
                         const float body = thump.Next(Wave::Sine, Glide(140, 50, t / 0.1f)) * Hit(t, 0.001f, 0.04f);
                         return lp.Run(zap, Glide(9000, 700, t / 0.4f), 1.4f).low * Hit(t, 0.002f, 0.11f) * 0.6f + body;
                     });
                     return v;
                 }});
    e.push_back({"shoulei_fashe", [] { // grenade launcher: a hollow "thoonk"
                     Mono v = Buffer(0.32f);
                     Osc low, ring;
                     Svf bp;
                     Rng rng(109);
                     Fill(v, [&](float t) {
                         const float tube = low.Next(Wave::Sine, Glide(240, 85, t / 0.12f)) * Hit(t, 0.002f, 0.06f);
                         const float pop = bp.Run(rng.Bipolar(), 900, 1.5f).band * Hit(t, 0.001f, 0.025f) * 1.5f;
                         const float metal = ring.Next(Wave::Sine, 1240) * Hit(t, 0.001f, 0.03f) * 0.15f;
                         return std::tanh(1.4f * (tube + pop + metal));
                     });
                     return v;
                 }});
    e.push_back({"daodan_fashe", [] { // missile launch: a thump, then a rising rocket hiss
                     Mono v = Buffer(0.9f);
                     Rng rng(113);
                     Svf bp;
                     Osc thump;
                     Fill(v, [&](float t) {
                         const float hiss = bp.Run(rng.Bipolar(), Glide(350, 3200, t / 0.8f), 1.8f).band;
                         // A straight rise over 60 ms multiplied by a decay that runs from the
                         // start, so the hiss swells in behind the thump.
                         const float env = std::min(1.f, t / 0.06f) * Decay(t, 0.35f);
                         const float body = thump.Next(Wave::Sine, Glide(120, 45, t / 0.15f)) * Hit(t, 0.002f, 0.06f);
                         return hiss * env * 2.2f + body * 0.8f;
                     });
                     return v;
                 }});
    e.push_back({"tian_fashe", [] { // sky barrage: a climbing whistle trailing hiss
                     Mono v = Buffer(1.0f);
                     Rng rng(127);
                     Osc whistle;
                     Svf hp;
                     Fill(v, [&](float t) {
                         const float env = std::min(1.f, t / 0.08f) * Decay(t, 0.4f);
                         const float w = whistle.Next(Wave::Sine, Glide(500, 1900, t / 0.7f)) * 0.45f;
                         const float h = hp.Run(rng.Bipolar(), 2500, 0.7f).high * 0.22f;
                         return (w + h) * env;
                     });
                     return v;
                 }});
    e.push_back({"huoyan", [] { // flame: a rushing roar with crackles
                     Mono v = Buffer(0.6f);
                     Rng rng(131);
                     Svf lp, flutter;
                     Fill(v, [&](float t) {
                         // Very slow noise moves the cutoff of the roar around 900 Hz. Its
                         // low-pass output is tiny, hence the large factor; however far it swings,
                         // Svf::Run clamps the resulting cutoff.
                         const float wobble = 900 + 500 * flutter.Run(rng.Bipolar(), 12, 0.7f).low * 40;
                         float x = lp.Run(rng.Bipolar(), wobble, 0.9f).low * 2.2f;
                         if (rng.Unit() < 0.003f) x += rng.Bipolar() * 0.7f;
                         // Fades in over 40 ms and out over the last 0.2 s. The 0.6 repeats the
                         // buffer's length, so the two must be changed together.
                         const float env = std::min(1.f, t / 0.04f) * std::min(1.f, (0.6f - t) / 0.2f);
                         return std::tanh(x) * env;
                     });
                     return v;
                 }});
    // Melee.
    e.push_back({"dao_hui", [] { return Swish(0.26f, 1200, 5200, 137); }});
    e.push_back({"quan_hui", [] { return Swish(0.2f, 450, 1600, 139); }});
    e.push_back({"guai_gongji", [] { // monster strike: a growl under a heavy swish
                     Mono v = Swish(0.4f, 300, 1300, 149);
                     Osc saw, am;
                     Svf lp;
                     Fill(v, [&](float t) {
                         // The 28 Hz sine moves the saw's level between 0.2 and 1.0, which gives
                         // the growl its roughness.
                         const float growl =
                             saw.Next(Wave::Saw, Glide(130, 80, t / 0.4f)) * (0.6f + 0.4f * am.Next(Wave::Sine, 28));
                         return lp.Run(growl, 900, 1.0f).low * std::sin(kPi * t / 0.4f) * 0.6f;
                     });
                     return v;
                 }});
    e.push_back({"dao_jizhong", [] { // blade hit: a slice, a thud and a short metal ring
                     Mono v = Buffer(0.35f);
                     Rng rng(151);
                     Svf hp;
                     Osc thud;
                     std::vector<Osc> partials(4);
                     const float ringHz[] = {1230, 1870, 2650, 3480};
                     Fill(v, [&](float t) {
                         float ring = 0;
                         // The four frequencies are not whole multiples of the first, which sounds
                         // like struck metal rather than a note. Higher ones fade sooner: the
                         // decay time shrinks from 0.12 s for the first to about 0.055 s for the
                         // last.
                         for (size_t k = 0; k < partials.size(); ++k)
                             ring += partials[k].Next(Wave::Sine, ringHz[k]) * Decay(t, 0.12f / (1 + 0.4f * k));
                         const float slice = hp.Run(rng.Bipolar(), 2500, 0.7f).high * Hit(t, 0.0005f, 0.018f) * 1.4f;
                         const float body = thud.Next(Wave::Sine, Glide(160, 70, t / 0.08f)) * Hit(t, 0.001f, 0.04f);
                         return std::tanh(slice + body + ring * 0.12f);
                     });
                     return v;
                 }});
    e.push_back({"jizhong", [] { // bullet hit: a short, dry tick
                     Mono v = Buffer(0.12f);
                     Rng rng(157);
                     Svf bp;
                     Osc thud;
                     Fill(v, [&](float t) {
                         const float n = bp.Run(rng.Bipolar(), 2200, 1.2f).band * Hit(t, 0.0005f, 0.015f) * 2.f;
                         return n + thud.Next(Wave::Sine, Glide(320, 120, t / 0.05f)) * Hit(t, 0.001f, 0.02f) * 0.6f;
                     });
                     return v;
                 }});
    e.push_back({"baozha", [] { return Explosion(1.4f, 75, 163); }});
    // The hero's own: hurt, death, jump, reload, pickup; the portal; a button.
    e.push_back({"shoushang", [] { // hero hurt: a dull body thud under a short grunt
                     Mono v = Buffer(0.26f);
                     Rng rng(181);
                     Svf lp, bp;
                     Osc thud, grunt;
                     Fill(v, [&](float t) {
                         const float body = thud.Next(Wave::Sine, Glide(150, 60, t / 0.12f)) * Hit(t, 0.002f, 0.06f);
                         const float voice = bp.Run(grunt.Next(Wave::Saw, Glide(210, 150, t / 0.2f)), 900, 1.4f).band *
                                             Hit(t, 0.01f, 0.08f) * 0.7f;
                         const float slap = lp.Run(rng.Bipolar(), 2500, 0.7f).low * Hit(t, 0.0005f, 0.012f);
                         return std::tanh(1.6f * (body + voice + slap));
                     });
                     return v;
                 }});
    e.push_back({"siwang", [] { // hero down: a falling tone, a heavy thud and a fading hum
                     Mono v = Buffer(1.1f);
                     Svf lp;
                     Osc fall, thud, hum;
                     Fill(v, [&](float t) {
                         const float tone =
                             lp.Run(fall.Next(Wave::Square, Glide(520, 90, t / 0.7f), 0.4f), 1800, 0.7f).low *
                             Hit(t, 0.01f, 0.35f) * 0.6f;
                         // The thud's oscillator is not called before 0.45 s, so it starts at
                         // phase 0 when the body lands. Its glide and envelope count from that
                         // moment too.
                         const float land = t > 0.45f ? thud.Next(Wave::Sine, Glide(110, 40, (t - 0.45f) / 0.2f)) *
                                                            Hit(t - 0.45f, 0.002f, 0.12f)
                                                      : 0.f;
                         const float tail = hum.Next(Wave::Triangle, 70) * Hit(t, 0.2f, 0.4f) * 0.25f;
                         return std::tanh(1.4f * (tone + land + tail));
                     });
                     return v;
                 }});
    e.push_back({"tiao", [] { // jump: a quick rising blip with a puff of air
                     Mono v = Buffer(0.18f);
                     Rng rng(191);
                     Svf bp;
                     Osc blip;
                     Fill(v, [&](float t) {
                         const float up =
                             blip.Next(Wave::Square, Glide(300, 780, t / 0.12f), 0.3f) * Hit(t, 0.002f, 0.06f) * 0.45f;
                         const float air = bp.Run(rng.Bipolar(), Glide(800, 2400, t / 0.15f), 1.5f).band *
                                           Hit(t, 0.004f, 0.04f) * 0.8f;
                         return up + air;
                     });
                     return v;
                 }});
    e.push_back({"huandan", [] { // reload: the magazine out, then in with a slide's double click
                     Mono v = Buffer(0.55f);
                     Rng rng(193);
                     Svf hp1, hp2;
                     Osc ring;
                     // A click that is silent until `at` and then runs on its own clock `u`, so
                     // one envelope serves the clicks at 0, 0.32 and 0.42 s.
                     auto click = [&](float t, float at, float gain) {
                         if (t < at) return 0.f;
                         const float u = t - at;
                         return (hp1.Run(rng.Bipolar(), 3200, 1.1f).high * Hit(u, 0.0004f, 0.008f) +
                                 ring.Next(Wave::Sine, 2100) * Hit(u, 0.0005f, 0.02f) * 0.3f) *
                                gain;
                     };
                     Fill(v, [&](float t) {
                         // Half a sine over the 0.18 s window makes the slide noise start and end
                         // at zero, so its edges do not click.
                         const float slide = t > 0.12f && t < 0.3f ? hp2.Run(rng.Bipolar(), 1800, 0.8f).high *
                                                                         std::sin(kPi * (t - 0.12f) / 0.18f) * 0.15f
                                                                   : 0.f;
                         return click(t, 0.f, 0.8f) + slide + click(t, 0.32f, 1.f) + click(t, 0.42f, 0.9f);
                     });
                     return v;
                 }});
    e.push_back(
        {"jianqi", [] { // pickup: a bright three-note rise, E6 G6 C7
             Mono v = Buffer(0.42f);
             Jingle(v, {{0, 0.08f, 88}, {0.07f, 0.08f, 91}, {0.14f, 0.28f, 96}}, Wave::Square, 0.25f, 0.1f, 0.45f);
             // Doubles the last and longest note an octave lower, 84 under 96, to give it body.
             // Both end at 0.42 s, exactly the buffer's length.
             Jingle(v, {{0.14f, 0.28f, 84}}, Wave::Triangle, 0.5f, 0.15f, 0.3f);
             return v;
         }});
    e.push_back({"chuansong", [] { // portal: a rising shimmer through a swelling whoosh
                     Mono v = Buffer(1.0f);
                     Rng rng(197);
                     Svf bp;
                     std::vector<Osc> voices(3);
                     const float ratio[] = {1.f, 1.5f, 2.f};
                     Fill(v, [&](float t) {
                         float shimmer = 0;
                         // Three voices at the base pitch, a fifth and an octave above, at levels
                         // 1, 0.75 and 0.5. They rise together, so the chord keeps its shape.
                         for (size_t k = 0; k < voices.size(); ++k)
                             shimmer += voices[k].Next(Wave::Triangle, Glide(330, 1320, t / 0.9f) * ratio[k]) *
                                        (1.f - 0.25f * k);
                         const float env = std::sin(kPi * std::min(t / 1.f, 1.f));
                         // The time serves directly as the glide's position, which works because
                         // this buffer is one second long.
                         const float whoosh = bp.Run(rng.Bipolar(), Glide(300, 3000, t), 1.2f).band * 1.5f;
                         return (shimmer * 0.25f + whoosh) * env;
                     });
                     return v;
                 }});
    e.push_back({"anniu", [] { // button: a short soft click with a tick of pitch
                     Mono v = Buffer(0.09f);
                     Rng rng(199);
                     Svf bp;
                     Osc tick;
                     Fill(v, [&](float t) {
                         return bp.Run(rng.Bipolar(), 2600, 1.8f).band * Hit(t, 0.0005f, 0.01f) * 1.2f +
                                tick.Next(Wave::Sine, Glide(1400, 900, t / 0.04f)) * Hit(t, 0.001f, 0.018f) * 0.5f;
                     });
                     return v;
                 }});
    // Interface and stingers.
    e.push_back({"chijb", [] { // coin: two bright notes, B5 then E6
                     Mono v = Buffer(0.36f);
                     Jingle(v, {{0, 0.07f, 83}, {0.07f, 0.29f, 88}}, Wave::Square, 0.5f, 0.12f, 0.5f);
                     return v;
                 }});
    e.push_back({"shengjii_chenggong", [] { // upgrade done: a rising major arpeggio with a shimmer
                     Mono v = Buffer(1.1f);
                     std::vector<Tone> up;
                     const int notes[] = {72, 76, 79, 84, 88};
                     // Notes enter 0.07 s apart, and each is given the time left until 1.1 s, so
                     // they pile up into a chord and end together.
                     for (int k = 0; k < 5; ++k) up.push_back({0.07f * k, 1.1f - 0.07f * k, notes[k]});
                     Jingle(v, up, Wave::Square, 0.25f, 0.18f, 0.22f);
                     Jingle(v, {{0.35f, 0.75f, 96}, {0.35f, 0.75f, 91}}, Wave::Triangle, 0.5f, 0.3f, 0.2f);
                     return v;
                 }});
    e.push_back({"music_win", [] {
                     int end = 0;
                     // Both lines hold 18 steps, and the final C in each begins at step 8, where
                     // Stinger places the crash. ParseLine requires `end`, but its value is not
                     // needed here.
                     const auto lead = ParseLine("G4:1 C5:1 E5:1 G5:3 E5:1 G5:1 C6:10", 0, end);
                     const auto bass = ParseLine("r:6 G2:2 C2:10", 0, end);
                     LeadOpts o;
                     o.duty = 0.5f;
                     return Stinger(lead, bass, 140, o, true);
                 }});
    e.push_back({"music_lose", [] {
                     int end = 0;
                     const auto lead = ParseLine("G4:3 F#4:3 F4:3 E4:8", 0, end);
                     const auto bass = ParseLine("C3:3 B2:3 Bb2:3 A2:8", 0, end);
                     LeadOpts o;
                     o.duty = 0.5f;
                     o.vibrato = 0.02f;
                     Mono v = Stinger(lead, bass, 110, o, false);
                     // The last note sags: bend the whole tail down by slowing its playback.
                     const size_t from = Samples(9 * 60.f / 110 / 4);
                     Mono out(v.begin(), v.begin() + static_cast<long>(from));
                     double pos = static_cast<double>(from);
                     // The condition leaves room to read v[i + 1] for the interpolation.
                     while (pos + 1 < static_cast<double>(v.size())) {
                         const size_t i = static_cast<size_t>(pos);
                         const float f = static_cast<float>(pos - static_cast<double>(i));
                         // The read position falls between samples, so the value is blended from
                         // its two neighbours: at position 10.25, 0.75 of sample 10 and 0.25 of
                         // sample 11.
                         out.push_back(v[i] * (1 - f) + v[i + 1] * f);
                         const double t = (pos - static_cast<double>(from)) / kRate;
                         // The reading speed sinks from 1 to 2^(-0.125), about 0.917, over 1.2 s
                         // of the source and then holds. That is 1.5 semitones down, and the
                         // output grows a little longer than the input.
                         pos += std::pow(2.0, -1.5 * std::min(t / 1.2, 1.0) / 12.0);
                     }
                     return out;
                 }});
    return e;
}

std::vector<Song> Songs()
{
    // Entries fill Song by position, so the four closing numbers are the lead, bass, arpeggio and
    // drum gains, and a reordered struct would silently change the sound. A 16-bar song needs 16
    // chords, 16 drum digits and 4 form characters; the boss has 20 bars and a '.' that keeps the
    // lead out of the first four.
    std::vector<Song> s;
    // Title: A minor, heroic and steady.
    s.push_back({"beijing_0",
                 128,
                 "Am F C G Am F G E F G Em Am F G E E",
                 "R-.RO-R.R-.RO-F.",
                 "x.x.x.x.x.x.x.x.",
                 Wave::Square,
                 {{"k.....k...k.....", "....s.......s...", "h.h.h.h.h.h.h.o."},
                  {"k.....k...k.....", "....s.......s.ss", "h.h.h.h.h.h....."}},
                 "0001000100010001",
                 {"A4:4 C5:2 E5:2 A5:6 G5:2 F5:4 E5:2 C5:2 A4:6 C5:2 E5:4 G5:2 E5:2 C5:4 D5:2 E5:2 D5:6 B4:2 "
                  "G4:4 r:4",
                  "A4:2 A4:2 C5:2 E5:2 A5:4 B5:2 C6:2 C6:4 A5:2 F5:2 A5:4 G5:2 F5:2 G5:4 D5:2 B4:2 D5:4 G5:4 "
                  "G#5:6 E5:2 B4:4 E5:4",
                  "A5:3 G5:1 F5:4 C5:4 F5:4 G5:3 F5:1 E5:4 D5:4 B4:4 E5:2 G5:2 B5:4 A5:2 G5:2 E5:4 A5:8 r:4 "
                  "E5:2 G5:2",
                  "A5:4 C6:4 B5:2 A5:2 F5:4 G5:4 B5:4 D6:4 B5:4 B5:4 G#5:4 E5:4 B4:4 E5:4 G#5:4 B5:6 r:2"},
                 "0123",
                 LeadOpts{},
                 0.30f,
                 0.32f,
                 0.10f,
                 0.55f});
    // First levels: E minor, four on the floor, driving.
    s.push_back({"beijing_1",
                 150,
                 "Em C D B Em C D B C D Em Em C D B B",
                 "R.RRO.RRR.RRO.FR",
                 "x.xxx.xxx.xxx.xx",
                 Wave::Square,
                 {{"k...k...k...k...", "....s.......s...", "h.o.h.o.h.o.h.o."},
                  {"k...k...k...k.k.", "....s.......s.ss", "h.o.h.o.h.o.hhhh"}},
                 "0001000100010001",
                 {"E5:2 E5:1 r:1 G5:2 E5:2 B5:2 A5:2 G5:2 F#5:2 E5:2 E5:1 r:1 G5:2 E5:2 C6:4 B5:2 G5:2 "
                  "F#5:2 F#5:1 r:1 A5:2 F#5:2 D6:4 C6:2 A5:2 B5:6 A5:2 F#5:4 D#5:4",
                  "G5:4 F#5:2 E5:2 B4:4 E5:4 G5:4 A5:2 B5:2 C6:4 B5:2 A5:2 A5:4 F#5:2 D5:2 F#5:2 A5:2 D6:4 "
                  "D#6:4 B5:4 F#5:4 D#5:4",
                  "E6:4 D6:2 C6:2 G5:4 C6:4 D6:4 C6:2 B5:2 A5:4 F#5:4 G5:2 A5:2 B5:4 E5:4 G5:4 B5:8 r:4 B4:2 D5:2",
                  "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 F#5:2 A5:2 D6:4 C6:2 A5:2 F#5:4 D#5:4 F#5:4 B5:4 A5:4 "
                  "F#5:4 D#5:4 B4:8"},
                 "0123",
                 LeadOpts{},
                 0.28f,
                 0.32f,
                 0.09f,
                 0.6f});
    // Later levels: D minor, half-time and darker, a softer triangle arpeggio.
    s.push_back({"beijing_2",
                 138,
                 "Dm Dm Bb C Dm Dm Bb A Gm Bb F C Gm Bb A A",
                 "R---..R-F---O-R-",
                 "x..x..x.x..x..x.",
                 Wave::Triangle,
                 {{"k.........k.....", "........s.....g.", "h.hhh.hhh.hhh.hh"},
                  {"k.........k.k...", "........s...s.ss", "h.hhh.hhh.hh...."}},
                 "0001000100010001",
                 {"D5:6 F5:2 A5:8 G5:2 F5:2 E5:2 F5:2 D5:8 D5:4 F5:4 Bb5:6 A5:2 G5:8 E5:4 C5:4",
                  "D5:2 F5:2 A5:2 D6:2 C6:4 A5:4 Bb5:2 A5:2 G5:2 F5:2 E5:4 F5:4 D5:4 F5:2 Bb5:2 D6:6 C6:2 "
                  "C#6:8 A5:4 E5:4",
                  "G5:3 A5:1 Bb5:4 D6:4 Bb5:4 F5:3 G5:1 A5:4 Bb5:4 F5:4 A5:4 C6:4 F6:4 C6:4 E6:8 D6:4 C6:4",
                  "D6:4 Bb5:2 G5:2 D5:4 G5:4 F5:4 D5:2 Bb4:2 D5:4 F5:4 E5:4 C#5:4 A4:4 C#5:4 E5:4 A5:4 C#6:4 E6:4"},
                 "0123",
                 LeadOpts{Wave::Square, 0.5f, 0, 0.006f},
                 0.26f,
                 0.34f,
                 0.16f,
                 0.55f});
    // Boss: C minor with a Phrygian D flat, fast and relentless; four bars of riff first.
    s.push_back({"beijing_boss",
                 168,
                 "Cm Cm Db Cm Cm Cm Ab Bb Cm Cm Db Bb Fm Ab Bb Cm Fm Db G G",
                 "RRRORRFRRRRORFRO",
                 "xxxxxxxxxxxxxxxx",
                 Wave::Square,
                 {{"k.k.k.k.k.k.kkk.", "....s.......s..s", "hhhhhhhhhhhhhhhh"},
                  {"k.k.k.k.k.k.k.k.", "....s.......s.ss", "hhhhhhhhhhhhcccc"}},
                 "00010001000100010001",
                 {"C5:2 C5:2 Eb5:2 G5:2 C6:4 Bb5:2 G5:2 Ab5:4 G5:2 Eb5:2 F5:4 G5:4 Ab5:2 G5:2 Ab5:2 C6:2 Eb6:4 C6:4 "
                  "D6:6 Bb5:2 F5:4 D5:4",
                  "G5:2 C6:2 G5:2 Eb5:2 C5:2 Eb5:2 G5:4 Bb5:4 Ab5:2 G5:2 F5:2 Eb5:2 D5:4 Db5:2 F5:2 Ab5:2 Db6:2 C6:4 "
                  "Ab5:4 Bb5:4 F5:2 D5:2 Bb4:4 D5:4",
                  "C6:4 Ab5:2 F5:2 C6:4 Db6:4 Eb6:4 C6:2 Ab5:2 Eb5:4 Ab5:4 F6:4 D6:2 Bb5:2 F5:4 Bb5:4 G6:8 Eb6:4 "
                  "C6:4",
                  "F5:2 Ab5:2 C6:2 F6:2 Eb6:2 C6:2 Ab5:4 Db6:4 C6:2 Ab5:2 F5:4 Ab5:4 B5:4 D6:4 G6:4 F6:4 D6:4 B5:4 "
                  "G5:2 F5:2 D5:2 B4:2"},
                 ".0123",
                 LeadOpts{Wave::Square, 0.25f, 0, 0.005f},
                 0.26f,
                 0.30f,
                 0.08f,
                 0.6f});
    // Map page 3, the canyon: A minor with the E major of the harmonic scale, a loping
    // half-shuffle and a bending lead.
    s.push_back({"beijing_3",
                 120,
                 "Am Am Dm E Am Am F E Dm Dm Am Am F E Am Am",
                 "R..R..O.R..F..O.",
                 "x..x..x.x..x..x.",
                 Wave::Triangle,
                 {{"k.....k.k.......", "....s.......s..g", "h..h..h.h..h..h."},
                  {"k.....k.k.....k.", "....s.......s.ss", "h..h..h.h..h.o.o"}},
                 "0001000100010001",
                 {"A4:6 E5:2 A5:4 G#5:2 A5:2 B5:6 A5:2 G#5:4 E5:4 F5:6 E5:2 D5:4 F5:4 E5:8 G#4:4 B4:4",
                  "C5:4 E5:4 A5:6 C6:2 B5:4 A5:2 G#5:2 A5:8 F5:4 A5:4 C6:6 B5:2 A5:4 G#5:4 E5:8",
                  "D5:4 F5:2 A5:2 D6:8 C6:2 A5:2 F5:2 D5:2 E5:4 F5:4 E5:4 C5:2 A4:2 C5:4 E5:4 A5:8 G#5:4 E5:4",
                  "F5:4 A5:4 C6:4 A5:4 G#5:6 B5:2 E6:8 C6:4 B5:2 A5:2 E5:4 C5:4 A4:12 r:4"},
                 "0123",
                 LeadOpts{Wave::Square, 0.5f, -0.6f, 0.012f},
                 0.26f,
                 0.32f,
                 0.14f,
                 0.55f});
    // Map page 4, the jungle: D minor pentatonic on a breathy triangle lead over
    // syncopated drums.
    s.push_back({"beijing_4",
                 132,
                 "Dm Dm C C Dm Dm Bb C Gm Gm Dm Dm Bb C Dm Dm",
                 "R..R..F.R..O..F.",
                 "x.x..x.x.x..x.x.",
                 Wave::Square,
                 {{"k..k..k...k..k..", "....s..g....s.g.", "h.hh.hh.h.hh.hh."},
                  {"k..k..k...k..kk.", "....s..g....s.ss", "h.hh.hh.h.hho.o."}},
                 "0001000100010001",
                 {"D5:3 F5:3 G5:2 A5:4 G5:2 F5:2 D5:6 r:2 C5:4 D5:4 E5:3 G5:3 E5:2 C5:8 r:4 G4:2 A4:2 C5:4 A4:4",
                  "D5:2 D5:2 F5:2 A5:2 C6:4 A5:4 D6:6 C6:2 A5:8 Bb5:3 A5:3 F5:2 D5:8 C5:4 E5:4 G5:4 E5:4",
                  "G5:4 Bb5:4 D6:4 Bb5:4 A5:3 G5:3 F5:2 G5:8 F5:4 A5:4 D6:4 A5:4 F5:3 E5:3 D5:2 A4:8",
                  "F5:4 Bb5:4 D6:4 C6:4 E6:6 D6:2 C6:4 G5:4 A5:6 F5:2 D5:4 F5:4 D5:12 r:4"},
                 "0123",
                 LeadOpts{Wave::Triangle, 0.5f, 0, 0.008f},
                 0.34f,
                 0.30f,
                 0.10f,
                 0.6f});
    // Map page 5, the forge: E minor on power chords, slow and heavy, a saw lead.
    s.push_back({"beijing_5",
                 104,
                 "E5 E5 C5 D5 E5 E5 C5 B5 A5 A5 E5 E5 C5 D5 B5 B5",
                 "RRO.RRF.RRO.RFR.",
                 "x...x...x...x...",
                 Wave::Square,
                 {{"k.k...k.kk..k...", "....s.......s...", "h.h.h.h.h.h.h.h."},
                  {"k.k...k.kk..k.kk", "....s.......s.ss", "h.h.h.h.h.h.o.o."}},
                 "0001000100010001",
                 {"E5:4 G5:2 E5:2 B5:6 A5:2 G5:4 F#5:4 E5:8 C5:4 E5:4 C6:6 B5:2 A5:4 G5:4 D6:8",
                  "B4:2 E5:2 G5:2 B5:2 E6:4 D6:4 B5:8 G5:4 A5:4 C6:4 B5:2 A5:2 G5:8 D#5:4 F#5:4 B5:4 D#6:4",
                  "A5:6 C6:2 E6:8 D6:4 C6:4 A5:8 G5:4 B5:4 E6:6 D6:2 B5:4 G5:4 E5:8",
                  "C6:4 B5:2 A5:2 G5:4 E5:4 D6:4 C6:2 B5:2 A5:4 F#5:4 B5:8 D#6:8 F#6:8 B5:8"},
                 "0123",
                 LeadOpts{Wave::Saw, 0.5f, 0, 0.006f},
                 0.22f,
                 0.38f,
                 0.08f,
                 0.62f});
    // Map page 6, the sky fortress: G minor rising to B flat, fast and bright.
    s.push_back({"beijing_6",
                 156,
                 "Gm Eb Bb F Gm Eb F D Eb F Gm Gm Eb F D D",
                 "R.RO.RO.R.RO.RFO",
                 "xxx.xxx.xxx.xx.x",
                 Wave::Square,
                 {{"k...k...k...k...", "....s.......s...", "hhohhhohhhohhhoh"},
                  {"k...k...k...k.k.", "....s.......sss.", "hhohhhohhhohcccc"}},
                 "0001000100010001",
                 {"G5:4 Bb5:4 D6:6 C6:2 Bb5:4 G5:4 Eb5:8 F5:4 D5:4 Bb5:6 A5:2 A5:4 F5:4 C6:8",
                  "D6:4 C6:2 Bb5:2 G5:8 Eb6:4 D6:2 C6:2 G5:8 F5:4 A5:4 C6:4 F6:4 F#5:4 A5:4 D6:8",
                  "Eb6:6 D6:2 C6:4 Bb5:4 C6:6 Bb5:2 A5:4 F5:4 G5:4 Bb5:4 D6:4 G6:4 F6:4 D6:4 Bb5:4 G5:4",
                  "G5:2 Bb5:2 Eb6:4 D6:4 C6:4 A5:2 C6:2 F6:4 Eb6:4 C6:4 F#5:4 A5:4 D6:8 C6:4 A5:2 F#5:2 D5:8"},
                 "0123",
                 LeadOpts{Wave::Square, 0.25f, 0, 0.005f},
                 0.27f,
                 0.31f,
                 0.09f,
                 0.58f});
    return s;
}

// ---------------------------------------------------------------------------------------
// Output

// Soft-limits, then scales so the loudest sample sits at `peak`.
void Master(std::vector<Mono*> channels, float peak)
{
    // The peak is taken over all channels after limiting, and one factor is applied to all, which
    // preserves the stereo balance. A loudest sample of 1.5 becomes 0.905 through tanh, and for a
    // peak of 0.7 everything is then multiplied by about 0.773.
    float top = 0;
    for (Mono* c : channels)
        for (float& x : *c) {
            x = std::tanh(x);
            top = std::max(top, std::fabs(x));
        }
    // Silence would make the scaling below divide by zero, and it points to a mistake in a table
    // or a maker.
    if (top <= 0) throw std::runtime_error("rendered silence");
    for (Mono* c : channels)
        for (float& x : *c) x *= peak / top;
}

// Drops a tail quieter than -60 dB so effects carry no silence.
void TrimTail(Mono& v)
{
    // The threshold is an absolute sample value, so this belongs after Master has set the level;
    // before it, a quiet effect could lose part of its sound.
    size_t end = v.size();
    while (end > 0 && std::fabs(v[end - 1]) < 0.001f) --end;
    // Keeps 10 ms after the last audible sample, where the buffer has that much, so the 8 ms fade
    // that follows falls mostly on the quiet remainder.
    v.resize(std::min(v.size(), end + Samples(0.01f)));
}

// Fades the last few milliseconds so an effect never ends on a click.
void FadeOut(Mono& v, float seconds)
{
    // Limited to the buffer's length so a very short effect is not indexed before its start. The
    // last sample is multiplied by 0 and the factor rises going backwards.
    const size_t n = std::min(v.size(), Samples(seconds));
    for (size_t i = 0; i < n; ++i) v[v.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// Writes the low byte first whatever the machine's own byte order, as the WAV format requires.
// Put32 builds on it, low half first.
void Put16(std::ofstream& out, uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void Put32(std::ofstream& out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// Expects at least one channel, and channels of equal length. The sizes go into the header before
// the samples, so they are worked out from the buffers rather than corrected afterwards.
void WriteWav(const fs::path& path, const std::vector<const Mono*>& channels)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
    const uint32_t frames = static_cast<uint32_t>(channels[0]->size());
    const uint16_t ch = static_cast<uint16_t>(channels.size());
    // Bytes of sample data, two per sample: one second of stereo is 44100 * 2 * 2 = 176400.
    const uint32_t data = frames * ch * 2;
    out.write("RIFF", 4);
    // The RIFF size excludes its own 8 bytes, leaving 36 bytes of the 44-byte header plus the
    // samples.
    Put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    // Length of the format block, which the next six values fill exactly: 2 + 2 + 4 + 4 + 2 + 2
    // bytes.
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, ch);
    Put32(out, kRate);
    Put32(out, kRate * ch * 2);
    Put16(out, static_cast<uint16_t>(ch * 2));
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, data);
    // Frame by frame, with one sample of each channel in turn, which is the interleaving WAV
    // expects.
    for (uint32_t i = 0; i < frames; ++i)
        for (const Mono* c : channels) {
            // The clamp keeps the rounded value inside 16 bits, so the cast below cannot wrap a
            // loud peak to the opposite sign. Full scale maps to 32767 and -32767.
            const long s = std::lround(std::clamp((*c)[i], -1.f, 1.f) * 32767.f);
            Put16(out, static_cast<uint16_t>(static_cast<int16_t>(s)));
        }
    if (!out) throw std::runtime_error(path.string() + ": write failed");
}

// Runs lame with an argument vector (no shell), so paths are taken as they are.
void Encode(const std::string& lame, const fs::path& wav, const fs::path& mp3, bool music)
{
    // Music is encoded as joint stereo at 96 kbit/s, effects as mono at 128.
    std::vector<std::string> args = {
        lame, "--quiet",         "--noreplaygain", "--resample", "44.1", "-b", music ? "96" : "128",
        "-m", music ? "j" : "m", wav.string(),     mp3.string()};
    std::vector<char*> argv;
    // The pointers refer to the strings inside `args`, so that vector must stay alive and
    // unchanged until the process has been started.
    for (auto& a : args) argv.push_back(a.data());
    // The spawn call finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The p variant looks a bare name up in PATH and takes a name with a slash as a path, so
    // --lame accepts either. It returns an error number directly rather than setting errno.
    if (posix_spawnp(&pid, lame.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run \"" + lame + "\" (install Debian's lame package)");
    int status = 0;
    // Waits for the encoder to finish, as the caller reads the MP3's size and may delete the WAV
    // next. The exit status only has meaning once WIFEXITED is true, hence the order; an encoder
    // ended by a signal counts as failed.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(mp3.string() + ": lame failed on " + wav.string());
    if (!fs::exists(mp3) || fs::file_size(mp3) == 0) throw std::runtime_error(mp3.string() + ": lame wrote nothing");
}

struct Options {
    fs::path out;
    bool keepWav = false;
    std::string lame = "lame";
    // Names of the sounds to make; empty means all of them.
    std::vector<std::string> only;
};

bool Wanted(const Options& o, const char* name)
{
    return o.only.empty() || std::find(o.only.begin(), o.only.end(), name) != o.only.end();
}

void Emit(const Options& o, const char* name, const std::vector<const Mono*>& channels, bool music)
{
    const fs::path wav = o.out / (std::string(name) + ".wav"), mp3 = o.out / (std::string(name) + ".mp3");
    // The stream closes when WriteWav returns, so the encoder finds a complete file on disk.
    WriteWav(wav, channels);
    Encode(o.lame, wav, mp3, music);
    // Reached only if encoding succeeded. After a failure the exception skips this line and the
    // WAV stays.
    if (!o.keepWav) fs::remove(wav);
    std::printf("%-20s %6.2f s  %7ju bytes\n", (std::string(name) + ".mp3").c_str(),
                static_cast<double>(channels[0]->size()) / kRate, static_cast<uintmax_t>(fs::file_size(mp3)));
}

// Makes the wanted songs and then the wanted effects, one at a time. The first failure throws out
// of here, so files made before it stay in place.
int Run(const Options& o)
{
    fs::create_directories(o.out);
    size_t made = 0;
    for (const Song& s : Songs()) {
        if (!Wanted(o, s.name)) continue;
        Stereo st = RenderSong(s);
        // Both channels go in together to share one scale factor. Songs are neither trimmed nor
        // faded, as either would break the seam of the loop.
        Master({&st.l, &st.r}, 0.85f);
        Emit(o, s.name, {&st.l, &st.r}, true);
        ++made;
    }
    for (const EffectDef& e : Effects()) {
        if (!Wanted(o, e.name)) continue;
        Mono v = e.make();
        Master({&v}, 0.7f); // headroom: MP3 overshoots on bright transients
        // Trimming has to come before the fade; the other way round, the cut could remove the
        // faded samples and leave an abrupt end.
        TrimTail(v);
        FadeOut(v, 0.008f);
        Emit(o, e.name, {&v}, false);
        ++made;
    }
    // Unknown names go unreported as long as at least one name matched; only a run that made
    // nothing counts as an error.
    if (made == 0) {
        std::fprintf(stderr, "quorel-sound-gen: no sound by the names given\n");
        return 1;
    }
    return 0;
}

} // namespace

// Exits with 2 for bad usage, 1 if making the sounds failed and 0 on success.
int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options may stand anywhere. The first plain argument is the output directory and later
        // ones are sound names. A --lame with nothing after it fails the second test and is
        // reported as an unknown option.
        if (a == "--wav")
            o.keepWav = true;
        else if (a == "--lame" && i + 1 < argc)
            o.lame = argv[++i];
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quorel-sound-gen: unknown option %s\n", a.c_str());
            return 2;
        } else if (o.out.empty())
            o.out = a;
        else
            o.only.push_back(a);
    }
    if (o.out.empty()) {
        std::fprintf(stderr, "usage: quorel-sound-gen OUTDIR [--wav] [--lame PATH] [NAME...]\n");
        return 2;
    }
    // Errors in the tables, in writing files and in running the encoder all arrive as exceptions,
    // so this is the one place that turns them into a message and an exit code.
    try {
        return Run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorel-sound-gen: %s\n", e.what());
        return 1;
    }
}
