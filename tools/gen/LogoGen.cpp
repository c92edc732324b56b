// quorel-logo-gen [OUT.png] [FONT.ttf]: draws the game's wordmark, 600 x 240 on a
// transparent background. Run once; the PNG is committed as content/ress/logo.png.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Renders a word twice with SDL_ttf, once plain and once outlined, and builds a shaded logo from
// the two. MaskOf reduces each render to coverage, Place slants and moves it onto a mask the size
// of the canvas, and BoxBlur softens copies for the shadow and the glow. main then visits each
// pixel once and stacks the layers with Over from back to front, so the order of those calls
// decides what hides what. The placed masks and the image share the index y * kW + x.
constexpr int kW = 600, kH = 240;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A grey-level coverage image (0 ... 1).
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    // Outside the mask the coverage is 0, so sampling and blurring can run past the edges without
    // checks of their own.
    float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.f : v[size_t(y) * w + x]; }
    // Bilinear: reading at x = 2.25 takes 75% of column 2 and 25% of column 3, and the same goes
    // for rows. This keeps edges smooth when the slant lands between pixels.
    float sample(float x, float y) const
    {
        // floor, not a plain cast, because a cast rounds -0.3 to 0 and would make fx negative;
        // floor gives -1 and fx = 0.7.
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        float fx = x - x0, fy = y - y0;
        return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
};

Mask MaskOf(SDL_Surface* s)
{
    // Converting first fixes the layout, so alpha is the fourth byte whatever format the text
    // renderer chose. The caller still owns `s`.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    Mask m;
    m.w = c->w;
    m.h = c->h;
    m.v.resize(size_t(m.w) * m.h);
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(c->pixels) + y * c->pitch;
        for (int x = 0; x < c->w; ++x) m.v[size_t(y) * m.w + x] = row[x * 4 + 3] / 255.f;
    }
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return m;
}

// The mask placed on the canvas with its top-left at (ox, oy) and slanted like italics.
Mask Place(const Mask& src, float ox, float oy, float slant)
{
    Mask m;
    m.w = kW;
    m.h = kH;
    m.v.assign(size_t(kW) * kH, 0.f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float sy = y - oy;
            // Works backwards from the canvas pixel to the source pixel, so no holes appear. The
            // bottom of the source stays put and higher rows move right: with a height of 100 and
            // a slant of 0.16, the top row moves by 16 pixels.
            float sx = x - ox - (src.h - sy) * slant;
            m.v[size_t(y) * kW + x] = src.sample(sx, sy);
        }
    return m;
}

// Each pass blurs rows from a into b, then columns from b back into a, which costs far less than a
// full square window. Repeating it brings the result near a Gaussian. The divisor is the whole
// window, 7 for radius 3, even at the borders, so coverage fades out there.
Mask BoxBlur(const Mask& in, int radius, int passes)
{
    Mask a = in, b = in;
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += a.at(x + k, y);
                b.v[size_t(y) * a.w + x] = s / (2 * radius + 1);
            }
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += b.at(x, y + k);
                a.v[size_t(y) * a.w + x] = s / (2 * radius + 1);
            }
    }
    return a;
}

// Source-over in straight alpha, changing dst in place. Where nothing is visible it resets dst, as
// dividing by a zero alpha would spoil the colour.
void Over(Rgba& dst, Rgba src)
{
    float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) {
        dst = {};
        return;
    }
    dst.r = (src.r * src.a + dst.r * dst.a * (1 - src.a)) / a;
    dst.g = (src.g * src.a + dst.g * dst.a * (1 - src.a)) / a;
    dst.b = (src.b * src.a + dst.b * dst.a * (1 - src.a)) / a;
    dst.a = a;
}

Rgba Mix(Rgba a, Rgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba Hex(unsigned rgb, float alpha = 1.f)
{
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, alpha};
}

// Distance-based coverage of a convex polygon edge set, antialiased over one pixel.
float ParallelogramCover(float x, float y, float x0, float x1, float top, float bottom, float skew)
{
    // t runs from 0 at the top to 1 at the bottom, so the top is pushed right by the whole skew:
    // with x0 = 70 and skew 10 the left edge goes from 80 down to 70.
    float t = (y - top) / (bottom - top);
    float left = x0 + skew * (1 - t), right = x1 + skew * (1 - t);
    float c = std::clamp(x - left + 0.5f, 0.f, 1.f) * std::clamp(right - x + 0.5f, 0.f, 1.f);
    return c * std::clamp(y - top + 0.5f, 0.f, 1.f) * std::clamp(bottom - y + 0.5f, 0.f, 1.f);
}

float StarCover(float x, float y, float cx, float cy, float len, float width)
{
    float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
    // Two thin diamonds crossing: a four-pointed glint.
    float a = 1 - (dx / width + dy / len), b = 1 - (dx / len + dy / width);
    // The factor 3 makes the inner part solid, from a value of one third upwards, and leaves a
    // soft falloff only near the tips and sides.
    return std::clamp(std::max(a, b) * 3.f, 0.f, 1.f);
}

} // namespace

int main(int argc, char** argv)
{
    std::string out = argc > 1 ? argv[1] : "content/ress/logo.png";
    std::string fontPath = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "logo: TTF_Init: %s\n", TTF_GetError());
        return 1;
    }
    const char* word = "QUOREL";
    const int outline = 7;
    const float slant = 0.16f;

    // The largest size whose outlined, slanted word fits the canvas with a margin.
    TTF_Font* font = nullptr;
    int size = 150;
    // Tries sizes from 150 down to 22. A font that fits stays open for the rendering below; one
    // that does not is closed, and the null pointer tells the check after the loop that nothing
    // fitted.
    for (; size > 20; size -= 2) {
        font = TTF_OpenFont(fontPath.c_str(), size);
        if (!font) {
            std::fprintf(stderr, "logo: cannot open font %s: %s\n", fontPath.c_str(), TTF_GetError());
            return 1;
        }
        int w = 0, h = 0;
        TTF_SizeUTF8(font, word, &w, &h);
        // The slant widens the word by h * slant. For h = 100 the text may be at most 544 - 14 -
        // 16 = 514 pixels wide.
        if (w + 2 * outline + h * slant <= kW - 56 && h + 2 * outline <= kH - 70) break;
        TTF_CloseFont(font);
        font = nullptr;
    }
    if (!font) return 1;

    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* fill = TTF_RenderUTF8_Blended(font, word, white);
    // The outline stays set on the font for later renders, so the plain fill has to be rendered
    // before this call.
    TTF_SetFontOutline(font, outline);
    SDL_Surface* rim = TTF_RenderUTF8_Blended(font, word, white);
    if (!fill || !rim) {
        std::fprintf(stderr, "logo: cannot render text: %s\n", TTF_GetError());
        return 1;
    }
    Mask fillM = MaskOf(fill), rimM = MaskOf(rim);

    float totalW = rimM.w + rimM.h * slant;
    // Sits 14 pixels above the centre, which leaves room for the bar under the word.
    float ox = (kW - totalW) / 2.f, oy = (kH - rimM.h) / 2.f - 14.f;
    Mask rimP = Place(rimM, ox, oy, slant);
    // The outlined picture is larger on every side, so the plain one moves in by the outline width
    // to sit inside it.
    Mask fillP = Place(fillM, ox + outline, oy + outline, slant);
    Mask shadow = BoxBlur(Place(rimM, ox + 5, oy + 8, slant), 3, 2);
    Mask glow = BoxBlur(rimP, 6, 2);

    // The word's vertical extent on the canvas, for the gradient.
    int top = kH, bottom = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (fillP.v[size_t(y) * kW + x] > 0.5f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Besides catching an empty word, this keeps bottom - top above zero, as the gradients below
    // divide by it.
    if (bottom <= top) return 1;

    const float barTop = bottom + 2.f, barBottom = bottom + 30.f;
    std::vector<Rgba> img(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgba& px = img[size_t(y) * kW + x];
            float fx = x + 0.5f, fy = y + 0.5f;
            size_t i = size_t(y) * kW + x;

            // A slanted speed bar under the word, red into orange, with a bright top edge.
            float bar = ParallelogramCover(fx, fy, 70, 560, barTop, barBottom, 10);
            if (bar > 0) {
                Rgba c = Mix(Hex(0xB0121B), Hex(0xFF7A18), std::clamp((fx - 70) / 490.f, 0.f, 1.f));
                if (fy < barTop + 3) c = Mix(c, Hex(0xFFD27A), 0.7f);
                // Fades the bar in from the left: its alpha is a quarter at x = 70 and full from x
                // = 160 on.
                c.a *= bar * std::clamp((fx - 40) / 120.f, 0.f, 1.f);
                Over(px, c);
            }
            // Warm glow and a drop shadow give the word depth on any background.
            Over(px, Hex(0xFF6A00, 0.35f * glow.v[i]));
            Over(px, Hex(0x000000, 0.6f * shadow.v[i]));
            // Dark outline, then the fill with a hot metal gradient.
            Over(px, Hex(0x0D1530, rimP.v[i]));
            // Lightens the outline towards the bottom. The factor 1 - fill keeps this tint out
            // from under the letters, so their soft edges do not pick it up.
            Over(px, Hex(0x2A3F7A, 0.9f * rimP.v[i] * std::clamp((fy - top) / float(bottom - top), 0.f, 1.f) *
                                       (1 - fillP.v[i])));
            // Glow, shadow and outline reach beyond the letters' rows, so t is clamped for pixels
            // above top and below bottom.
            float t = std::clamp((fy - top) / float(bottom - top), 0.f, 1.f);
            Rgba grad = t < 0.5f ? Mix(Hex(0xFFF6B0), Hex(0xFFB400), t / 0.5f)
                                 : Mix(Hex(0xFFB400), Hex(0xD83A00), (t - 0.5f) / 0.5f);
            grad.a = fillP.v[i];
            Over(px, grad);
            // Gloss across the upper part of the letters, with a crisp lower edge.
            if (t < 0.42f) Over(px, Hex(0xFFFFFF, 0.38f * (1 - t / 0.42f * 0.6f) * fillP.v[i]));
            // A glint on the first letter.
            float star = StarCover(fx, fy, ox + 34.f + rimM.h * slant, float(top) + 6.f, 26.f, 3.2f);
            if (star > 0) Over(px, Hex(0xFFFFFF, star));
        }

    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_LockSurface(surf);
    for (int y = 0; y < kH; ++y) {
        Uint8* row = static_cast<Uint8*>(surf->pixels) + y * surf->pitch;
        for (int x = 0; x < kW; ++x) {
            const Rgba& p = img[size_t(y) * kW + x];
            row[x * 4 + 0] = Uint8(std::lround(std::clamp(p.r, 0.f, 1.f) * 255));
            row[x * 4 + 1] = Uint8(std::lround(std::clamp(p.g, 0.f, 1.f) * 255));
            row[x * 4 + 2] = Uint8(std::lround(std::clamp(p.b, 0.f, 1.f) * 255));
            row[x * 4 + 3] = Uint8(std::lround(std::clamp(p.a, 0.f, 1.f) * 255));
        }
    }
    SDL_UnlockSurface(surf);
    if (IMG_SavePNG(surf, out.c_str()) != 0) {
        std::fprintf(stderr, "logo: cannot write %s: %s\n", out.c_str(), IMG_GetError());
        return 1;
    }
    std::printf("logo: wrote %s (%dx%d, font size %d)\n", out.c_str(), kW, kH, size);
    SDL_FreeSurface(surf);
    SDL_FreeSurface(fill);
    SDL_FreeSurface(rim);
    TTF_CloseFont(font);
    TTF_Quit();
    return 0;
}
