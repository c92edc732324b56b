// Draws the wait overlay's card (content/ress/loading.png): a parchment panel with a ring
// of dots on its left, like a turning wheel caught mid-turn, and room on the right for the
// short code the overlay prints in dark brown. Run by hand; the PNG is committed.
//   quorel-loading-gen OUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kW = 480, kH = 110;
constexpr float kRadius = 18.f;

struct Rgba {
    float r, g, b, a;
};

// Signed distance to the rounded panel (negative inside).
float PanelDistance(float x, float y, float inset)
{
    const float hw = kW / 2.f - inset, hh = kH / 2.f - inset, r = kRadius - inset;
    const float qx = std::fabs(x - kW / 2.f) - (hw - r), qy = std::fabs(y - kH / 2.f) - (hh - r);
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float Coverage(float distance)
{
    return std::clamp(0.5f - distance, 0.f, 1.f);
}

Rgba Over(Rgba dst, Rgba src)
{
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), a};
}

Rgba Pixel(float x, float y)
{
    Rgba out{0, 0, 0, 0};
    // Soft shadow under the panel.
    const float shadow = PanelDistance(x - 3, y - 4, 0);
    out = Over(out, {0, 0, 0, 0.35f * std::clamp(1.f - (shadow + 2) / 8.f, 0.f, 1.f)});
    // Border, then the parchment face with a gentle top-to-bottom shade.
    out = Over(out, {0.42f, 0.29f, 0.13f, Coverage(PanelDistance(x, y, 2))});
    const float t = y / kH;
    out = Over(out, {0.96f - 0.06f * t, 0.91f - 0.07f * t, 0.78f - 0.08f * t, Coverage(PanelDistance(x, y, 5))});
    // A thin inner rule.
    const float rule = std::fabs(PanelDistance(x, y, 10));
    out = Over(out, {0.62f, 0.47f, 0.24f, 0.45f * Coverage(rule - 0.6f)});
    // Twelve dots on a ring, the leading one darkest, the tail fading out.
    const float cx = 70, cy = kH / 2.f, ring = 26;
    for (int i = 0; i < 12; ++i) {
        const float angle = static_cast<float>(M_PI) * 2 * i / 12 - static_cast<float>(M_PI) / 2;
        const float dx = x - (cx + ring * std::cos(angle)), dy = y - (cy + ring * std::sin(angle));
        const float strength = 1.f - i / 12.f;
        const float r = 3.f + 3.f * strength;
        out = Over(out, {0.55f + 0.2f * (1 - strength), 0.33f + 0.2f * (1 - strength), 0.08f,
                         (0.25f + 0.75f * strength) * Coverage(std::sqrt(dx * dx + dy * dy) - r)});
    }
    // A divider between the wheel and the text.
    if (y > 24 && y < kH - 24) out = Over(out, {0.62f, 0.47f, 0.24f, 0.6f * Coverage(std::fabs(x - 122) - 0.7f)});
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorel-loading-gen OUT.png\n");
        return 2;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        std::fprintf(stderr, "quorel-loading-gen: %s\n", SDL_GetError());
        return 1;
    }
    SDL_LockSurface(s);
    for (int y = 0; y < kH; ++y) {
        auto* row = reinterpret_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < kW; ++x) {
            // Four samples a pixel for smooth edges.
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < 2; ++sy)
                for (int sx = 0; sx < 2; ++sx) {
                    Rgba p = Pixel(x + 0.25f + 0.5f * sx, y + 0.25f + 0.5f * sy);
                    sum = {sum.r + p.r * p.a, sum.g + p.g * p.a, sum.b + p.b * p.a, sum.a + p.a};
                }
            const float a = sum.a / 4;
            Uint8* px = row + x * 4;
            px[0] = static_cast<Uint8>(a > 0 ? 255 * sum.r / sum.a : 0);
            px[1] = static_cast<Uint8>(a > 0 ? 255 * sum.g / sum.a : 0);
            px[2] = static_cast<Uint8>(a > 0 ? 255 * sum.b / sum.a : 0);
            px[3] = static_cast<Uint8>(255 * a);
        }
    }
    SDL_UnlockSurface(s);
    int rc = IMG_SavePNG(s, argv[1]);
    if (rc != 0) std::fprintf(stderr, "quorel-loading-gen: cannot write %s: %s\n", argv[1], IMG_GetError());
    SDL_FreeSurface(s);
    return rc == 0 ? 0 : 1;
}
