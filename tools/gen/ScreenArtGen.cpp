// quorel-screen-gen font TTF SIZE CHARS OUT.fnt [X=Y...]: makes a bitmap font (BMFont text, one
// page PNG beside it) from a TrueType font, each glyph with a dark outline and a warm gradient
// for reading over play; X=Y draws X as Y. Run by hand; the font is committed under
// content/ress/fonts/. (Every other picture is drawn as SVG under content/art/, see docs/art.md.)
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
// Turns chosen characters of a TrueType font into one page picture and a BMFont text file that
// describes it. font first measures and renders the characters and gives each a place on the page,
// then adds the aliases, and only then knows how tall the page must be. After that it paints
// outline and gradient into a GlyphPage, saves the PNG and writes the metrics from the same glyph
// list. Colours use straight alpha until save turns them into bytes.
struct RGBA {
    float r, g, b, a;
};

struct GlyphPage {
    int w, h;
    std::vector<RGBA> px;
    GlyphPage(int w_, int h_) : w(w_), h(h_), px(size_t(w_ * h_), RGBA{0, 0, 0, 0}) {}
    // Source-over blending of a colour with coverage `cover`.
    void blend(int x, int y, RGBA c, float cover = 1.f)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        RGBA& d = px[size_t(y * w + x)];
        float a = c.a * cover;
        float outA = a + d.a * (1 - a);
        // Avoids dividing by zero when both the new colour and the pixel are fully transparent.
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

bool save(const GlyphPage& c, const std::string& path)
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
    // The surface uses the memory of `bytes` directly, so the vector has to live until the surface
    // is freed.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), c.w, c.h, 32, c.w * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "quorel-screen-gen: %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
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
    // The outline grows with the font: size 36 gives 3 pixels. Sizes below 12 would divide to 0,
    // so at least 1 is kept.
    const int outline = std::max(1, size / 12), pageW = 256;
    struct G {
        int id, x, y, w, h, xoff, yoff, adv;
        // Owned by this list and freed by hand. It is null for a space and for aliases, which have
        // nothing of their own to paint.
        SDL_Surface* s;
    };
    std::vector<G> gs;
    int penX = 1, penY = 1, rowH = 0;
    // Each byte counts as one character, and unsigned keeps the ids within 0 to 255 instead of
    // turning negative.
    for (unsigned char ch : chars) {
        int minx, maxx, miny, maxy, adv;
        // A character without metrics is left out of the page and of the file, and the rest go on.
        if (TTF_GlyphMetrics(f, ch, &minx, &maxx, &miny, &maxy, &adv) != 0) continue;
        char text[2] = {char(ch), 0};
        SDL_Surface* s = ch == ' ' ? nullptr : TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
        SDL_Surface* r = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (s) SDL_FreeSurface(s);
        // Leaves room for the outline on both sides. A space gets a 0 x 0 cell but keeps its
        // advance, so words stay apart.
        int w = r ? r->w + outline * 2 : 0, h = r ? r->h + outline * 2 : 0;
        // Starts a new row below the tallest glyph of the current one. The spare pixel between
        // cells keeps neighbours from bleeding into each other when the texture is filtered.
        if (penX + w + 1 > pageW) penX = 1, penY += rowH + 1, rowH = 0;
        // The negative offsets make up for the padding, so the letter itself, not its outline,
        // lands at the pen position.
        gs.push_back({ch, penX, penY, w, h, -outline, -outline, adv + outline, r});
        penX += w + 1;
        rowH = std::max(rowH, h);
    }
    // The search covers the growing list, so Y may also be the X of an earlier alias.
    for (const std::string& alias : aliases) {
        const auto drawn =
            alias.size() == 3 && alias[1] == '='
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
    // Doubles the height until all rows fit: with penY = 70 and rowH = 40 it needs 111 and ends at
    // 128.
    int pageH = 16;
    while (pageH < penY + rowH + 1) pageH *= 2;
    GlyphPage page(pageW, pageH);
    for (const G& g : gs) {
        if (!g.s) continue;
        // Alpha of the rendered glyph, 0 outside it, so the outline search below may reach past
        // its borders.
        auto a = [&](int x, int y) -> float {
            if (x < 0 || y < 0 || x >= g.s->w || y >= g.s->h) return 0.f;
            return float(static_cast<uint8_t*>(g.s->pixels)[y * g.s->pitch + x * 4 + 3]) / 255.f;
        };
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                // The outline is the highest alpha within `outline` pixels in either direction,
                // which grows the letter by that much. Subtracting `outline` turns cell
                // coordinates into glyph coordinates.
                float o = 0;
                for (int dy = -outline; dy <= outline; ++dy)
                    for (int dx = -outline; dx <= outline; ++dx) o = std::max(o, a(x - outline + dx, y - outline + dy));
                if (o > 0) page.blend(g.x + x, g.y + y, hex(0x2a1008), o);
                float v = a(x - outline, y - outline);
                float t = float(y) / float(g.h);
                // The letter goes on after its outline at the same pixel, since the outline also
                // fills the area under it.
                if (v > 0) page.blend(g.x + x, g.y + y, mix(hex(0xfff6b0), hex(0xffa826), t), v);
            }
        // From here on the pointer is stale; the loop that writes the metrics reads only the
        // numbers.
        SDL_FreeSurface(g.s);
    }
    std::filesystem::path fnt(outFnt);
    std::string pngName = fnt.stem().string() + "_0.png";
    // Must come before the text file is opened, because save creates the folder both files go
    // into.
    if (!save(page, (fnt.parent_path() / pngName).string())) return 1;
    std::ofstream o(outFnt);
    o << "info face=\"" << TTF_FontFaceFamilyName(f) << "\" size=" << size
      << " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n";
    // The line height grows by the outline above and below, the baseline only by the one above.
    o << "common lineHeight=" << TTF_FontLineSkip(f) + outline * 2 << " base=" << TTF_FontAscent(f) + outline
      << " scaleW=" << pageW << " scaleH=" << pageH << " pages=1 packed=0\n";
    o << "page id=0 file=\"" << pngName << "\"\n";
    o << "chars count=" << gs.size() << "\n";
    for (const G& g : gs)
        o << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.w << " height=" << g.h
          << " xoffset=" << g.xoff << " yoffset=" << g.yoff << " xadvance=" << g.adv << " page=0 chnl=15\n";
    TTF_CloseFont(f);
    // The stream tests false if the file could not be opened, which makes the exit code 1.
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
    // Needs four values after "font"; whatever follows is taken as aliases, and with none the list
    // is empty.
    if (cmd == "font" && argc >= 6)
        return font(argv[2], std::atoi(argv[3]), argv[4], argv[5], std::vector<std::string>(argv + 6, argv + argc));
    std::fprintf(stderr, "usage: quorel-screen-gen font TTF SIZE CHARS OUT.fnt [X=Y...]\n");
    return 2;
}
