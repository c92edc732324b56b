/*
 * Turns encoded image bytes into RGBA pixels, writes RGBA images out as PNG files, and draws text
 * into images with SDL_ttf. Text runs from renderText to font, which opens or reuses a font, then
 * to layoutLines, which splits the string, and last to a per-line blend into the output's alpha.
 * The font cache is the only state these calls share; decoding and PNG writing don't touch it.
 * Failures come back as false or nullptr, with a message in `error`.
 */
#include "engine/backend/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace qe {

SdlPlatform::~SdlPlatform()
{
    // The cache owns the fonts: font() hands out borrowed pointers, which are dead once this has
    // run.
    for (auto& [key, f] : fonts_) TTF_CloseFont(f);
}

bool SdlPlatform::decodeImage(const std::vector<unsigned char>& bytes, Image& out, std::string& error)
{
    // SDL_image allocates whatever the header claims: look at it first.
    error = checkImageHeader(bytes.data(), bytes.size());
    if (!error.empty()) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    // The 1 hands `rw` over to SDL_image, which closes it on failure too, so neither path below
    // frees it.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) {
        error = std::string("not a readable image (") + IMG_GetError() + ")";
        return false;
    }
    // RGBA32 means the bytes lie in memory as R, G, B, A on either endianness, which is the layout
    // Image rows are copied in.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        error = std::string("cannot convert the image to RGBA (") + SDL_GetError() + ")";
        return false;
    }
    out.allocate(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface's pitch may exceed its width in bytes: with 3 pixels and
    // a pitch of 16, row 2 is read from byte 32 but lands at byte 24.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&out.pixels[size_t(y) * size_t(rgba->w) * 4],
                    static_cast<const unsigned char*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                    size_t(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    if (out.empty()) {
        error = "the image has no pixels";
        return false;
    }
    return true;
}

void SdlPlatform::releaseThreadState()
{
    // SDL keeps its error text per thread and frees it only for threads it started itself.
    SDL_TLSCleanup();
}

namespace {

// Shared by savePng and pngError through libpng's error pointer. An `error` still empty after a
// failure means libpng never reported one, which savePng words as out of memory.
struct PngWriteState {
    FILE* file = nullptr;
    std::string error;
};

// libpng requires that an error handler does not return. The message is copied first, then the
// jump lands at the setjmp in writePng, which returns false.
void pngError(png_structp png, png_const_charp msg)
{
    static_cast<PngWriteState*>(png_get_error_ptr(png))->error = msg;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Alone in its frame, so that nothing libpng's longjmp skips is live.
bool writePng(png_structp png, png_infop info, FILE* file, const Image& image)
{
    // Gives 0 when set up and nonzero when pngError jumps back, so it has to come before the
    // libpng calls that can fail.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    // Screenshots are written often (tests take one a frame): the fastest deflate and no
    // row filters cost a somewhat larger file and a fraction of the time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, uint32_t(image.width), uint32_t(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + size_t(y) * size_t(image.width) * 4);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool SdlPlatform::savePng(const Image& image, const std::string& path, std::string& error)
{
    if (image.empty()) {
        error = "nothing to save";
        return false;
    }
    PngWriteState state;
    state.file = std::fopen(path.c_str(), "wb");
    if (!state.file) {
        error = path + ": cannot open for writing (" + std::strerror(errno) + ")";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && writePng(png, info, state.file, image);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes buffered bytes, so a full disk may show up only here. fclose comes first in
    // the condition so that it runs on failure too, while `&& ok` keeps an earlier libpng message
    // from being overwritten.
    if (std::fclose(state.file) != 0 && ok) {
        state.error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        error = path + ": cannot write the PNG (" + (state.error.empty() ? "out of memory" : state.error) + ")";
        // Leaves no half-written PNG behind; the file is already closed by now.
        std::remove(path.c_str());
    }
    return ok;
}

TTF_Font* SdlPlatform::font(const std::string& path, int size, std::string& error)
{
    // Size is part of the key, so one path at 12 and at 24 is two open fonts. Failures are not
    // stored, and a later call tries again.
    auto key = std::make_pair(path, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("the font library does not start (") + TTF_GetError() + ")";
        return nullptr;
    }
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) {
        error = path + ": cannot open the font (" + TTF_GetError() + ")";
        return nullptr;
    }
    fonts_[key] = f;
    return f;
}

namespace {

int textWidth(TTF_Font* f, const std::string& s)
{
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Splits on '\n' and, with a width, wraps at spaces (a word longer than the width is
// broken between characters).
std::vector<std::string> layoutLines(TTF_Font* f, const std::string& text, int maxWidth)
{
    // The result has at least one line: empty text gives one empty line, and "a\n" gives "a" and
    // an empty one.
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (maxWidth <= 0 || textWidth(f, para) <= maxWidth) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string candidate = line.empty() ? word : line + " " + word;
                if (textWidth(f, candidate) <= maxWidth) {
                    line = candidate;
                } else if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                    // `i` has not moved, so the same word is measured again, now against an empty
                    // line. With room for 7 equal characters, "one two three" pushes "one two",
                    // then retries "three" alone.
                    continue; // the word starts the next line
                } else {
                    // One word wider than the line: break it by UTF-8 characters.
                    std::string part;
                    for (size_t k = 0; k < word.size();) {
                        size_t len = 1;
                        const unsigned char c = static_cast<unsigned char>(word[k]);
                        // The lead byte gives the character's length, for example 0xE2 means 3
                        // bytes; substr stops at the word's end if the sequence is cut short.
                        if (c >= 0xF0)
                            len = 4;
                        else if (c >= 0xE0)
                            len = 3;
                        else if (c >= 0xC0)
                            len = 2;
                        std::string ch = word.substr(k, len);
                        // A first character is accepted even when it alone is too wide, so no
                        // empty line is pushed here.
                        if (!part.empty() && textWidth(f, part + ch) > maxWidth) {
                            lines.push_back(part);
                            part.clear();
                        }
                        part += ch;
                        k += len;
                    }
                    // The tail stays open for the next word: at 5 equal characters, "abcdefg hi"
                    // gives "abcde" and then "fg hi".
                    line = part;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

} // namespace

bool SdlPlatform::renderText(const TextRequest& req, Image& out, std::string& error)
{
    // Rounded to a whole size of at least 1: 12.5 becomes 13 and 0.3 becomes 1.
    const int size = std::max(1, int(std::lround(req.fontSize)));
    TTF_Font* f = font(req.fontPath, size, error);
    if (!f) return false;
    const int maxWidth = req.dimensions.width > 0.f ? int(req.dimensions.width) : 0;
    const std::vector<std::string> lines = layoutLines(f, req.text, maxWidth);
    const int skip = TTF_FontLineSkip(f);
    int textW = 0;
    for (const std::string& l : lines) textW = std::max(textW, textWidth(f, l));
    const int textH = skip * int(lines.size());
    const int w = maxWidth > 0 ? maxWidth : std::max(1, textW);
    const int h = req.dimensions.height > 0.f ? int(req.dimensions.height) : std::max(1, textH);
    // Starts as fully transparent white, so drawing only has to raise alpha.
    out.allocate(w, h, {255, 255, 255, 0});

    int y0 = 0;
    // Text taller than the box gives a negative start: h 40 and textH 60 yield -10 centred and -20
    // at the bottom. The bounds checks below cut off what sticks out.
    if (req.vAlign == TextVAlignment::Center) y0 = (h - textH) / 2;
    if (req.vAlign == TextVAlignment::Bottom) y0 = h - textH;
    const SDL_Color white{255, 255, 255, 255};
    for (size_t li = 0; li < lines.size(); ++li) {
        // SDL_ttf refuses zero-width text. The blank line still keeps its height, since `ly` is
        // worked out from `li`.
        if (lines[li].empty()) continue;
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, lines[li].c_str(), white);
        if (!s) {
            error = std::string("cannot draw the text (") + TTF_GetError() + ")";
            return false;
        }
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (!rgba) {
            error = SDL_GetError();
            return false;
        }
        int x0 = 0;
        if (req.hAlign == TextHAlignment::Center) x0 = (w - rgba->w) / 2;
        if (req.hAlign == TextHAlignment::Right) x0 = w - rgba->w;
        const int ly = y0 + int(li) * skip;
        SDL_LockSurface(rgba);
        for (int y = 0; y < rgba->h; ++y) {
            const int dy = ly + y;
            if (dy < 0 || dy >= h) continue;
            const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
            for (int x = 0; x < rgba->w; ++x) {
                const int dx = x0 + x;
                if (dx < 0 || dx >= w) continue;
                const uint8_t* p = row + size_t(x) * 4;
                uint8_t* d = &out.pixels[(size_t(dy) * size_t(w) + size_t(dx)) * 4];
                // Takes the larger alpha because a line's surface can be taller than the line
                // skip; overwriting would let its transparent rows erase the descenders of the
                // line above.
                d[3] = std::max(d[3], p[3]);
            }
        }
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
    }
    return true;
}

} // namespace qe
