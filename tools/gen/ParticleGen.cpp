// quorel-particle-gen [OUTDIR]: draws the particle pictures the effects name, into OUTDIR
// (default content/ress/particle): particle_soft.png, a soft round dot (smoke, fire), and
// spark_streak.png, a thin bright streak (sparks). Run once; the PNGs are committed.
//
// Both are white with the shape in alpha only, and white even where alpha is 0: tinted by
// the particle colour they take any hue, and premultiplying them (or filtering between
// texels) gives no dark fringe.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kSize = 64;
constexpr int kSamples = 4; // per axis, for smooth edges

// Coverage 0..1 at (u, v), both -1..1 across the picture, v up.
using Shape = std::function<float(float u, float v)>;

// Soft round dot: full in the middle, falling smoothly to nothing at the rim.
float softDot(float u, float v)
{
    const float r2 = u * u + v * v;
    if (r2 >= 1.f) return 0.f;
    const float k = 1.f - r2;
    return k * k;
}

// A streak along u: a hot, narrow core inside a faint glow, tapering to points at both
// ends, fuller towards the head (u > 0) than the tail. It ends short of the picture's
// edge, so the quad's border never shows.
float sparkStreak(float u, float v)
{
    u /= 0.92f;
    if (std::fabs(u) >= 1.f) return 0.f;
    const float along = 1.f - u * u;
    const float head = 0.55f + 0.45f * (u + 1.f) * 0.5f;
    const float width = 0.05f + 0.11f * along * head;
    const float core = std::exp(-(v * v) / (width * width));
    const float glow = 0.35f * std::exp(-(v * v) / (9.f * width * width));
    return std::clamp((core + glow) * along * head, 0.f, 1.f);
}

bool write(const std::string& path, const Shape& shape)
{
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surf) {
        std::fprintf(stderr, "particle-gen: cannot make a surface: %s\n", SDL_GetError());
        return false;
    }
    SDL_LockSurface(surf);
    for (int y = 0; y < kSize; ++y) {
        Uint8* row = static_cast<Uint8*>(surf->pixels) + y * surf->pitch;
        for (int x = 0; x < kSize; ++x) {
            float sum = 0.f;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / kSamples;
                    const float py = float(y) + (float(sy) + 0.5f) / kSamples;
                    sum += shape(px / kSize * 2.f - 1.f, 1.f - py / kSize * 2.f);
                }
            const float a = sum / float(kSamples * kSamples);
            row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
            row[x * 4 + 3] = Uint8(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
        }
    }
    SDL_UnlockSurface(surf);
    const bool ok = IMG_SavePNG(surf, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "particle-gen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    SDL_FreeSurface(surf);
    if (ok) std::printf("particle-gen: wrote %s (%dx%d)\n", path.c_str(), kSize, kSize);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "content/ress/particle";
    const bool ok =
        write(dir + "/particle_soft.png", softDot) && write(dir + "/spark_streak.png", sparkStreak);
    return ok ? 0 : 1;
}
