// quorel-screen-gen: draws the title and loading-screen art and makes bitmap fonts from a
// TrueType font. Everything is procedural and seeded, so the output is the same on
// every run; the results are committed under content/ress/.
//
//   quorel-screen-gen art OUTDIR            title and loading images
//   quorel-screen-gen font TTF SIZE CHARS OUT.fnt [X=Y...]   a BMFont (text) with one page PNG beside it;
//                                                  X=Y draws X as Y
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct RGBA {
    float r, g, b, a;
};

struct Canvas {
    int w, h;
    std::vector<RGBA> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_ * h_), RGBA{0, 0, 0, 0}) {}
    // Source-over blending of a colour with coverage `cover`.
    void blend(int x, int y, RGBA c, float cover = 1.f)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        RGBA& d = px[size_t(y * w + x)];
        float a = c.a * cover;
        float outA = a + d.a * (1 - a);
        if (outA <= 0) return;
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }
};

RGBA mix(RGBA a, RGBA b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
RGBA hex(uint32_t v, float a = 1.f)
{
    return {float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f, a};
}

uint32_t g_state = 12345;
float rnd()
{
    g_state = g_state * 1664525u + 1013904223u;
    return float(g_state >> 8) / float(1 << 24);
}

// Smooth 1D value noise.
float noise1(float x, int seed)
{
    auto h = [seed](int i) {
        uint32_t v = uint32_t(i) * 374761393u + uint32_t(seed) * 668265263u;
        v = (v ^ (v >> 13)) * 1274126177u;
        return float(v & 0xFFFF) / 65535.f;
    };
    int i = int(std::floor(x));
    float f = x - float(i);
    float u = f * f * (3 - 2 * f);
    return h(i) + (h(i + 1) - h(i)) * u;
}

float ridge(float x, int seed)
{
    float v = 0, amp = 1, freq = 1, total = 0;
    for (int o = 0; o < 5; ++o) {
        v += noise1(x * freq, seed + o) * amp;
        total += amp;
        amp *= 0.5f;
        freq *= 2.1f;
    }
    return v / total;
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
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), c.w, c.h, 32, c.w * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "quorel-screen-gen: %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

// Dusk sky, sun, three mountain ranges and a city skyline with lit windows.
void landscape(Canvas& c, int seed, bool dim)
{
    const RGBA skyTop = hex(0x1b1f4a), skyMid = hex(0x6b3f8f), skyLow = hex(0xf29a5c);
    for (int y = 0; y < c.h; ++y) {
        float t = float(y) / float(c.h);
        RGBA col = t < 0.55f ? mix(skyTop, skyMid, t / 0.55f) : mix(skyMid, skyLow, (t - 0.55f) / 0.45f);
        for (int x = 0; x < c.w; ++x) c.blend(x, y, col);
    }
    g_state = uint32_t(seed);
    for (int i = 0; i < 160; ++i) { // stars in the upper sky
        int x = int(rnd() * float(c.w)), y = int(rnd() * float(c.h) * 0.4f);
        c.blend(x, y, hex(0xfff6d8, 0.3f + 0.6f * rnd()));
    }
    const float sunX = float(c.w) * 0.72f, sunY = float(c.h) * 0.62f, sunR = float(c.h) * 0.11f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float d = std::hypot(float(x) - sunX, float(y) - sunY);
            if (d < sunR * 3.f) c.blend(x, y, hex(0xffd27a, 0.18f * (1 - d / (sunR * 3.f))));
            if (d < sunR) c.blend(x, y, mix(hex(0xfff1b8), hex(0xffb347), d / sunR), std::min(1.f, sunR - d));
        }
    struct Range {
        float base, height, scale;
        uint32_t color;
    } ranges[] = {{0.62f, 0.22f, 3.f, 0x4a3a78}, {0.70f, 0.16f, 5.f, 0x35295c}, {0.80f, 0.10f, 8.f, 0x231a40}};
    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < c.w; ++x) {
            float top = float(c.h) * (ranges[r].base - ranges[r].height * ridge(float(x) / float(c.w) * ranges[r].scale, seed + r * 7));
            for (int y = int(top); y < c.h; ++y) c.blend(x, y, hex(ranges[r].color), std::min(1.f, float(y) + 1 - top));
        }
    }
    // Skyline: blocks with windows.
    g_state = uint32_t(seed * 31 + 7);
    int x = 0;
    while (x < c.w) {
        int bw = 30 + int(rnd() * 60), bh = int(float(c.h) * (0.10f + rnd() * 0.22f));
        int top = c.h - bh;
        RGBA body = hex(0x140f26);
        for (int yy = top; yy < c.h; ++yy)
            for (int xx = x; xx < x + bw; ++xx) c.blend(xx, yy, body);
        for (int wy = top + 8; wy < c.h - 10; wy += 14)
            for (int wx = x + 6; wx < x + bw - 8; wx += 12)
                if (rnd() < 0.45f)
                    for (int a = 0; a < 6; ++a)
                        for (int b = 0; b < 5; ++b) c.blend(wx + b, wy + a, hex(0xffd36b, 0.85f));
        x += bw + int(rnd() * 8);
    }
    if (dim)
        for (auto& p : c.px) p = mix(p, hex(0x0b0a18), 0.45f);
}

void roundedRect(Canvas& c, float x0, float y0, float x1, float y1, float radius, RGBA top, RGBA bottom)
{
    for (int y = int(y0); y < int(std::ceil(y1)); ++y)
        for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float dx = std::max({x0 + radius - px, 0.f, px - (x1 - radius)});
            float dy = std::max({y0 + radius - py, 0.f, py - (y1 - radius)});
            float d = std::hypot(dx, dy) - radius;
            float cover = std::clamp(0.5f - d, 0.f, 1.f);
            if (cover > 0) c.blend(x, y, mix(top, bottom, (py - y0) / (y1 - y0)), cover);
        }
}

// A glossy pill button: dark rim, gradient body, a highlight band on the upper half.
void button(const std::string& path, uint32_t light, uint32_t dark)
{
    Canvas c(96, 48);
    roundedRect(c, 0, 0, 96, 48, 16, hex(0x1a1030), hex(0x0d0818));
    roundedRect(c, 3, 3, 93, 45, 13, hex(light), hex(dark));
    roundedRect(c, 8, 6, 88, 22, 8, hex(0xffffff, 0.35f), hex(0xffffff, 0.05f));
    save(c, path);
}

void wheel(const std::string& path)
{
    Canvas c(160, 160);
    const float cx = 80, cy = 80;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy, d = std::hypot(dx, dy);
            float ang = std::atan2(dy, dx);
            if (d > 62 && d < 74) c.blend(x, y, hex(0xf5c04a), std::min({1.f, d - 62, 74 - d}));
            if (d > 66 && d < 70) c.blend(x, y, hex(0xfff0b0, 0.8f));
            float spoke = std::fabs(std::sin(ang * 4.f));
            if (d < 62 && spoke < 0.08f) c.blend(x, y, hex(0xe0a030, 0.9f));
            if (d < 12) c.blend(x, y, hex(0xf5c04a), std::min(1.f, 12 - d));
        }
    save(c, path);
}

void bird(const std::string& path)
{
    Canvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float body = std::hypot((px - 32) / 14.f, (py - 36) / 11.f);
            if (body < 1) c.blend(x, y, hex(0x58c8f0), std::min(1.f, (1 - body) * 10));
            float head = std::hypot(px - 42, py - 26);
            if (head < 8) c.blend(x, y, hex(0x58c8f0), std::min(1.f, 8 - head));
            float wing = std::hypot((px - 26) / 12.f, (py - 30) / 6.f);
            if (wing < 1) c.blend(x, y, hex(0x2f8fc0), std::min(1.f, (1 - wing) * 8));
            if (std::hypot(px - 45, py - 24) < 2) c.blend(x, y, hex(0x101010));
            if (px > 49 && px < 56 && std::fabs(py - 27) < (56 - px) * 0.4f) c.blend(x, y, hex(0xffa020));
        }
    save(c, path);
}

std::string fontPath()
{
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

// Text with an outline and a vertical gradient, centred in its canvas.
void wordmark(const std::string& path, const std::string& text, int size)
{
    TTF_Font* font = TTF_OpenFont(fontPath().c_str(), size);
    if (!font) {
        std::fprintf(stderr, "quorel-screen-gen: no font: %s\n", TTF_GetError());
        return;
    }
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
    const int pad = 14;
    Canvas c(rgba->w + pad * 2, rgba->h + pad * 2);
    auto alphaAt = [&](int x, int y) -> float {
        if (x < 0 || y < 0 || x >= rgba->w || y >= rgba->h) return 0.f;
        return float(static_cast<uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3]) / 255.f;
    };
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float shadow = alphaAt(x - pad - 4, y - pad - 6);
            if (shadow > 0) c.blend(x, y, hex(0x000000, 0.5f), shadow);
            float outline = 0;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    if (dx * dx + dy * dy <= 25) outline = std::max(outline, alphaAt(x - pad + dx, y - pad + dy));
            if (outline > 0) c.blend(x, y, hex(0x2a1140), outline);
            float a = alphaAt(x - pad, y - pad);
            if (a > 0) {
                float t = float(y - pad) / float(rgba->h);
                c.blend(x, y, t < 0.5f ? mix(hex(0xfff3a0), hex(0xffc233), t * 2) : mix(hex(0xff9a1f), hex(0xe0561a), (t - 0.5f) * 2), a);
            }
        }
    save(c, path);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(glyphs);
    TTF_CloseFont(font);
}

int art(const std::string& out)
{
    Canvas title(960, 640);
    landscape(title, 7, false);
    save(title, out + "/ui/startgame_bg.png");
    Canvas loading(960, 640);
    landscape(loading, 19, true);
    save(loading, out + "/ui/icon/loadingback.png");
    wordmark(out + "/ui/startgame_logo.png", "QUOREL", 128);
    button(out + "/ui/btn_start.png", 0xffb640, 0xe0661c);
    button(out + "/ui/btn_start_on.png", 0xffe08a, 0xf08a30);
    button(out + "/ui/btn_exit.png", 0x7a86c8, 0x3c4482);
    button(out + "/ui/btn_exit_on.png", 0xa6b0e8, 0x5a64a8);
    wheel(out + "/ui/icon/zhuanlun.png");
    bird(out + "/ui/icon/zhuanxiaoniao.png");
    return 0;
}

// One page, glyphs packed in rows, each drawn with a dark outline for reading over play.
// An alias "X=Y" gives the character X the picture and metrics of Y (one of CHARS), for
// characters a text uses that the font should draw as another (the clock's "`" as ":").
int font(const std::string& ttf, int size, const std::string& chars, const std::string& outFnt,
         const std::vector<std::string>& aliases)
{
    TTF_Font* f = TTF_OpenFont(ttf.c_str(), size);
    if (!f) {
        std::fprintf(stderr, "quorel-screen-gen: %s: %s\n", ttf.c_str(), TTF_GetError());
        return 1;
    }
    const int outline = std::max(1, size / 12), pageW = 256;
    struct G {
        int id, x, y, w, h, xoff, yoff, adv;
        SDL_Surface* s;
    };
    std::vector<G> gs;
    int penX = 1, penY = 1, rowH = 0;
    for (unsigned char ch : chars) {
        int minx, maxx, miny, maxy, adv;
        if (TTF_GlyphMetrics(f, ch, &minx, &maxx, &miny, &maxy, &adv) != 0) continue;
        char text[2] = {char(ch), 0};
        SDL_Surface* s = ch == ' ' ? nullptr : TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
        SDL_Surface* r = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (s) SDL_FreeSurface(s);
        int w = r ? r->w + outline * 2 : 0, h = r ? r->h + outline * 2 : 0;
        if (penX + w + 1 > pageW) penX = 1, penY += rowH + 1, rowH = 0;
        gs.push_back({ch, penX, penY, w, h, -outline, -outline, adv + outline, r});
        penX += w + 1;
        rowH = std::max(rowH, h);
    }
    for (const std::string& alias : aliases) {
        const auto drawn = alias.size() == 3 && alias[1] == '='
                               ? std::find_if(gs.begin(), gs.end(), [&](const G& g) { return g.id == (unsigned char)alias[2]; })
                               : gs.end();
        if (drawn == gs.end()) {
            std::fprintf(stderr, "quorel-screen-gen: alias \"%s\": must be X=Y with Y one of the characters\n",
                         alias.c_str());
            for (const G& g : gs)
                if (g.s) SDL_FreeSurface(g.s);
            TTF_CloseFont(f);
            return 2;
        }
        G copy = *drawn;
        copy.id = (unsigned char)alias[0];
        copy.s = nullptr; // shares the picture of the glyph it copies
        gs.push_back(copy);
    }
    int pageH = 16;
    while (pageH < penY + rowH + 1) pageH *= 2;
    Canvas page(pageW, pageH);
    for (const G& g : gs) {
        if (!g.s) continue;
        auto a = [&](int x, int y) -> float {
            if (x < 0 || y < 0 || x >= g.s->w || y >= g.s->h) return 0.f;
            return float(static_cast<uint8_t*>(g.s->pixels)[y * g.s->pitch + x * 4 + 3]) / 255.f;
        };
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                float o = 0;
                for (int dy = -outline; dy <= outline; ++dy)
                    for (int dx = -outline; dx <= outline; ++dx) o = std::max(o, a(x - outline + dx, y - outline + dy));
                if (o > 0) page.blend(g.x + x, g.y + y, hex(0x2a1008), o);
                float v = a(x - outline, y - outline);
                float t = float(y) / float(g.h);
                if (v > 0) page.blend(g.x + x, g.y + y, mix(hex(0xfff6b0), hex(0xffa826), t), v);
            }
        SDL_FreeSurface(g.s);
    }
    std::filesystem::path fnt(outFnt);
    std::string pngName = fnt.stem().string() + "_0.png";
    if (!save(page, (fnt.parent_path() / pngName).string())) return 1;
    std::ofstream o(outFnt);
    o << "info face=\"" << TTF_FontFaceFamilyName(f) << "\" size=" << size
      << " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n";
    o << "common lineHeight=" << TTF_FontLineSkip(f) + outline * 2 << " base=" << TTF_FontAscent(f) + outline
      << " scaleW=" << pageW << " scaleH=" << pageH << " pages=1 packed=0\n";
    o << "page id=0 file=\"" << pngName << "\"\n";
    o << "chars count=" << gs.size() << "\n";
    for (const G& g : gs)
        o << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.w << " height=" << g.h
          << " xoffset=" << g.xoff << " yoffset=" << g.yoff << " xadvance=" << g.adv << " page=0 chnl=15\n";
    TTF_CloseFont(f);
    return o ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (IMG_Init(IMG_INIT_PNG) == 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "quorel-screen-gen: SDL_image or SDL_ttf does not start\n");
        return 1;
    }
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "art" && argc == 3) return art(argv[2]);
    if (cmd == "font" && argc >= 6)
        return font(argv[2], std::atoi(argv[3]), argv[4], argv[5], std::vector<std::string>(argv + 6, argv + argc));
    std::fprintf(stderr,
                 "usage: quorel-screen-gen art OUTDIR | quorel-screen-gen font TTF SIZE CHARS OUT.fnt [X=Y...]\n");
    return 2;
}
