/*
 * Reads Tiled's TMX maps, with their external tilesets and object templates, into the records of
 * TMXMapInfo, and can write a summary of them as JSON. parseXml() checks the <map> element, sizes
 * an infinite map from its chunks, and then lets a MapBuilder read tilesets before layers, because
 * a template's tile looks up its tileset among those already loaded. The builder appends through
 * pointers into the map's own vectors, while order_ keeps the document order across the three
 * kinds of layer. A failing step returns false, the first message is kept, and parseXml() then
 * empties the map.
 */
#include "engine/tilemap/TMXMapInfo.h"

#include "engine/base/Base64.h"
#include "engine/base/FileUtils.h"

#include <pugixml.hpp>
#include <zlib.h>
#include <zstd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>

namespace qe {

namespace {

// A whole number that an int holds (a cast of anything larger is undefined).
bool isWholeInt(float v) { return std::fabs(v) < 2147483520.f && v == std::trunc(v); }

// Guards against maps that would ask for absurd amounts of memory.
constexpr int64_t kMaxTiles = 16 * 1024 * 1024;
// All layers together: an infinite map's empty layers cost the whole extent each.
constexpr int64_t kMaxTotalTiles = 2 * kMaxTiles;
// Bounds each size and position to 1048576, so the product of two of them, at most 2^40, fits an
// int64_t with plenty to spare.
constexpr int kMaxDimension = 1 << 20;
// Each object becomes a property map of its own (hundreds of bytes): a million of them
// would take gigabytes before anyone could refuse the map.
constexpr int64_t kMaxObjects = 16384;
constexpr size_t kMaxPoints = 16384; // of one polyline or polygon

// Keeps the slash, so that joinPath() can simply append: "maps/a.tmx" gives "maps/" and "a.tmx"
// gives an empty string.
std::string dirOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An empty reference stays empty instead of turning into the directory, and an absolute one is
// used as it is. The result is not normalized: "maps/" and "../t.tsx" give "maps/../t.tsx".
std::string joinPath(const std::string& dir, const std::string& rel)
{
    if (rel.empty() || rel[0] == '/') return rel;
    return dir + rel;
}

// "a/b/../c" as "a/c", to tell whether two references name the same file.
std::string normalizePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // The comparison is <= so that the part after the last slash is taken even when it is empty.
    // The loop ends because i then becomes size + 1.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(i, slash - i);
        if (part == "..") {
            // ".." removes the part before it, except another ".." or the empty first part of an
            // absolute path. So "../../x" keeps both its steps up.
            if (!parts.empty() && parts.back() != ".." && !parts.back().empty())
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (part != "." && !(part.empty() && !parts.empty())) {
            // An empty part is kept only in first place, where it stands for the leading slash:
            // "/a//b" becomes "", "a", "b" and is joined again as "/a/b".
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    return out;
}

// "line N" for a byte offset into the text.
std::string lineAt(const char* data, size_t size, ptrdiff_t offset)
{
    // No position is known, so the message names the file alone.
    if (offset < 0) return "";
    size_t end = std::min(size, static_cast<size_t>(offset));
    int line = 1;
    for (size_t i = 0; i < end; ++i)
        if (data[i] == '\n') ++line;
    // Follows straight after a file name: an offset behind two line breaks makes "map.tmx:3".
    return ":" + std::to_string(line);
}

// Takes one optional sign and then digits only. An empty string, a lone sign and "3.5" are
// refused; the size of the number is not looked at.
bool isInteger(const char* s)
{
    if (*s == '-' || *s == '+') ++s;
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Holds the error state and the checked readers that MapBuilder inherits. Every reader returns
// false after setting `error`, so callers only have to pass the false on.
struct Parser {
    std::string file; // as named in messages
    std::string error;

    // Keeps the first message, which is nearest to the cause, and returns false so that a caller
    // can write `return fail(...)`.
    bool fail(const std::string& what)
    {
        if (error.empty()) error = file + ": " + what;
        return false;
    }

    // A missing optional attribute leaves `out` untouched, so callers put the default there first;
    // tileBody() presets a tile's width to its image's width this way.
    bool intAttr(const pugi::xml_node& node, const char* name, int& out, bool required, int lo, int hi)
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            if (required) return fail(std::string("<") + node.name() + "> has no attribute '" + name + "'");
            return true;
        }
        const char* s = a.value();
        char* end = nullptr;
        // strtoll reports overflow only through errno and never resets it, so an older error would
        // otherwise count against this number.
        errno = 0;
        long long v = std::strtoll(s, &end, 10);
        // Refuses text without digits, trailing characters as in "12px", overflow of long long,
        // and values outside lo..hi. The callers' bounds fit an int, which makes the cast below
        // exact.
        if (end == s || *end || errno || v < lo || v > hi)
            return fail(std::string("<") + node.name() + "> attribute '" + name + "' is not a whole number in " +
                        std::to_string(lo) + ".." + std::to_string(hi) + ": '" + s + "'");
        out = static_cast<int>(v);
        return true;
    }

    // A missing attribute counts as 0. The number stays a Value, because object() goes by its type
    // to keep whole coordinates whole.
    bool numberAttr(const pugi::xml_node& node, const char* name, Value& out)
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            out = Value(0);
            return true;
        }
        out = Value::fromNumberText(a.value());
        if (!out.isNumber())
            return fail(std::string("<") + node.name() + "> attribute '" + name + "' is not a number: '" + a.value() +
                        "'");
        return true;
    }

    // Calls itself for class properties. A name that occurs twice keeps its last value, and on
    // failure `out` may already hold the properties read before the bad one.
    bool properties(const pugi::xml_node& owner, ValueMap& out)
    {
        for (pugi::xml_node p : owner.child("properties").children("property")) {
            std::string name = p.attribute("name").value();
            // A property without a type is a string.
            std::string type = p.attribute("type").as_string("string");
            pugi::xml_attribute valueAttr = p.attribute("value");
            // Multi-line strings are written as the element's text.
            std::string text = valueAttr ? valueAttr.value() : p.text().get();
            Value v;
            if (type == "string" || type == "color" || type == "file") {
                v = Value(text);
            } else if (type == "int" || type == "object") {
                if (!isInteger(text.c_str()))
                    return fail("property '" + name + "' of type " + type + " is not a whole number: '" + text + "'");
                v = Value::fromNumberText(text);
            } else if (type == "float") {
                v = Value::fromNumberText(text);
                if (!v.isNumber()) return fail("property '" + name + "' of type float is not a number: '" + text + "'");
                // Stored as a double even when the text is "2", so that a float property has the
                // same type whatever its value.
                v = Value(v.asDouble());
            } else if (type == "bool") {
                if (text != "true" && text != "false")
                    return fail("property '" + name + "' of type bool is neither true nor false: '" + text + "'");
                v = Value(text == "true");
            } else if (type == "class") {
                ValueMap members;
                // A class "stats" with a member "hp" gives "stats.hp" next to the map "stats". For
                // a class nested in it the inner call has already made "base.hp", which becomes
                // "stats.base.hp"; the nested map itself gets no flat key.
                if (!properties(p, members)) return false;
                // Flat keys for the game ("name.member", nested classes alike), and the
                // members as one map for code that wants the whole value.
                for (const auto& [k, mv] : members)
                    if (mv.getType() != Value::Type::Map) out[name + "." + k] = mv;
                v = Value(std::move(members));
            } else {
                return fail("property '" + name + "' has an unknown type '" + type + "'");
            }
            out[name] = std::move(v);
        }
        return true;
    }
};

// Inflates zlib (windowBits 15) or gzip (15 + 16) data into exactly `expected` bytes.
bool inflateExact(const std::vector<uint8_t>& in, int windowBits, size_t expected, std::vector<uint8_t>& out,
                  std::string& why)
{
    // The output is as large as the layer needs and no larger, so a small input that would unpack
    // to gigabytes stops here.
    out.assign(expected, 0);
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK) {
        why = "cannot start decompression";
        return false;
    }
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(expected);
    // The whole input and the whole output are given at once, so a single call either reaches the
    // end of the stream or fails.
    int rc = inflate(&zs, Z_FINISH);
    size_t produced = expected - zs.avail_out;
    inflateEnd(&zs);
    if (rc == Z_STREAM_END && produced == expected) return true;
    // The buffer is full and the stream has not ended, so more data would follow.
    if (rc == Z_BUF_ERROR && produced == expected) {
        why = "the data holds more tiles than the layer's size";
        return false;
    }
    // Either the stream ended early or its input ran out. A tile takes four bytes: 40 bytes are
    // reported as 10 tiles.
    if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) {
        why = "the data holds " + std::to_string(produced / 4) + " tiles, the layer needs " +
              std::to_string(expected / 4);
        return false;
    }
    why = std::string("corrupt compressed data (") + (zs.msg ? zs.msg : "zlib error") + ")";
    return false;
}

bool zstdExact(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>& out, std::string& why)
{
    // For 100 tiles the buffer has 401 bytes; reaching position 401 proves that the data goes on
    // past the 400 needed.
    out.assign(expected + 1, 0); // one spare byte tells "too much" apart from "exact"
    ZSTD_DStream* ds = ZSTD_createDStream();
    if (!ds) {
        why = "cannot start decompression";
        return false;
    }
    ZSTD_inBuffer ib{in.data(), in.size(), 0};
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    // Starts as "not finished", so empty input, for which the loop never runs, is not taken for a
    // complete frame.
    size_t rc = 1;
    while (ib.pos < ib.size && ob.pos < ob.size) {
        rc = ZSTD_decompressStream(ds, &ob, &ib);
        if (ZSTD_isError(rc)) break;
        // 0 means that the frame is complete and flushed. Anything behind it in the input is not
        // read.
        if (rc == 0) break;
    }
    ZSTD_freeDStream(ds);
    if (ZSTD_isError(rc)) {
        why = std::string("corrupt compressed data (") + ZSTD_getErrorName(rc) + ")";
        return false;
    }
    if (ob.pos != expected) {
        why = ob.pos > expected ? "the data holds more tiles than the layer's size"
                                : "the data holds " + std::to_string(ob.pos / 4) + " tiles, the layer needs " +
                                      std::to_string(expected / 4);
        return false;
    }
    // The byte count fits, yet the decoder still expects input, so the frame was cut off behind
    // its last tile.
    if (rc != 0) {
        why = "the compressed data ends early";
        return false;
    }
    // Drops the spare byte, since decodeInto() compares the size with the layer's.
    out.resize(expected);
    return true;
}

// Stays an integer only when both sides are whole: 3 and 16 give 19, while 3.5 and 16 give 19.5.
// The caller vouches with bIsInt that b has no fraction and fits an int64_t.
Value addNumbers(const Value& a, double b, bool bIsInt)
{
    if (a.getType() == Value::Type::Int && bIsInt) return Value(a.asInt64() + static_cast<int64_t>(b));
    return Value(a.asDouble() + b);
}

// The first character that is not white space (after a byte-order mark) opens JSON.
bool looksLikeJson(const std::string& text)
{
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i < text.size() && (text[i] == '{' || text[i] == '[');
}

// Compares the ending exactly, upper and lower case included. JSON under another name is caught
// later by looksLikeJson().
bool hasJsonExtension(const std::string& path)
{
    auto ends = [&](const char* ext) {
        size_t n = std::strlen(ext);
        // The length is tested first; with a shorter path the subtraction would wrap and compare()
        // would throw.
        return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
    };
    return ends(".json") || ends(".tsj") || ends(".tmj") || ends(".tj");
}

// What the enclosing group layers pass on to the layers they hold.
struct GroupState {
    // Offsets add up from group to group, opacity and parallax multiply, and one hidden group
    // hides everything inside it.
    Vec2 offset;
    float opacity = 1.f;
    bool visible = true;
    Vec2 parallax{1.f, 1.f};
    // Names of the enclosing groups joined by '/', empty at the top level.
    std::string path;
};

// Position and size count cells, not pixels, and x and y may be negative.
struct Chunk {
    pugi::xml_node node;
    int x = 0, y = 0, width = 0, height = 0;
};

// Carries the state of one map through all its elements. The vectors belong to the caller and the
// pointers stay null when only a tileset is read, so tileset(), templateGid() and the layer
// methods need them set first. mapHeightPx, the tile size and the origin must be final before
// layersIn(), because object positions are worked out from them.
struct MapBuilder : Parser {
    TMXMapInfo* info = nullptr;
    std::string baseDir;
    TMXMapInfo::FileReader reader;
    int64_t mapHeightPx = 0;
    int tileWidth = 0, tileHeight = 0;
    bool infinite = false;
    int originX = 0, originY = 0; // the chunk cell that becomes (0, 0)
    // Filled only for infinite maps, whose layers all take this size; in a finite map each layer
    // brings its own.
    int mapWidth = 0, mapHeight = 0;
    // These two run over all layers and groups of the map, so many small ones cannot add up past
    // the limits.
    int64_t totalTiles = 0;
    int64_t totalObjects = 0;
    std::vector<TMXTilesetInfo>* tilesets = nullptr;
    std::vector<TMXLayerInfo>* layers = nullptr;
    std::vector<TMXImageLayerInfo>* imageLayers = nullptr;
    std::vector<TMXObjectGroupInfo>* groups = nullptr;
    std::vector<TMXLayerRef>* order = nullptr;
    // Templates by resolved path, read once per map.
    std::shared_ptr<std::map<std::string, std::shared_ptr<pugi::xml_document>>> templates =
        std::make_shared<std::map<std::string, std::shared_ptr<pugi::xml_document>>>();

    bool tileBody(const pugi::xml_node& tile, const std::string& dir, TMXTilesetInfo& out)
    {
        TMXTileInfo t;
        // The id has to stay clear of the bits that hold a gid's flip flags.
        if (!intAttr(tile, "id", t.id, true, 0, int(~kTileFlagsMask))) return false;
        pugi::xml_attribute type = tile.attribute("type");
        if (!type) type = tile.attribute("class");
        t.type = type.value();
        if (pugi::xml_node img = tile.child("image")) {
            t.imagePath = joinPath(dir, img.attribute("source").value());
            int iw = 0, ih = 0;
            if (!intAttr(img, "width", iw, false, 0, kMaxDimension)) return false;
            if (!intAttr(img, "height", ih, false, 0, kMaxDimension)) return false;
            t.imageSize = Size(float(iw), float(ih));
            // The part of the image to use defaults to all of it: a 64 x 32 image without further
            // attributes gives the rectangle 0, 0, 64, 32.
            int rx = 0, ry = 0, rw = iw, rh = ih;
            if (!intAttr(tile, "x", rx, false, 0, kMaxDimension) || !intAttr(tile, "y", ry, false, 0, kMaxDimension) ||
                !intAttr(tile, "width", rw, false, 0, kMaxDimension) ||
                !intAttr(tile, "height", rh, false, 0, kMaxDimension))
                return false;
            t.rect = Rect(float(rx), float(ry), float(rw), float(rh));
        }
        if (!properties(tile, t.properties)) return false;
        for (pugi::xml_node f : tile.child("animation").children("frame")) {
            int id = 0, ms = 0;
            if (!intAttr(f, "tileid", id, true, 0, int(~kTileFlagsMask)) ||
                !intAttr(f, "duration", ms, true, 0, INT32_MAX))
                return false;
            // One frame: the id within this tileset, not a gid, and its time in milliseconds.
            t.animation.emplace_back(id, ms);
        }
        out.tiles[t.id] = std::move(t);
        return true;
    }

    // Serves embedded and external tilesets alike. `dir` is the directory of the file that holds
    // the element, as image paths are relative to that file. firstGid is not touched; it belongs
    // to the map.
    bool tilesetBody(const pugi::xml_node& ts, const std::string& dir, TMXTilesetInfo& out)
    {
        out.name = ts.attribute("name").value();
        int tw = 0, th = 0;
        // At least 1, since the column count below divides by the tile width.
        if (!intAttr(ts, "tilewidth", tw, true, 1, kMaxDimension)) return false;
        if (!intAttr(ts, "tileheight", th, true, 1, kMaxDimension)) return false;
        out.tileSize = Size(float(tw), float(th));
        if (!intAttr(ts, "spacing", out.spacing, false, 0, kMaxDimension)) return false;
        if (!intAttr(ts, "margin", out.margin, false, 0, kMaxDimension)) return false;
        if (!intAttr(ts, "tilecount", out.tileCount, false, 0, INT32_MAX)) return false;
        if (!intAttr(ts, "columns", out.columns, false, 0, INT32_MAX)) return false;
        if (pugi::xml_node off = ts.child("tileoffset")) {
            int ox = 0, oy = 0;
            if (!intAttr(off, "x", ox, false, -kMaxDimension, kMaxDimension) ||
                !intAttr(off, "y", oy, false, -kMaxDimension, kMaxDimension))
                return false;
            out.tileOffset = Vec2(float(ox), float(oy));
        }
        if (pugi::xml_node img = ts.child("image")) {
            out.imagePath = joinPath(dir, img.attribute("source").value());
            int iw = 0, ih = 0;
            if (!intAttr(img, "width", iw, false, 0, kMaxDimension)) return false;
            if (!intAttr(img, "height", ih, false, 0, kMaxDimension)) return false;
            out.imageSize = Size(float(iw), float(ih));
            // Works out the columns when the file gives none. One spacing is added because the
            // last column has none after it: 256 pixels, margin 1, spacing 2 and 32-pixel tiles
            // give (256 - 2 + 2) / 34 = 7. An image narrower than a tile still counts as one
            // column.
            if (out.columns == 0 && iw > 0)
                out.columns = std::max(1, (iw - 2 * out.margin + out.spacing) / (tw + out.spacing));
        }
        for (pugi::xml_node tile : ts.children("tile"))
            if (!tileBody(tile, dir, out)) return false;
        return properties(ts, out.properties);
    }

    // Reads an external tileset file into `t` (its firstGid left alone).
    bool externalTileset(const std::string& named, const std::string& path, TMXTilesetInfo& t)
    {
        // Told from the name before anything is read; the test on the text further down finds JSON
        // saved under another ending.
        if (hasJsonExtension(path))
            return fail("tileset '" + named + "' is in Tiled's JSON format, which is not read; export it as .tsx");
        std::string text;
        if (!reader(path, text)) return fail("tileset '" + named + "' cannot be read (looked for " + path + ")");
        if (looksLikeJson(text))
            return fail("tileset '" + named + "' is in Tiled's JSON format, which is not read; export it as .tsx");
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
        if (!r)
            return fail(std::string("tileset ") + path + lineAt(text.data(), text.size(), r.offset) +
                        ": not well-formed XML (" + r.description() + ")");
        pugi::xml_node root = doc.child("tileset");
        if (!root) return fail("tileset " + path + ": no <tileset> element");
        // A copy of the builder with its own file name, so that messages from inside the tileset
        // name the tileset. Its error already contains that name and is therefore copied back as
        // it is, not passed through fail().
        MapBuilder inner = *this;
        inner.file = path;
        inner.error.clear();
        if (!inner.tilesetBody(root, dirOf(path), t)) {
            error = inner.error;
            return false;
        }
        // Marks the tileset as external; templateGid() finds it again by this path, while embedded
        // tilesets keep it empty.
        t.sourcePath = path;
        return true;
    }

    bool tileset(const pugi::xml_node& ts)
    {
        TMXTilesetInfo t;
        int firstGid = 1;
        // gid 0 is the empty cell, so a tileset starts at 1 or above.
        if (!intAttr(ts, "firstgid", firstGid, true, 1, int(~kTileFlagsMask))) return false;
        t.firstGid = static_cast<uint32_t>(firstGid);
        if (pugi::xml_attribute src = ts.attribute("source")) {
            if (!externalTileset(src.value(), joinPath(baseDir, src.value()), t)) return false;
        } else if (!tilesetBody(ts, baseDir, t)) {
            return false;
        }
        tilesets->push_back(std::move(t));
        return true;
    }

    // The map's gid of a template's tile: the same tileset file, found among the map's
    // tilesets or added after them.
    bool templateGid(const pugi::xml_node& tmplTileset, const std::string& tmplDir, uint32_t raw, uint32_t& out)
    {
        // Converts between two numberings. With the template's tileset at 1, its gid 5 is local
        // tile 4; if the map has the same tileset at 101, the result is 105.
        int firstGid = 1;
        if (!intAttr(tmplTileset, "firstgid", firstGid, true, 1, int(~kTileFlagsMask))) return false;
        pugi::xml_attribute src = tmplTileset.attribute("source");
        if (!src) return fail("a template's tileset must be an external .tsx");
        std::string path = joinPath(tmplDir, src.value());
        // The flip flags are taken off for the arithmetic and put back at the end.
        uint32_t gid = tileGid(raw);
        if (gid < uint32_t(firstGid)) return fail("a template's gid " + std::to_string(gid) + " is below its tileset");
        uint32_t local = gid - uint32_t(firstGid);
        const TMXTilesetInfo* found = nullptr;
        // Paths are compared normalized, because a map and a template in different directories
        // reach the same file by different relative paths.
        for (const auto& t : *tilesets)
            if (!t.sourcePath.empty() && normalizePath(t.sourcePath) == normalizePath(path)) found = &t;
        if (!found) {
            TMXTilesetInfo t;
            if (!externalTileset(src.value(), path, t)) return false;
            uint64_t next = 1;
            // Finds the first gid behind all tilesets. Each one takes its tile count or its
            // highest described id plus one, whichever is larger: one at 1 with 100 tiles leaves
            // 101 free. An unknown count takes at least one.
            for (const auto& other : *tilesets) {
                uint64_t span = uint64_t(std::max(other.tileCount, 1));
                if (!other.tiles.empty()) span = std::max(span, uint64_t(other.tiles.rbegin()->first) + 1);
                next = std::max(next, uint64_t(other.firstGid) + span);
            }
            if (next > uint64_t(~kTileFlagsMask)) return fail("too many tiles for a template's tileset");
            t.firstGid = uint32_t(next);
            tilesets->push_back(std::move(t));
            // The pointer is taken after push_back, which may have moved the whole vector.
            found = &tilesets->back();
        }
        // Added in 64 bits, so the sum cannot wrap before it is compared with the limit.
        uint64_t mapped = uint64_t(found->firstGid) + local;
        if (mapped > uint64_t(~kTileFlagsMask)) return fail("a template's gid is out of range");
        out = uint32_t(mapped) | tileFlags(raw);
        return true;
    }

    // An instance of an object template (.tx): the template's object with what the
    // instance sets written over it, into `scratch`.
    bool mergeTemplate(const pugi::xml_node& instance, pugi::xml_document& scratch, pugi::xml_node& merged)
    {
        std::string named = instance.attribute("template").value();
        std::string path = joinPath(baseDir, named);
        std::string where =
            "object " + std::string(instance.attribute("id").as_string("?")) + ": template '" + named + "'";
        if (hasJsonExtension(path))
            return fail(where + " is in Tiled's JSON format, which is not read; save it as .tx");
        // Copying a MapBuilder shares this cache, as it is held by a shared_ptr. Only templates
        // that were read and parsed enter it.
        auto& cache = *templates;
        auto it = cache.find(path);
        if (it == cache.end()) {
            std::string text;
            if (!reader(path, text)) return fail(where + " cannot be read (looked for " + path + ")");
            if (looksLikeJson(text))
                return fail(where + " is in Tiled's JSON format, which is not read; save it as .tx");
            auto doc = std::make_shared<pugi::xml_document>();
            pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size());
            if (!r)
                return fail(where + lineAt(text.data(), text.size(), r.offset) + ": not well-formed XML (" +
                            r.description() + ")");
            it = cache.emplace(path, doc).first;
        }
        pugi::xml_node root = it->second->child("template");
        pugi::xml_node tmplObject = root.child("object");
        if (!tmplObject) return fail(where + " has no <template><object>");
        // The cached template must stay as it was read, since other instances use it, so the
        // changes go to a copy. `merged` points into `scratch`, which therefore has to live as
        // long as the node is used.
        merged = scratch.append_copy(tmplObject);
        merged.remove_attribute("template");
        // The template's gid counts in the template's own numbering and is converted now, before
        // the instance's attributes are written over it. A gid set by the instance is already the
        // map's.
        if (pugi::xml_attribute g = merged.attribute("gid")) {
            pugi::xml_node tmplTileset = root.child("tileset");
            if (!tmplTileset) return fail(where + " has a tile but no tileset");
            unsigned long long raw = 0;
            if (!parseGid(g.value(), raw)) return fail(where + ": bad gid '" + std::string(g.value()) + "'");
            uint32_t gid = 0;
            if (!templateGid(tmplTileset, dirOf(path), uint32_t(raw), gid)) return false;
            g.set_value(std::to_string(gid).c_str());
        }
        // What the instance sets wins, and whatever it leaves out keeps the template's value.
        for (pugi::xml_attribute a : instance.attributes()) {
            if (std::strcmp(a.name(), "template") == 0) continue;
            pugi::xml_attribute m = merged.attribute(a.name());
            if (!m) m = merged.append_attribute(a.name());
            m.set_value(a.value());
        }
        // Tiled 1.9 renamed type to class: whichever the instance sets wins.
        if (instance.attribute("type")) merged.remove_attribute("class");
        if (instance.attribute("class")) merged.remove_attribute("type");
        // Properties merge by name: a template with hp and speed and an instance with hp only give
        // the instance's hp and the template's speed.
        if (pugi::xml_node props = instance.child("properties")) {
            pugi::xml_node mine = merged.child("properties");
            if (!mine) mine = merged.prepend_child("properties");
            for (pugi::xml_node p : props.children("property")) {
                std::string name = p.attribute("name").value();
                for (pugi::xml_node old = mine.child("property"); old;) {
                    // Fetched before the removal, after which the old node has no sibling to ask.
                    pugi::xml_node next = old.next_sibling("property");
                    if (name == old.attribute("name").value()) mine.remove_child(old);
                    old = next;
                }
                mine.append_copy(p);
            }
        }
        // The kind of shape is given by a child element. An instance without one keeps the
        // template's shape.
        static const char* kShapes[] = {"ellipse", "point", "polygon", "polyline", "text"};
        bool ownShape = false;
        for (const char* shape : kShapes) ownShape = ownShape || instance.child(shape);
        if (ownShape) {
            // All shapes go, not just the same kind; a polygon written over an ellipse would
            // otherwise be both.
            for (const char* shape : kShapes)
                while (pugi::xml_node old = merged.child(shape)) merged.remove_child(old);
            for (const char* shape : kShapes)
                if (pugi::xml_node mine = instance.child(shape)) merged.append_copy(mine);
        }
        return true;
    }

    // Takes the full 32 bits, flip flags included. strtoull accepts a minus sign and wraps the
    // value round, hence the test for '-'.
    static bool parseGid(const char* s, unsigned long long& g)
    {
        char* end = nullptr;
        errno = 0;
        g = std::strtoull(s, &end, 10);
        return end != s && !*end && !errno && g <= 0xFFFFFFFFull && *s != '-';
    }

    // Fills `tiles` with exactly `count` raw gids, flip flags still in them, or fails. `where`
    // opens each message, so that a chunk can be told from its layer. Earlier content is cleared,
    // which lets layerData() use one vector for all its chunks.
    bool decodeInto(const pugi::xml_node& data, const std::string& encoding, const std::string& compression,
                    size_t count, const std::string& where, std::vector<uint32_t>& tiles)
    {
        tiles.clear();
        if (encoding.empty()) {
            if (!compression.empty()) return fail(where + ": compression without an encoding");
            tiles.reserve(count);
            for (pugi::xml_node t : data.children("tile")) {
                // Tested before adding, so surplus entries never grow the list past the layer's
                // size.
                if (tiles.size() == count) return fail(where + ": more <tile> entries than the layer's size");
                // A <tile> without a gid is an empty cell.
                unsigned long long g = 0;
                if (pugi::xml_attribute a = t.attribute("gid"))
                    if (!parseGid(a.value(), g)) return fail(where + ": bad tile id '" + a.value() + "'");
                tiles.push_back(static_cast<uint32_t>(g));
            }
        } else if (encoding == "csv") {
            if (!compression.empty()) return fail(where + ": csv data cannot be compressed");
            tiles.reserve(count);
            const char* s = data.text().get();
            while (*s) {
                while (*s && (std::isspace(static_cast<unsigned char>(*s)) || *s == ',')) ++s;
                if (!*s) break;
                // Signs stop here, before strtoull could accept them. Since a digit is present,
                // `end` always lies behind `s` and the loop moves on. Commas and white space in
                // any mix separate numbers, so ",," does not stand for an empty cell.
                if (*s < '0' || *s > '9') return fail(where + ": bad character in csv data");
                char* end = nullptr;
                errno = 0;
                unsigned long long g = std::strtoull(s, &end, 10);
                if (errno || g > 0xFFFFFFFFull) return fail(where + ": tile id out of range in csv data");
                if (tiles.size() == count) return fail(where + ": more tiles in csv data than the layer's size");
                tiles.push_back(static_cast<uint32_t>(g));
                s = end;
            }
        } else if (encoding == "base64") {
            std::vector<uint8_t> raw;
            if (!decodeBase64(data.text().get(), raw)) return fail(where + ": bad base64 data");
            std::vector<uint8_t> bytes;
            std::string why;
            // Four bytes per tile: a 10 x 10 layer has to unpack to 400 bytes.
            size_t expected = count * 4;
            if (compression.empty()) {
                // Uncompressed data has not been measured yet; the size test below does that.
                bytes = std::move(raw);
            } else if (compression == "zlib") {
                if (!inflateExact(raw, 15, expected, bytes, why)) return fail(where + " (zlib): " + why);
            } else if (compression == "gzip") {
                if (!inflateExact(raw, 15 + 16, expected, bytes, why)) return fail(where + " (gzip): " + why);
            } else if (compression == "zstd") {
                if (!zstdExact(raw, expected, bytes, why)) return fail(where + " (zstd): " + why);
            } else {
                return fail(where + ": unknown compression '" + compression + "'");
            }
            if (bytes.size() != expected)
                return fail(where + ": the data holds " + std::to_string(bytes.size() / 4) + " tiles (" +
                            std::to_string(bytes.size()) + " bytes), the layer needs " + std::to_string(count));
            tiles.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* b = &bytes[i * 4];
                // The bytes are stored lowest first and put together one by one, so the machine's
                // byte order does not matter: 05 00 00 80 becomes 0x80000005.
                tiles[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            }
        } else {
            return fail(where + ": unknown encoding '" + encoding + "'");
        }
        // Too many entries were refused on the way, so for XML and csv data this finds the layer
        // that came out short.
        if (tiles.size() != count)
            return fail(where + ": the data holds " + std::to_string(tiles.size()) + " tiles, the layer needs " +
                        std::to_string(count));
        return true;
    }

    // Used while measuring the map and again while filling it, so both passes accept the same
    // chunks. With these limits x + width stays below 1052673, and an int holds it easily.
    bool chunkOf(const pugi::xml_node& node, const std::string& where, Chunk& c)
    {
        c.node = node;
        if (!intAttr(node, "x", c.x, true, -kMaxDimension, kMaxDimension) ||
            !intAttr(node, "y", c.y, true, -kMaxDimension, kMaxDimension) ||
            !intAttr(node, "width", c.width, true, 1, 4096) || !intAttr(node, "height", c.height, true, 1, 4096))
            return false;
        (void)where;
        return true;
    }

    bool layerData(const pugi::xml_node& data, TMXLayerInfo& layer)
    {
        std::string where = "layer '" + layer.name + "'";
        std::string encoding = data.attribute("encoding").value();
        std::string compression = data.attribute("compression").value();
        if (!infinite) {
            if (data.child("chunk")) return fail(where + ": chunks in a map that is not infinite");
            return decodeInto(data, encoding, compression, size_t(layer.width) * size_t(layer.height), where,
                              layer.tiles);
        }
        // Cells that no chunk covers stay 0, which is empty.
        layer.tiles.assign(size_t(layer.width) * size_t(layer.height), 0);
        std::vector<uint32_t> chunkTiles;
        for (pugi::xml_node n : data.children("chunk")) {
            Chunk c;
            if (!chunkOf(n, where, c)) return false;
            std::string at = where + " chunk at " + std::to_string(c.x) + "," + std::to_string(c.y);
            if (!decodeInto(n, encoding, compression, size_t(c.width) * size_t(c.height), at, chunkTiles)) return false;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // The map's extent was taken from every chunk, so each lands inside it.
                    size_t cell = size_t(c.y + y - originY) * size_t(layer.width) + size_t(c.x + x - originX);
                    // With the origin at -16, 0 and a map 48 wide, tile 3, 2 of the chunk at -16,
                    // 0 lands in cell 2 * 48 + 3 = 99. Where chunks overlap, the later one in the
                    // file wins.
                    layer.tiles[cell] = chunkTiles[size_t(y) * size_t(c.width) + size_t(x)];
                }
        }
        return true;
    }

    // Combines a node's own settings with those of its groups: a layer at opacity 0.5 in a group
    // at 0.5 ends at 0.25. The offset is left to the callers, because some of them also take the
    // chunk origin into account.
    void applyGroup(const GroupState& g, const pugi::xml_node& node, bool& visible, float& opacity, Vec2& parallax,
                    std::string& path)
    {
        visible = g.visible && node.attribute("visible").as_int(1) != 0;
        opacity = g.opacity * node.attribute("opacity").as_float(1.f);
        parallax = Vec2(g.parallax.x * node.attribute("parallaxx").as_float(1.f),
                        g.parallax.y * node.attribute("parallaxy").as_float(1.f));
        path = g.path;
    }

    // In map pixels as written in the file; a missing part counts as 0.
    Vec2 ownOffset(const pugi::xml_node& node)
    {
        return Vec2(node.attribute("offsetx").as_float(0.f), node.attribute("offsety").as_float(0.f));
    }

    bool tileLayer(const pugi::xml_node& node, const GroupState& g)
    {
        TMXLayerInfo layer;
        layer.name = node.attribute("name").value();
        // An infinite map's layers all get the extent of the chunks, whatever size the element
        // itself gives. layerData() relies on this when it places chunks.
        if (infinite) {
            layer.width = mapWidth;
            layer.height = mapHeight;
        } else {
            if (!intAttr(node, "width", layer.width, true, 0, kMaxDimension)) return false;
            if (!intAttr(node, "height", layer.height, true, 0, kMaxDimension)) return false;
        }
        // Multiplied in 64 bits: two sides at the limit would overflow an int.
        if (int64_t(layer.width) * layer.height > kMaxTiles)
            return fail("layer '" + layer.name + "' is too large (" + std::to_string(layer.width) + " x " +
                        std::to_string(layer.height) + " tiles)");
        // Counted before the tiles are allocated, so a map of many large layers is refused before
        // it takes the memory.
        totalTiles += int64_t(layer.width) * layer.height;
        if (totalTiles > kMaxTotalTiles)
            return fail("layer '" + layer.name + "': the map's layers hold more than " +
                        std::to_string(kMaxTotalTiles) + " tiles");
        applyGroup(g, node, layer.visible, layer.opacity, layer.parallax, layer.group);
        layer.offset = g.offset + ownOffset(node);
        if (!properties(node, layer.properties)) return false;
        pugi::xml_node data = node.child("data");
        if (!data) return fail("layer '" + layer.name + "' has no <data>");
        if (!layerData(data, layer)) return false;
        // size() before the push is the index the layer is about to get. Both lines come after the
        // last possible failure, so the order never names a layer that was not added.
        order->push_back({TMXLayerRef::Kind::Tiles, layers->size()});
        layers->push_back(std::move(layer));
        return true;
    }

    // The origin is subtracted in pixels: at -16 cells of 32 pixels the picture moves 512 to the
    // right, just as far as the tiles did when their cells were renumbered from 0. A tile layer's
    // offset needs no such shift.
    bool imageLayer(const pugi::xml_node& node, const GroupState& g)
    {
        TMXImageLayerInfo l;
        l.name = node.attribute("name").value();
        applyGroup(g, node, l.visible, l.opacity, l.parallax, l.group);
        // Pictures sit in map pixels, so they move with the objects when chunks set the origin.
        l.offset =
            g.offset + ownOffset(node) - Vec2(float(originX) * float(tileWidth), float(originY) * float(tileHeight));
        l.repeatX = node.attribute("repeatx").as_int(0) != 0;
        l.repeatY = node.attribute("repeaty").as_int(0) != 0;
        if (pugi::xml_node img = node.child("image")) {
            std::string src = img.attribute("source").value();
            // A missing source leaves the path empty rather than naming the directory.
            if (!src.empty()) l.imagePath = joinPath(baseDir, src);
            int iw = 0, ih = 0;
            if (!intAttr(img, "width", iw, false, 0, kMaxDimension) ||
                !intAttr(img, "height", ih, false, 0, kMaxDimension))
                return false;
            l.imageSize = Size(float(iw), float(ih));
            l.transparentColor = img.attribute("trans").value();
        }
        if (!properties(node, l.properties)) return false;
        order->push_back({TMXLayerRef::Kind::Image, imageLayers->size()});
        imageLayers->push_back(std::move(l));
        return true;
    }

    // Reads "0,0 32,-16" as two points. They stay relative to the object with y down as in the
    // file, unlike the object's own position, which object() turns to y up.
    bool points(const pugi::xml_node& node, const std::string& where, ValueVector& out)
    {
        std::string text = node.attribute("points").value();
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i == text.size()) break;
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            std::string pair = text.substr(i, end - i);
            size_t comma = pair.find(',');
            if (comma == std::string::npos) return fail(where + ": point '" + pair + "' is not x,y");
            Value x = Value::fromNumberText(pair.substr(0, comma));
            Value y = Value::fromNumberText(pair.substr(comma + 1));
            if (!x.isNumber() || !y.isNumber()) return fail(where + ": point '" + pair + "' is not x,y");
            // Tested before adding, so the list never exceeds the limit.
            if (out.size() == kMaxPoints) return fail(where + ": more than " + std::to_string(kMaxPoints) + " points");
            out.push_back(Value(ValueMap{{"x", x}, {"y", y}}));
            i = end;
        }
        return true;
    }

    bool object(const pugi::xml_node& instance, Vec2 offset, ValueVector& out)
    {
        pugi::xml_document scratch;
        // Becomes the merged copy for a template instance. That copy lives in `scratch`, so both
        // must stay in this scope until the object is finished.
        pugi::xml_node node = instance;
        if (instance.attribute("template") && !mergeTemplate(instance, scratch, node)) return false;
        ValueMap m;
        // Custom properties go in first, so one called "name" or "x" cannot hide the object's real
        // value, which is written over it below.
        if (!properties(node, m)) return false;
        std::string where = "object " + std::string(node.attribute("id").as_string("?"));
        m["name"] = Value(std::string(node.attribute("name").value()));
        // The editor renamed "type" to "class" in 1.9; both mean the same to us.
        pugi::xml_attribute type = node.attribute("type");
        if (!type) type = node.attribute("class");
        m["type"] = Value(std::string(type.value()));
        if (pugi::xml_attribute id = node.attribute("id")) m["id"] = Value::fromNumberText(id.value());
        Value x, y, w, h;
        if (!numberAttr(node, "x", x) || !numberAttr(node, "y", y) || !numberAttr(node, "width", w) ||
            !numberAttr(node, "height", h))
            return false;
        // A zero offset is skipped. A whole one keeps an integer position an integer, while 0.5
        // makes it a double.
        if (offset.x != 0.f) x = addNumbers(x, offset.x, isWholeInt(offset.x));
        if (offset.y != 0.f) y = addNumbers(y, offset.y, isWholeInt(offset.y));
        m["x"] = x;
        m["width"] = w;
        m["height"] = h;
        // Lower-left corner, y up. Tile objects already sit on their bottom edge.
        bool tileObject = node.attribute("gid");
        // In a map 320 pixels high, a 16-pixel object at y 32 has its bottom at 48 and ends at 320
        // - 48 = 272. A tile object at y 32 gives 288, as its y is the bottom already.
        Value bottom = tileObject ? y : addNumbers(y, h.asDouble(), h.getType() == Value::Type::Int);
        // Whole positions are subtracted as integers and stay so for the game.
        if (bottom.getType() == Value::Type::Int)
            m["y"] = Value(mapHeightPx - bottom.asInt64());
        else
            m["y"] = Value(double(mapHeightPx) - bottom.asDouble());
        if (pugi::xml_attribute r = node.attribute("rotation")) {
            Value rot = Value::fromNumberText(r.value());
            if (!rot.isNumber()) return fail(where + ": rotation is not a number: '" + std::string(r.value()) + "'");
            m["rotation"] = rot;
        }
        if (pugi::xml_attribute g = node.attribute("gid")) {
            unsigned long long raw = 0;
            // Checked as text first, so the narrowing to 32 bits below loses nothing.
            if (!parseGid(g.value(), raw)) return fail(where + ": bad gid '" + std::string(g.value()) + "'");
            // The id alone; the flips as flags of their own.
            m["gid"] = Value(int64_t(tileGid(uint32_t(raw))));
            if (raw & kTileFlippedHorizontally) m["flippedHorizontally"] = Value(true);
            if (raw & kTileFlippedVertically) m["flippedVertically"] = Value(true);
            if (raw & kTileFlippedDiagonally) m["flippedDiagonally"] = Value(true);
        }
        // The key exists only if the file sets it, so whoever reads the map must treat its absence
        // as visible.
        if (pugi::xml_attribute v = node.attribute("visible")) m["visible"] = Value(v.as_int(1) != 0);
        if (node.child("ellipse")) m["ellipse"] = Value(true);
        if (node.child("point")) m["point"] = Value(true);
        if (pugi::xml_node pl = node.child("polyline")) {
            ValueVector pts;
            if (!points(pl, where, pts)) return false;
            // Open lines and closed shapes go under different keys, "polylinePoints" and "points",
            // so a reader can tell them apart.
            m["polylinePoints"] = Value(std::move(pts));
        }
        if (pugi::xml_node pg = node.child("polygon")) {
            ValueVector pts;
            if (!points(pg, where, pts)) return false;
            m["points"] = Value(std::move(pts));
        }
        // Tiled leaves out attributes that have their default value, so the format's defaults are
        // filled in here.
        if (pugi::xml_node t = node.child("text")) {
            m["text"] = Value(std::string(t.text().get()));
            m["textFont"] = Value(std::string(t.attribute("fontfamily").as_string("sans-serif")));
            m["textPixelSize"] = Value(t.attribute("pixelsize").as_int(16));
            m["textWrap"] = Value(t.attribute("wrap").as_int(0) != 0);
            m["textColor"] = Value(std::string(t.attribute("color").as_string("#000000")));
            m["textBold"] = Value(t.attribute("bold").as_int(0) != 0);
            m["textItalic"] = Value(t.attribute("italic").as_int(0) != 0);
            m["textUnderline"] = Value(t.attribute("underline").as_int(0) != 0);
            m["textStrikeout"] = Value(t.attribute("strikeout").as_int(0) != 0);
            m["textKerning"] = Value(t.attribute("kerning").as_int(1) != 0);
            m["textHAlign"] = Value(std::string(t.attribute("halign").as_string("left")));
            m["textVAlign"] = Value(std::string(t.attribute("valign").as_string("top")));
        }
        out.push_back(Value(std::move(m)));
        return true;
    }

    // The offset goes two ways: it is kept in g.offset and also added to each object's position
    // through `shift`. Code that uses the objects must not add g.offset again.
    bool objectGroup(const pugi::xml_node& node, const GroupState& gs)
    {
        TMXObjectGroupInfo g;
        g.name = node.attribute("name").value();
        g.offset = gs.offset + ownOffset(node);
        applyGroup(gs, node, g.visible, g.opacity, g.parallax, g.group);
        if (!properties(node, g.properties)) return false;
        // Objects keep their place over the tiles when chunks move the origin.
        Vec2 shift = g.offset - Vec2(float(originX) * float(tileWidth), float(originY) * float(tileHeight));
        for (pugi::xml_node o : node.children("object")) {
            // Counted across all groups and tested before the object is built.
            if (++totalObjects > kMaxObjects)
                return fail("object group '" + g.name + "': the map holds more than " + std::to_string(kMaxObjects) +
                            " objects");
            if (!object(o, shift, g.objects)) return false;
        }
        order->push_back({TMXLayerRef::Kind::Objects, groups->size()});
        groups->push_back(std::move(g));
        return true;
    }

    // Walks the children in document order, which is the drawing order that order_ records. Groups
    // produce no entry themselves; what they set is passed down in a GroupState.
    bool layersIn(const pugi::xml_node& parent, const GroupState& gs, int depth = 0)
    {
        // Each level is a recursive call, so the limit keeps a deeply nested file from using up
        // the stack.
        if (depth > 64) return fail("group layers nested more than 64 deep");
        for (pugi::xml_node n : parent.children()) {
            std::string tag = n.name();
            if (tag == "layer") {
                if (!tileLayer(n, gs)) return false;
            } else if (tag == "objectgroup") {
                if (!objectGroup(n, gs)) return false;
            } else if (tag == "imagelayer") {
                if (!imageLayer(n, gs)) return false;
            } else if (tag == "group") {
                GroupState inner;
                applyGroup(gs, n, inner.visible, inner.opacity, inner.parallax, inner.path);
                inner.offset = gs.offset + ownOffset(n);
                std::string name = n.attribute("name").value();
                // Replaces the path set by applyGroup() with one that includes this group: "b"
                // inside "a" becomes "a/b".
                inner.path = gs.path.empty() ? name : gs.path + "/" + name;
                if (!layersIn(n, inner, depth + 1)) return false;
            }
            // editor data is not ours to read
        }
        return true;
    }

    // The cells every chunk of every tile layer covers, to size the finite map.
    bool chunkExtent(const pugi::xml_node& parent, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, int depth = 0)
    {
        // The same limit as in layersIn(); this walk comes first, so an infinite map is stopped
        // here.
        if (depth > 64) return fail("group layers nested more than 64 deep");
        for (pugi::xml_node n : parent.children()) {
            std::string tag = n.name();
            if (tag == "group") {
                if (!chunkExtent(n, x0, y0, x1, y1, depth + 1)) return false;
            } else if (tag == "layer") {
                std::string where = "layer '" + std::string(n.attribute("name").value()) + "'";
                pugi::xml_node data = n.child("data");
                for (pugi::xml_node c : data.children("chunk")) {
                    Chunk ch;
                    if (!chunkOf(c, where, ch)) return false;
                    // The upper ends lie one past the last cell. Chunks at x -16 and 16, each 16
                    // wide, give -16 and 32, so the map is 48 wide with a gap of empty cells in
                    // the middle.
                    x0 = std::min<int64_t>(x0, ch.x);
                    y0 = std::min<int64_t>(y0, ch.y);
                    x1 = std::max<int64_t>(x1, int64_t(ch.x) + ch.width);
                    y1 = std::max<int64_t>(y1, int64_t(ch.y) + ch.height);
                }
                if (data && !data.child("chunk") && data.child("tile"))
                    return fail(where + ": an infinite map's layer holds tiles outside chunks");
                // An empty <data> is a layer without tiles. Any other text would be tiles that
                // layerData() never looks at in an infinite map, so it is refused instead of being
                // lost silently.
                if (data && !data.child("chunk")) {
                    const char* s = data.text().get();
                    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
                    if (*s) return fail(where + ": an infinite map's layer holds tiles outside chunks");
                }
            }
        }
        return true;
    }
};

} // namespace

// Accepts a gid with its flip flags. nullptr means that the gid lies below this tileset or that
// the file describes nothing special for the tile, which is common for tiles of a single image.
const TMXTileInfo* TMXTilesetInfo::tileInfo(uint32_t gid) const
{
    gid = tileGid(gid);
    if (gid < firstGid) return nullptr;
    auto it = tiles.find(int(gid - firstGid));
    return it == tiles.end() ? nullptr : &it->second;
}

// In an image collection each tile has a rectangle of its own; otherwise the place follows from
// the grid. The gid must not be below firstGid, as the difference is unsigned.
Rect TMXTilesetInfo::rectForGid(uint32_t gid) const
{
    if (isImageCollection()) {
        const TMXTileInfo* t = tileInfo(gid);
        return t ? t->rect : Rect();
    }
    uint32_t id = tileGid(gid) - firstGid;
    // Keeps the division below from dividing by zero when the column count is unknown.
    int cols = columns > 0 ? columns : 1;
    // With 8 columns, 32-pixel tiles, margin 1 and spacing 2, id 9 is in column 1 of row 1, so x
    // and y are both 1 + 34 = 35.
    float x = float(margin) + float(id % cols) * (tileSize.width + float(spacing));
    float y = float(margin) + float(id / cols) * (tileSize.height + float(spacing));
    return Rect(x, y, tileSize.width, tileSize.height);
}

// Reads one tileset without a map: the builder gets only a name and a reader, which is all that
// externalTileset() needs. `out` is written only on success.
bool TMXMapInfo::readTilesetFile(const std::string& path, TMXTilesetInfo& out, std::string& error)
{
    MapBuilder b;
    b.file = path;
    b.reader = [](const std::string& p, std::string& text) {
        bool ok = false;
        text = FileUtils::instance().getStringFromFile(p, &ok);
        return ok;
    };
    TMXTilesetInfo t;
    if (!b.externalTileset(path, path, t)) {
        error = b.error;
        return false;
    }
    out = std::move(t);
    return true;
}

// `full`, as filled in by readTextFile(), names the map in messages and gives the directory from
// which its tilesets, images and templates are resolved.
bool TMXMapInfo::parseFile(const std::string& path, std::string& error)
{
    std::string text, full;
    if (!FileUtils::instance().readTextFile(path, "map", text, full, error)) return false;
    return parseXml(text.data(), text.size(), full, error);
}

bool TMXMapInfo::parseXml(const char* data, size_t size, const std::string& path, std::string& error)
{
    // The reader is a setting, not map data, so it is carried over while everything from an
    // earlier parse is dropped.
    FileReader keepReader = std::move(reader_);
    *this = TMXMapInfo{};
    reader_ = std::move(keepReader);
    path_ = path;
    MapBuilder b;
    b.file = path;
    b.info = this;
    b.baseDir = dirOf(path);
    // Tilesets and templates come through the caller's reader if one is set, otherwise through
    // FileUtils.
    b.reader = reader_ ? reader_ : [](const std::string& p, std::string& out) {
        bool ok = false;
        out = FileUtils::instance().getStringFromFile(p, &ok);
        return ok;
    };
    // The builder writes straight into this object's vectors. The reset above must come first, or
    // entries of an earlier map would stay in front.
    b.tilesets = &tilesets_;
    b.layers = &layers_;
    b.groups = &objectGroups_;

    b.imageLayers = &imageLayers_;
    b.order = &order_;

    // The first bytes are enough for this test and save copying the whole text.
    if (looksLikeJson(std::string(data, std::min<size_t>(size, 4096)))) {
        error = path +
                ": JSON text (a Tiled .tmj map or project file); Tiled's JSON format is not read, save the map as .tmx";
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(data, size);
    if (!r) {
        error = path + lineAt(data, size, r.offset) + ": not well-formed XML (" + r.description() + ")";
        return false;
    }
    pugi::xml_node map = doc.child("map");
    if (!map) {
        // The name of the actual root element tells a tileset or template opened by mistake from a
        // file that is something else.
        pugi::xml_node root = doc.document_element();
        std::string tag = root.name();
        if (tag == "tileset")
            error = path + ": a tileset (.tsx), not a map: no <map> element";
        else if (tag == "template")
            error = path + ": an object template (.tx), not a map: no <map> element";
        else
            error = path + ": no <map> element (not a TMX map)";
        return false;
    }
    std::string orientation = map.attribute("orientation").as_string("orthogonal");
    if (orientation != "orthogonal") {
        error = path + ": " + orientation + " orientation is not supported; only orthogonal maps are read";
        return false;
    }
    int w = 0, h = 0, tw = 0, th = 0;
    // Zero cells are allowed, which makes an empty map, but a tile needs at least one pixel.
    if (!b.intAttr(map, "width", w, true, 0, kMaxDimension) || !b.intAttr(map, "height", h, true, 0, kMaxDimension) ||
        !b.intAttr(map, "tilewidth", tw, true, 1, kMaxDimension) ||
        !b.intAttr(map, "tileheight", th, true, 1, kMaxDimension)) {
        error = b.error;
        return false;
    }
    b.tileWidth = tw;
    b.tileHeight = th;
    bool ok = true;
    if (map.attribute("infinite").as_int(0) != 0) {
        // The finite map that covers every chunk; no chunks at all make an empty map.
        b.infinite = infinite_ = true;
        // Starts inside out, so the first chunk sets both ends. If x0 is still above x1
        // afterwards, there was no chunk.
        int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        ok = b.chunkExtent(map, x0, y0, x1, y1);
        if (ok && x0 <= x1) {
            // Limits the area and not just the chunks: two small chunks far apart would make every
            // layer huge.
            if ((x1 - x0) * (y1 - y0) > kMaxTiles) {
                ok = b.fail("the chunks cover " + std::to_string(x1 - x0) + " x " + std::to_string(y1 - y0) +
                            " tiles, too large a map");
            } else {
                b.originX = int(x0);
                b.originY = int(y0);
                w = int(x1 - x0);
                h = int(y1 - y0);
            }
        } else if (ok) {
            w = h = 0;
        }
        b.mapWidth = w;
        b.mapHeight = h;
        // Lets callers turn the shifted cells back into the map's original ones.
        chunkOrigin_ = Vec2(float(b.originX), float(b.originY));
    }
    mapSize_ = Size(float(w), float(h));
    tileSize_ = Size(float(tw), float(th));
    // Needed before the layers are read, since object() measures y from the map's bottom edge.
    b.mapHeightPx = int64_t(h) * th;
    ok = ok && b.properties(map, properties_);
    // All tilesets come before any layer, even if the file mixes them, because templateGid() picks
    // a free gid behind those it knows.
    for (pugi::xml_node ts : map.children("tileset")) {
        if (!ok) break;
        ok = b.tileset(ts);
    }
    ok = ok && b.layersIn(map, GroupState());
    if (!ok) {
        // Copied before the reset below, which leaves an empty map that keeps only its reader,
        // never one half filled.
        error = b.error;
        FileReader keep = std::move(reader_);
        *this = TMXMapInfo{};
        reader_ = std::move(keep);
        return false;
    }
    return true;
}

// The first group of that name wins. The pointer leads into the map's own vector, so it is valid
// only until the next parse.
const TMXObjectGroupInfo* TMXMapInfo::getObjectGroup(const std::string& name) const
{
    for (const auto& g : objectGroups_)
        if (g.name == name) return &g;
    return nullptr;
}

const TMXLayerInfo* TMXMapInfo::getLayer(const std::string& name) const
{
    for (const auto& l : layers_)
        if (l.name == name) return &l;
    return nullptr;
}

// Takes the highest firstGid that is not above the gid, so the tilesets need no order: with starts
// at 1 and 101, gid 150 belongs to the second. The tile count is not checked, and gid 0 is an
// empty cell without a tileset.
const TMXTilesetInfo* TMXMapInfo::tilesetForGid(uint32_t gid) const
{
    gid = tileGid(gid);
    if (gid == 0) return nullptr;
    const TMXTilesetInfo* best = nullptr;
    for (const auto& t : tilesets_)
        if (t.firstGid <= gid && (!best || t.firstGid > best->firstGid)) best = &t;
    return best;
}

namespace {

// Whole floats are written as integers, others as doubles. isWholeInt() also checks the range,
// without which the cast to int would be undefined.
Value pairValue(float a, float b)
{
    auto num = [](float v) { return isWholeInt(v) ? Value(int(v)) : Value(double(v)); };
    return Value(ValueVector{num(a), num(b)});
}

// Expects the raw gid with its flags: a tile flipped horizontally and diagonally gives "HD", an
// unflipped one an empty string.
std::string flagLetters(uint32_t raw)
{
    std::string f;
    if (raw & kTileFlippedHorizontally) f += 'H';
    if (raw & kTileFlippedVertically) f += 'V';
    if (raw & kTileFlippedDiagonally) f += 'D';
    return f;
}

} // namespace

// Writes a summary, not a copy of the map: objects appear in full under their group's name, but of
// a layer's tiles only the flipped ones are listed. `layers` follows order_, so the output shows
// the order in which the three kinds are mixed.
std::string TMXMapInfo::toJson() const
{
    std::string out = "{\"mapSize\":[" + std::to_string(int(mapSize_.width)) + "," +
                      std::to_string(int(mapSize_.height)) + "],\"tileSize\":[" + std::to_string(int(tileSize_.width)) +
                      "," + std::to_string(int(tileSize_.height)) + "],\"objectGroups\":{";
    for (size_t i = 0; i < objectGroups_.size(); ++i) {
        if (i) out += ',';
        appendJsonString(out, objectGroups_[i].name);
        out += ':';
        Value(objectGroups_[i].objects).appendJson(out);
    }
    out += "}";
    ValueVector layers;
    for (const TMXLayerRef& ref : order_) {
        ValueMap m;
        if (ref.kind == TMXLayerRef::Kind::Tiles) {
            // ref.index counts within the vector that belongs to ref.kind, not within order_.
            const TMXLayerInfo& l = layers_[ref.index];
            ValueVector flipped;
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x)
                    if (l.flagsAt(x, y))
                        flipped.push_back(Value(ValueMap{{"x", Value(x)},
                                                         {"y", Value(y)},
                                                         {"gid", Value(int64_t(l.gidAt(x, y)))},
                                                         {"flags", Value(flagLetters(l.tileAt(x, y)))}}));
            m = {{"kind", Value("tiles")},
                 {"name", Value(l.name)},
                 {"group", Value(l.group)},
                 {"size", pairValue(float(l.width), float(l.height))},
                 {"visible", Value(l.visible)},
                 {"opacity", Value(double(l.opacity))},
                 {"offset", pairValue(l.offset.x, l.offset.y)},
                 {"parallax", pairValue(l.parallax.x, l.parallax.y)},
                 {"flipped", Value(std::move(flipped))}};
        } else if (ref.kind == TMXLayerRef::Kind::Image) {
            const TMXImageLayerInfo& l = imageLayers_[ref.index];
            m = {{"kind", Value("image")},
                 {"name", Value(l.name)},
                 {"group", Value(l.group)},
                 {"image", Value(l.imagePath)},
                 {"size", pairValue(l.imageSize.width, l.imageSize.height)},
                 {"visible", Value(l.visible)},
                 {"opacity", Value(double(l.opacity))},
                 {"offset", pairValue(l.offset.x, l.offset.y)},
                 {"parallax", pairValue(l.parallax.x, l.parallax.y)},
                 {"repeat", Value(ValueVector{Value(l.repeatX), Value(l.repeatY)})}};
        } else {
            // Only the number of objects is given here; their content is already in "objectGroups"
            // above.
            const TMXObjectGroupInfo& g = objectGroups_[ref.index];
            m = {{"kind", Value("objects")},
                 {"name", Value(g.name)},
                 {"group", Value(g.group)},
                 {"objects", Value(int(g.objects.size()))},
                 {"visible", Value(g.visible)},
                 {"opacity", Value(double(g.opacity))},
                 {"offset", pairValue(g.offset.x, g.offset.y)}};
        }
        layers.push_back(Value(std::move(m)));
    }
    ValueVector tilesets;
    for (const TMXTilesetInfo& t : tilesets_)
        tilesets.push_back(Value(ValueMap{{"name", Value(t.name)},
                                          {"firstgid", Value(int64_t(t.firstGid))},
                                          {"tilecount", Value(t.tileCount)},
                                          {"columns", Value(t.columns)},
                                          {"image", Value(t.imagePath)},
                                          {"tiles", Value(int(t.tiles.size()))},
                                          {"tileOffset", pairValue(t.tileOffset.x, t.tileOffset.y)}}));
    out += ",\"properties\":";
    Value(properties_).appendJson(out);
    out += ",\"infinite\":";
    out += infinite_ ? "true" : "false";
    // The key is left out for finite maps, whose cells were never shifted.
    if (infinite_) {
        out += ",\"chunkOrigin\":";
        pairValue(chunkOrigin_.x, chunkOrigin_.y).appendJson(out);
    }
    out += ",\"layers\":";
    Value(std::move(layers)).appendJson(out);
    out += ",\"tilesets\":";
    Value(std::move(tilesets)).appendJson(out);
    out += "}";
    return out;
}

} // namespace qe
