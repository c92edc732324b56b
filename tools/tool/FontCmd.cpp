// font FILE: prints a BMFont text descriptor as the reader sees it, as one JSON object.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "ToolCommand.h"
#include "engine/tilemap/Value.h"
#include "engine/ui/BMFont.h"

namespace {

// Parses the descriptor into a BMFontData, then builds the whole JSON object in one string and
// prints it at the end, so a failed read leaves standard output empty. Header fields and page
// names come first, then the glyphs keyed by id, then the number of kernings without the pairs
// themselves. A wrong argument count exits with 2, an unreadable font with 1.
int RunFont(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorel-tool font FILE.fnt\n");
        return 2;
    }
    qe::BMFontData font;
    std::string error;
    if (!qe::readBMFontFile(args[0], font, error)) {
        std::fprintf(stderr, "font: %s\n", error.c_str());
        return 1;
    }
    std::string out = "{\"face\":";
    // The face and the page names come from the font file, so they go through the JSON escaper;
    // the field names below are plain literals and need none.
    qe::appendJsonString(out, font.face);
    out += ",\"size\":" + std::to_string(font.size) + ",\"lineHeight\":" + std::to_string(font.lineHeight) +
           ",\"base\":" + std::to_string(font.base) + ",\"scaleW\":" + std::to_string(font.scaleW) +
           ",\"scaleH\":" + std::to_string(font.scaleH) + ",\"pages\":[";
    for (size_t i = 0; i < font.pages.size(); ++i) {
        if (i) out += ',';
        qe::appendJsonString(out, font.pages[i]);
    }
    out += "],\"chars\":{";
    // The ids are collected and sorted so that the output does not depend on the order in which
    // the glyph container is walked. The sort is numeric: 9 comes before 10, which a sort of the
    // printed keys would reverse.
    std::vector<uint32_t> ids;
    for (const auto& g : font.glyphs) ids.push_back(g.first);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i) {
        // The id was taken from this same container, so the lookup finds it.
        const qe::BMFontGlyph& g = font.glyphs.at(ids[i]);
        if (i) out += ',';
        // Appended field by field: GCC 12 mistakes a literal in front of a temporary for overlap.
        const std::pair<const char*, int> fields[] = {{"x", g.x},
                                                      {"y", g.y},
                                                      {"width", g.width},
                                                      {"height", g.height},
                                                      {"xoffset", g.xOffset},
                                                      {"yoffset", g.yOffset},
                                                      {"xadvance", g.xAdvance},
                                                      {"page", g.page}};
        // JSON keys must be strings, hence the quotes around the number: the glyph with id 65
        // starts as "65":{"x":
        out += '"';
        out += std::to_string(ids[i]);
        out += "\":{";
        bool first = true;
        for (const auto& [name, value] : fields) {
            if (!first) out += ',';
            first = false;
            out += '"';
            out += name;
            out += "\":";
            out += std::to_string(value);
        }
        out += '}';
    }
    // Closes the chars object before adding the last member; a font without kernings prints 0.
    out += "},\"kernings\":" + std::to_string(font.kernings.size()) + "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

} // namespace

static ToolRegistrar reg{"font", "FILE.fnt",
                         "print a bitmap font's header, pages, glyphs (by id) and kerning count as JSON", &RunFont};
