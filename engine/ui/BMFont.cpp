/*
 * Parses a text font description line by line into a BMFontData. readBMFontFile loads the text and
 * hands it to parseBMFont, where splitLine cuts each line into a tag and key/value strings and
 * range-checked conversions fill the font. The common line must precede page and char lines,
 * because it sets the page count and size they are checked against. The first error ends the
 * parse, and the caller's output is assigned only after the whole text has passed.
 */
#include "engine/ui/BMFont.h"

#include "engine/base/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace qe {

namespace {

// These limits bound the allocation made from the file's page count and keep sums of a position
// and a size well inside int.
constexpr int kMaxPages = 64;
constexpr int kMaxPageSize = 16384;

// One line split up, with values still as text; which keys matter depends on the tag, so unknown
// keys are carried along and ignored.
struct Line {
    std::string tag;
    std::map<std::string, std::string> values;
};

// "tag key=value key="quoted value" ..." ; false on an unterminated quote or a bare word.
bool splitLine(const std::string& line, Line& out, std::string& why)
{
    // The caller reuses one Line for the whole text, so values of the previous line must go first.
    out.tag.clear();
    out.values.clear();
    size_t i = 0, n = line.size();
    auto skipSpace = [&] {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    };
    skipSpace();
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') out.tag += line[i++];
    for (;;) {
        skipSpace();
        if (i >= n) return true;
        std::string key;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') key += line[i++];
        // A space before the equals sign also ends the key, so "size =32" is rejected as a key
        // without a value.
        if (i >= n || line[i] != '=') {
            why = "\"" + key + "\" has no value";
            return false;
        }
        ++i;
        std::string value;
        if (i < n && line[i] == '"') {
            // A quote closes the value only where a space or the line's end follows, so
            // exporters' letter=""" (the quote glyph itself) reads as one quote.
            ++i;
            // For face="" the second quote is followed by a space or the end, so the value is
            // empty; for file="a b.png" the inner space is kept.
            auto closes = [&](size_t q) {
                return line[q] == '"' &&
                       (q + 1 >= n || line[q + 1] == ' ' || line[q + 1] == '\t' || line[q + 1] == '\r');
            };
            while (i < n && !closes(i)) value += line[i++];
            if (i >= n) {
                why = "unterminated quote after " + key + "=";
                return false;
            }
            ++i;
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') value += line[i++];
        }
        // A key repeated within a line keeps its last value.
        out.values[key] = value;
    }
}

// Accepts a decimal number only if it uses up the whole string and lies in lo..hi: "12" passes,
// "12px" and "" do not. On failure out is left untouched.
bool toInt(const std::string& s, long long lo, long long hi, long long& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "a,b,c,d" into up to `count` integers.
bool toInts(const std::string& s, int count, int* out)
{
    size_t start = 0;
    for (int k = 0; k < count; ++k) {
        size_t comma = s.find(',', start);
        // A comma must follow each number but the last, so the count has to match exactly. With
        // count 4, "1,2,3" fails at the third number, which has no comma, and "1,2,3,4,5" fails at
        // the fourth, which has one.
        if ((comma == std::string::npos) != (k == count - 1)) return false;
        long long v;
        if (!toInt(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), -4096, 4096, v))
            return false;
        out[k] = int(v);
        start = comma + 1;
    }
    return true;
}

} // namespace

bool parseBMFont(const char* text, size_t size, const std::string& fileName, BMFontData& out, std::string& error)
{
    // Filled separately and moved to out at the end, so a failed parse leaves the caller's data as
    // it was.
    BMFontData font;
    bool haveCommon = false;
    int pageCount = 0;
    std::vector<bool> pageSeen;
    size_t pos = 0;
    int lineNo = 0;
    Line line;
    std::string why;
    while (pos < size) {
        // The last line needs no newline: nl then stops at size, and pos moves past it and ends
        // the loop.
        size_t nl = pos;
        while (nl < size && text[nl] != '\n') ++nl;
        std::string raw(text + pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        // Returns false so that a caller can report and leave in one statement.
        auto fail = [&](const std::string& what) {
            error = fileName + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        // Number conversion stops at a zero byte, so without this check a value such as 12
        // followed by a zero byte and junk would pass as 12.
        if (raw.find('\0') != std::string::npos) return fail("binary data in a text font");
        if (!splitLine(raw, line, why)) return fail(why);
        // Only a blank line yields an empty tag.
        if (line.tag.empty()) continue;

        // Reads one integer key of the current line. A missing optional key succeeds and leaves
        // dst at its default, but a key that is present must be valid even when optional. On
        // failure the reason is left in why for the caller to pass to fail.
        auto get = [&](const char* key, long long lo, long long hi, int& dst, bool required) {
            auto it = line.values.find(key);
            if (it == line.values.end()) {
                if (required) {
                    why = line.tag + " lacks " + key;
                    return false;
                }
                return true;
            }
            long long v;
            if (!toInt(it->second, lo, hi, v)) {
                why = std::string(key) + "=" + it->second + " is not a number in " + std::to_string(lo) + ".." +
                      std::to_string(hi);
                return false;
            }
            dst = int(v);
            return true;
        };

        if (line.tag == "info") {
            // A missing face reads as an empty string rather than an error.
            font.face = line.values["face"];
            if (!get("size", -4096, 4096, font.size, false)) return fail(why);
            if (line.values.count("padding")) {
                int p[4];
                if (!toInts(line.values["padding"], 4, p)) return fail("padding must be four numbers");
                font.paddingUp = p[0], font.paddingRight = p[1], font.paddingDown = p[2], font.paddingLeft = p[3];
            }
            if (line.values.count("spacing")) {
                int s[2];
                if (!toInts(line.values["spacing"], 2, s)) return fail("spacing must be two numbers");
                font.spacingX = s[0], font.spacingY = s[1];
            }
        } else if (line.tag == "common") {
            // A second one would reset the page list and drop the file names already read.
            if (haveCommon) return fail("a second common line");
            if (!get("lineHeight", 0, 4096, font.lineHeight, true) || !get("base", -4096, 4096, font.base, true) ||
                !get("scaleW", 1, kMaxPageSize, font.scaleW, true) ||
                !get("scaleH", 1, kMaxPageSize, font.scaleH, true) || !get("pages", 1, kMaxPages, pageCount, true))
                return fail(why);
            int packed = 0;
            if (!get("packed", 0, 1, packed, false)) return fail(why);
            if (packed) return fail("packed channels are not supported");
            haveCommon = true;
            font.pages.assign(size_t(pageCount), std::string());
            pageSeen.assign(size_t(pageCount), false);
        } else if (line.tag == "page") {
            if (!haveCommon) return fail("page before common");
            int id = 0;
            // The upper bound comes from common, so the id can index pages and pageSeen directly.
            if (!get("id", 0, pageCount - 1, id, true)) return fail(why);
            auto file = line.values.find("file");
            if (file == line.values.end() || file->second.empty()) return fail("page lacks file");
            if (!FileUtils::staysInFolder(file->second))
                return fail("page file \"" + file->second + "\" leaves the font's folder");
            if (pageSeen[size_t(id)]) return fail("page " + std::to_string(id) + " given twice");
            pageSeen[size_t(id)] = true;
            font.pages[size_t(id)] = file->second;
        } else if (line.tag == "chars" || line.tag == "kernings") {
            // Counts are hints; the entries themselves are what counts.
        } else if (line.tag == "char") {
            if (!haveCommon) return fail("char before common");
            BMFontGlyph g;
            int id = 0;
            // Only page may be left out; the glyph then belongs to page 0.
            if (!get("id", 0, 0x10FFFF, id, true) || !get("x", 0, kMaxPageSize, g.x, true) ||
                !get("y", 0, kMaxPageSize, g.y, true) || !get("width", 0, kMaxPageSize, g.width, true) ||
                !get("height", 0, kMaxPageSize, g.height, true) || !get("xoffset", -4096, 4096, g.xOffset, true) ||
                !get("yoffset", -4096, 4096, g.yOffset, true) || !get("xadvance", -4096, 4096, g.xAdvance, true) ||
                !get("page", 0, pageCount - 1, g.page, false))
                return fail(why);
            // Touching the edge is allowed: on a page 256 wide, x=250 with width=6 ends at 256 and
            // passes, while width=7 fails. Both terms are at most 16384, so the sum cannot
            // overflow.
            if (g.x + g.width > font.scaleW || g.y + g.height > font.scaleH)
                return fail("char " + std::to_string(id) + " lies outside the " + std::to_string(font.scaleW) + "x" +
                            std::to_string(font.scaleH) + " page");
            g.id = uint32_t(id);
            // Exporters sometimes write an id twice; the later line wins, as it does in the tools.
            font.glyphs[g.id] = g;
        } else if (line.tag == "kerning") {
            int first = 0, second = 0, amount = 0;
            if (!get("first", 0, 0x10FFFF, first, true) || !get("second", 0, 0x10FFFF, second, true) ||
                !get("amount", -4096, 4096, amount, true))
                return fail(why);
            // Packed the same way as in BMFontData::kerning, or lookups would miss. The pair 65,
            // 86 becomes 65 * 2^32 + 86 = 279172874326. The pair is ordered, need not have glyphs,
            // and a repeated one takes the later amount.
            font.kernings[(uint64_t(uint32_t(first)) << 32) | uint32_t(second)] = amount;
        } else {
            return fail("unknown line \"" + line.tag + "\"");
        }
    }
    // Errors found after the last line concern the whole text, so they carry no line number.
    if (!haveCommon) {
        error = fileName + ": no common line";
        return false;
    }
    // Page ids are unique and in range by now, so this finds the gaps: with pages=3 and ids 0 and
    // 2 given, page 1 is reported.
    for (int i = 0; i < pageCount; ++i) {
        if (!pageSeen[size_t(i)]) {
            error = fileName + ": page " + std::to_string(i) + " is not given";
            return false;
        }
    }
    out = std::move(font);
    return true;
}

bool readBMFontFile(const std::string& file, BMFontData& out, std::string& error)
{
    bool ok = false;
    // The flag tells a failed read from an empty file, which goes on to the parser and fails there
    // for lack of a common line.
    std::string text = FileUtils::instance().getStringFromFile(file, &ok);
    if (!ok) {
        error = file + ": cannot be read";
        return false;
    }
    return parseBMFont(text.data(), text.size(), file, out, error);
}

} // namespace qe
