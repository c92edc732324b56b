#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qe {

struct BMFontGlyph {
    uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0; // texels, from the page's top-left
    int xOffset = 0, yOffset = 0;            // from the pen position, y down from the line top
    int xAdvance = 0;
    int page = 0;
};

// An AngelCode BMFont in its text form: info, common, page, chars, char, kernings, kerning.
struct BMFontData {
    std::string face;
    int size = 0;
    int lineHeight = 0;
    int base = 0;
    int scaleW = 0, scaleH = 0;
    int paddingUp = 0, paddingRight = 0, paddingDown = 0, paddingLeft = 0;
    int spacingX = 0, spacingY = 0;
    std::vector<std::string> pages; // by page id, as written in the file
    std::unordered_map<uint32_t, BMFontGlyph> glyphs;
    std::unordered_map<uint64_t, int> kernings; // (first << 32 | second) -> amount

    const BMFontGlyph* glyph(uint32_t id) const
    {
        auto it = glyphs.find(id);
        return it == glyphs.end() ? nullptr : &it->second;
    }
    int kerning(uint32_t first, uint32_t second) const
    {
        auto it = kernings.find((uint64_t(first) << 32) | second);
        return it == kernings.end() ? 0 : it->second;
    }
};

// Parses the text form. On failure returns false with `error` naming `fileName` and
// the line. Glyphs must lie inside the page size given by "common".
bool parseBMFont(const char* text, size_t size, const std::string& fileName, BMFontData& out, std::string& error);
bool readBMFontFile(const std::string& file, BMFontData& out, std::string& error);

} // namespace qe
