// quorel-hud-gen: draws the pictures of the level HUD (portrait panel, health bar, coin,
// bullet and pause icons, the status box's time, kill and boss marks). Procedural, so the
// output is the same on every run; the results are committed under content/ress/ui/.
//
//   quorel-hud-gen OUTDIR        writes OUTDIR/*.png and OUTDIR/icon/*.png
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Paints small pictures by stacking filled shapes on a Canvas and writes them out as PNGs. A shape
// is a function giving the signed distance to its edge, a paint is a function giving a colour, and
// Canvas::fill turns the two into blended pixels, so the order of the fill calls is the layering.
// Each picture function returns a finished Canvas, which main hands to save. Colours stay as
// floats with straight, not premultiplied, alpha until save rounds them to bytes.
struct RGBA {
    float r, g, b, a;
};

// Takes the colour as 0xRRGGBB, with alpha given apart from it: 0xe9c46a has red 0xe9 = 233,
// stored as 233 / 255, about 0.914.
RGBA hex(uint32_t v, float a = 1.f)
{
    return {float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f, a};
}
// Blends alpha as well as colour. It does not clamp t, so callers keep it within 0 to 1.
RGBA mix(RGBA a, RGBA b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

struct Canvas {
    int w, h;
    std::vector<RGBA> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_ * h_), RGBA{0, 0, 0, 0}) {}
    // Source-over blending in straight alpha. Pixels off the canvas are dropped, so a shape may
    // overhang the edge. Half covering a transparent pixel with an opaque colour gives alpha 0.5
    // and the colour unchanged, so the black that the canvas starts with does not darken soft
    // edges.
    void blend(int x, int y, RGBA c, float cover)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || cover <= 0) return;
        RGBA& d = px[size_t(y * w + x)];
        float a = c.a * std::min(cover, 1.f);
        float outA = a + d.a * (1 - a);
        // With both alphas zero, the divisions below would be by zero.
        if (outA <= 0) return;
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }
    // Fills where `sd` (signed distance, negative inside) says, anti-aliased over a pixel;
    // `paint` picks the colour per pixel. y runs down.
    void fill(const std::function<float(float, float)>& sd, const std::function<RGBA(float, float)>& paint)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
                // The edge is a ramp one pixel wide: distance -0.5 or less covers fully, 0 covers
                // half, and 0.5 or more covers nothing.
                float cover = std::clamp(0.5f - sd(fx, fy), 0.f, 1.f);
                if (cover > 0) blend(x, y, paint(fx, fy), cover);
            }
    }
};

// Measures the distance to a box shrunk by r on each side, then takes r off, which rounds the
// corners. r must not exceed half the shorter side. For (2, 2, 298, 108, 18) the inner half width
// is 148 - 18 = 130, so at (2, 55) qx is 18 and the result is 18 - 18 = 0, on the edge.
std::function<float(float, float)> roundRect(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y) {
        float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
        float hx = (x1 - x0) * 0.5f - r, hy = (y1 - y0) * 0.5f - r;
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
    };
}
std::function<float(float, float)> circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
std::function<RGBA(float, float)> solid(RGBA c)
{
    return [=](float, float) { return c; };
}
// Rows above y0 get the plain top colour and rows below y1 the plain bottom one. y0 and y1 must
// differ, as their difference is a divisor.
std::function<RGBA(float, float)> vertical(RGBA top, RGBA bottom, float y0, float y1)
{
    return [=](float, float y) { return mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.f, 1.f)); };
}

bool save(const Canvas& c, const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> bytes(size_t(c.w * c.h * 4));
    for (size_t i = 0; i < c.px.size(); ++i) {
        auto clamp = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        bytes[i * 4 + 0] = clamp(c.px[i].r);
        bytes[i * 4 + 1] = clamp(c.px[i].g);
        bytes[i * 4 + 2] = clamp(c.px[i].b);
        bytes[i * 4 + 3] = clamp(c.px[i].a);
    }
    // The surface borrows the memory of `bytes` instead of copying it, so the vector must outlive
    // it, and freeing the surface leaves the vector alone. RGBA32 means R, G, B, A in byte order
    // on any machine, matching the loop above.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), c.w, c.h, 32, c.w * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "quorel-hud-gen: %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

const RGBA kInk = hex(0x14182c);
const RGBA kRim = hex(0xe9c46a);

// The portrait panel: a dark plate with a round portrait of the hero and a well for the bar.
Canvas panel()
{
    Canvas c(300, 110);
    c.fill(roundRect(2, 2, 298, 108, 18), vertical(hex(0x2c3357, 0.92f), hex(0x151a30, 0.92f), 0, 110));
    // Taking the absolute distance turns a filled shape into a ring: |d| - 1.2 is negative in a
    // band 2.4 pixels wide, centred on the plate's edge.
    c.fill([](float x, float y) { return std::fabs(roundRect(2, 2, 298, 108, 18)(x, y)) - 1.2f; }, solid(kRim));
    // Portrait: a disc with the hero's helmet and visor.
    c.fill(circle(52, 55, 44), vertical(hex(0x4d7cc7), hex(0x223a6b), 11, 99));
    c.fill(circle(52, 52, 26), solid(hex(0xcfd6e6)));
    c.fill(roundRect(34, 44, 72, 58, 6), solid(hex(0x1d2440)));
    c.fill(roundRect(40, 47, 66, 53, 3), solid(hex(0x6ff0ff)));
    c.fill([](float x, float y) { return std::fabs(circle(52, 55, 44)(x, y)) - 2.f; }, solid(kRim));
    // Bar well: the bar sits on it from x 106 to 266, 42 to 62 from the top.
    c.fill(roundRect(102, 39, 270, 65, 9), solid(hex(0x0b0e1c, 0.95f)));
    return c;
}

// Both versions use the same 160 x 20 outline, the size of the space kept for the bar in panel(),
// so keep them in step.
Canvas bar(bool front)
{
    Canvas c(160, 20);
    if (front) {
        c.fill(roundRect(0, 0, 160, 20, 7), [](float x, float y) {
            RGBA base = mix(hex(0x7bd389), hex(0xe63946), std::clamp(x / 160.f, 0.f, 1.f));
            // The top row is 35% of the way to white, and this highlight fades out by y = 12,
            // leaving the plain green-to-red colour below.
            return mix(mix(base, hex(0xffffff), 0.35f), base, std::clamp(y / 12.f, 0.f, 1.f));
        });
    } else {
        c.fill(roundRect(0, 0, 160, 20, 7), solid(hex(0x2a2f45)));
    }
    return c;
}

Canvas coin()
{
    Canvas c(32, 32);
    c.fill(circle(16, 16, 14), vertical(hex(0xffe08a), hex(0xd99a1e), 2, 30));
    c.fill([](float x, float y) { return std::fabs(circle(16, 16, 10)(x, y)) - 1.f; }, solid(hex(0xb07010)));
    c.fill(roundRect(14, 10, 18, 22, 1.5f), solid(hex(0xfff4c8)));
    return c;
}

Canvas bullet()
{
    Canvas c(32, 32);
    c.fill(roundRect(11, 12, 21, 29, 1.5f), solid(hex(0xc8872e)));
    // The larger of two distances is the overlap of two shapes: here the circle and the half plane
    // above y = 12, which leaves a dome standing on the case.
    c.fill([](float x, float y) { return std::max(circle(16, 12, 5)(x, y), y - 12.f); }, solid(hex(0xd8dde8)));
    c.fill(roundRect(11, 12, 21, 14, 0.5f), solid(hex(0x8a5a1c)));
    return c;
}

Canvas pause()
{
    Canvas c(64, 64);
    c.fill(circle(32, 32, 29), vertical(hex(0x3a4370), hex(0x1a2040), 3, 61));
    c.fill([](float x, float y) { return std::fabs(circle(32, 32, 29)(x, y)) - 1.5f; }, solid(kRim));
    c.fill(roundRect(22, 19, 29, 45, 2), solid(hex(0xf1f4ff)));
    c.fill(roundRect(35, 19, 42, 45, 2), solid(hex(0xf1f4ff)));
    return c;
}

// Status box marks, 40 x 40: a clock, a monster's head, a crowned boss head.
Canvas clockMark()
{
    Canvas c(40, 40);
    c.fill(circle(20, 20, 17), solid(hex(0xf1f4ff)));
    c.fill([](float x, float y) { return std::fabs(circle(20, 20, 17)(x, y)) - 1.5f; }, solid(kRim));
    c.fill(roundRect(18.8f, 8, 21.2f, 21, 1), solid(kInk));
    // Both hands run past (20, 20), so they join at the centre of the face.
    c.fill(roundRect(19, 18.8f, 29, 21.2f, 1), solid(kInk));
    return c;
}

Canvas monsterMark(bool boss)
{
    Canvas c(40, 40);
    const RGBA skin = boss ? hex(0xe63946) : hex(0x7bd389);
    c.fill(roundRect(6, 10, 34, 36, 10), vertical(mix(skin, hex(0xffffff), 0.25f), skin, 10, 36));
    c.fill(circle(14, 22, 4), solid(hex(0xffffff)));
    c.fill(circle(26, 22, 4), solid(hex(0xffffff)));
    // The pupils sit one pixel lower than the whites and must be drawn after them to show.
    c.fill(circle(14, 23, 2), solid(kInk));
    c.fill(circle(26, 23, 2), solid(kInk));
    c.fill(roundRect(13, 29, 27, 31.5f, 1), solid(kInk));
    // Drawn last, because the crown reaches down to y = 11 and overlaps the head, which starts at
    // y = 10.
    if (boss) {
        c.fill(
            [](float x, float y) {
                // Three-pointed crown above the head.
                float base = std::max(y - 11.f, 4.f - y);
                // A zigzag line: it is at y = 4 for x = 14 and 26, and at y = 9 for x = 8, 20 and
                // 32. The crown is what lies below it.
                float teeth = y - (4.f + 5.f * std::fabs(std::fmod(std::fabs(x - 8.f), 12.f) / 6.f - 1.f));
                // Overlaps three limits: the band from y 4 to 11, the area below the zigzag, and x
                // from 8 to 32.
                return std::max(std::max(base, -teeth), std::max(8.f - x, x - 32.f));
            },
            solid(kRim));
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorel-hud-gen OUTDIR\n");
        return 2;
    }
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "quorel-hud-gen: SDL_image does not start\n");
        return 1;
    }
    const std::string out = argv[1];
    // The chain stops at the first picture that fails, and files written before it stay on disk.
    bool ok = save(panel(), out + "/touxiang_bg.png") && save(bar(false), out + "/xutiao_di.png") &&
              save(bar(true), out + "/icon/xutiao_qian.png") && save(coin(), out + "/jinbi_icon.png") &&
              save(bullet(), out + "/zidan_icon.png") && save(pause(), out + "/zanting.png") &&
              save(clockMark(), out + "/icon/sysj.png") && save(monsterMark(false), out + "/icon/jsgws.png") &&
              save(monsterMark(true), out + "/icon/boss.png");
    return ok ? 0 : 1;
}
