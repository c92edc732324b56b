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

namespace qe {

namespace {

// A whole number that an int holds (a cast of anything larger is undefined).
bool isWholeInt(float v)
{
    return std::fabs(v) < 2147483520.f && v == std::trunc(v);
}

// Guards against maps that would ask for absurd amounts of memory.
constexpr int64_t kMaxTiles = 16 * 1024 * 1024;
constexpr int kMaxDimension = 1 << 20;

std::string dirOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string joinPath(const std::string& dir, const std::string& rel)
{
    if (rel.empty() || rel[0] == '/') return rel;
    return dir + rel;
}

// "line N" for a byte offset into the text.
std::string lineAt(const char* data, size_t size, ptrdiff_t offset)
{
    if (offset < 0) return "";
    size_t end = std::min(size, static_cast<size_t>(offset));
    int line = 1;
    for (size_t i = 0; i < end; ++i)
        if (data[i] == '\n') ++line;
    return ":" + std::to_string(line);
}

bool isInteger(const char* s)
{
    if (*s == '-' || *s == '+') ++s;
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

struct Parser {
    std::string file; // as named in messages
    std::string error;

    bool fail(const std::string& what)
    {
        if (error.empty()) error = file + ": " + what;
        return false;
    }

    bool intAttr(const pugi::xml_node& node, const char* name, int& out, bool required, int lo, int hi)
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            if (required)
                return fail(std::string("<") + node.name() + "> has no attribute '" + name + "'");
            return true;
        }
        const char* s = a.value();
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(s, &end, 10);
        if (end == s || *end || errno || v < lo || v > hi)
            return fail(std::string("<") + node.name() + "> attribute '" + name + "' is not a whole number in " +
                        std::to_string(lo) + ".." + std::to_string(hi) + ": '" + s + "'");
        out = static_cast<int>(v);
        return true;
    }

    bool numberAttr(const pugi::xml_node& node, const char* name, Value& out)
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            out = Value(0);
            return true;
        }
        out = Value::fromNumberText(a.value());
        if (!out.isNumber())
            return fail(std::string("<") + node.name() + "> attribute '" + name + "' is not a number: '" +
                        a.value() + "'");
        return true;
    }

    bool properties(const pugi::xml_node& owner, ValueMap& out)
    {
        for (pugi::xml_node p : owner.child("properties").children("property")) {
            std::string name = p.attribute("name").value();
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
                v = Value(v.asDouble());
            } else if (type == "bool") {
                if (text != "true" && text != "false")
                    return fail("property '" + name + "' of type bool is neither true nor false: '" + text + "'");
                v = Value(text == "true");
            } else if (type == "class") {
                ValueMap members;
                if (!properties(p, members)) return false;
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
    int rc = inflate(&zs, Z_FINISH);
    size_t produced = expected - zs.avail_out;
    inflateEnd(&zs);
    if (rc == Z_STREAM_END && produced == expected) return true;
    if (rc == Z_BUF_ERROR && produced == expected) {
        why = "the data holds more tiles than the layer's size";
        return false;
    }
    if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) {
        why = "the data holds " + std::to_string(produced / 4) + " tiles, the layer needs " + std::to_string(expected / 4);
        return false;
    }
    why = std::string("corrupt compressed data (") + (zs.msg ? zs.msg : "zlib error") + ")";
    return false;
}

bool zstdExact(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>& out, std::string& why)
{
    out.assign(expected + 1, 0); // one spare byte tells "too much" apart from "exact"
    ZSTD_DStream* ds = ZSTD_createDStream();
    if (!ds) {
        why = "cannot start decompression";
        return false;
    }
    ZSTD_inBuffer ib{in.data(), in.size(), 0};
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    size_t rc = 1;
    while (ib.pos < ib.size && ob.pos < ob.size) {
        rc = ZSTD_decompressStream(ds, &ob, &ib);
        if (ZSTD_isError(rc)) break;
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
    if (rc != 0) {
        why = "the compressed data ends early";
        return false;
    }
    out.resize(expected);
    return true;
}

Value addNumbers(const Value& a, double b, bool bIsInt)
{
    if (a.getType() == Value::Type::Int && bIsInt) return Value(a.asInt64() + static_cast<int64_t>(b));
    return Value(a.asDouble() + b);
}

struct MapBuilder : Parser {
    TMXMapInfo* info = nullptr;
    std::string baseDir;
    TMXMapInfo::FileReader reader;
    int64_t mapHeightPx = 0;
    std::vector<TMXTilesetInfo>* tilesets = nullptr;
    std::vector<TMXLayerInfo>* layers = nullptr;
    std::vector<TMXObjectGroupInfo>* groups = nullptr;

    bool tilesetBody(const pugi::xml_node& ts, const std::string& dir, TMXTilesetInfo& out)
    {
        out.name = ts.attribute("name").value();
        int tw = 0, th = 0;
        if (!intAttr(ts, "tilewidth", tw, true, 1, kMaxDimension)) return false;
        if (!intAttr(ts, "tileheight", th, true, 1, kMaxDimension)) return false;
        out.tileSize = Size(float(tw), float(th));
        if (!intAttr(ts, "spacing", out.spacing, false, 0, kMaxDimension)) return false;
        if (!intAttr(ts, "margin", out.margin, false, 0, kMaxDimension)) return false;
        if (!intAttr(ts, "tilecount", out.tileCount, false, 0, INT32_MAX)) return false;
        if (!intAttr(ts, "columns", out.columns, false, 0, INT32_MAX)) return false;
        if (pugi::xml_node img = ts.child("image")) {
            out.imagePath = joinPath(dir, img.attribute("source").value());
            int iw = 0, ih = 0;
            if (!intAttr(img, "width", iw, false, 0, kMaxDimension)) return false;
            if (!intAttr(img, "height", ih, false, 0, kMaxDimension)) return false;
            out.imageSize = Size(float(iw), float(ih));
            if (out.columns == 0 && iw > 0)
                out.columns = std::max(1, (iw - 2 * out.margin + out.spacing) / (tw + out.spacing));
        }
        return properties(ts, out.properties);
    }

    bool tileset(const pugi::xml_node& ts)
    {
        TMXTilesetInfo t;
        int firstGid = 1;
        if (!intAttr(ts, "firstgid", firstGid, true, 1, int(~kTileFlagsMask))) return false;
        t.firstGid = static_cast<uint32_t>(firstGid);
        if (pugi::xml_attribute src = ts.attribute("source")) {
            std::string path = joinPath(baseDir, src.value());
            std::string text;
            if (!reader(path, text))
                return fail(std::string("tileset '") + src.value() + "' cannot be read (looked for " + path + ")");
            pugi::xml_document doc;
            pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
            if (!r)
                return fail(std::string("tileset ") + path + lineAt(text.data(), text.size(), r.offset) +
                            ": not well-formed XML (" + r.description() + ")");
            pugi::xml_node root = doc.child("tileset");
            if (!root) return fail("tileset " + path + ": no <tileset> element");
            MapBuilder inner = *this;
            inner.file = path;
            inner.error.clear();
            if (!inner.tilesetBody(root, dirOf(path), t)) {
                error = inner.error;
                return false;
            }
            t.sourcePath = path;
        } else if (!tilesetBody(ts, baseDir, t)) {
            return false;
        }
        tilesets->push_back(std::move(t));
        return true;
    }

    bool layerData(const pugi::xml_node& data, TMXLayerInfo& layer)
    {
        size_t count = size_t(layer.width) * size_t(layer.height);
        std::string where = "layer '" + layer.name + "'";
        if (data.child("chunk"))
            return fail(where + ": chunked (infinite) maps are not supported; save the map with Infinite off");
        std::string encoding = data.attribute("encoding").value();
        std::string compression = data.attribute("compression").value();
        layer.tiles.clear();
        if (encoding.empty()) {
            if (!compression.empty()) return fail(where + ": compression without an encoding");
            layer.tiles.reserve(count);
            for (pugi::xml_node t : data.children("tile")) {
                if (layer.tiles.size() == count) return fail(where + ": more <tile> entries than the layer's size");
                unsigned long long g = 0;
                if (pugi::xml_attribute a = t.attribute("gid")) {
                    const char* s = a.value();
                    char* end = nullptr;
                    errno = 0;
                    g = std::strtoull(s, &end, 10);
                    if (end == s || *end || errno || g > 0xFFFFFFFFull || *s == '-')
                        return fail(where + ": bad tile id '" + s + "'");
                }
                layer.tiles.push_back(static_cast<uint32_t>(g));
            }
        } else if (encoding == "csv") {
            if (!compression.empty()) return fail(where + ": csv data cannot be compressed");
            layer.tiles.reserve(count);
            const char* s = data.text().get();
            while (*s) {
                while (*s && (std::isspace(static_cast<unsigned char>(*s)) || *s == ',')) ++s;
                if (!*s) break;
                if (*s < '0' || *s > '9') return fail(where + ": bad character in csv data");
                char* end = nullptr;
                errno = 0;
                unsigned long long g = std::strtoull(s, &end, 10);
                if (errno || g > 0xFFFFFFFFull) return fail(where + ": tile id out of range in csv data");
                if (layer.tiles.size() == count) return fail(where + ": more tiles in csv data than the layer's size");
                layer.tiles.push_back(static_cast<uint32_t>(g));
                s = end;
            }
        } else if (encoding == "base64") {
            std::vector<uint8_t> raw;
            if (!decodeBase64(data.text().get(), raw)) return fail(where + ": bad base64 data");
            std::vector<uint8_t> bytes;
            std::string why;
            size_t expected = count * 4;
            if (compression.empty()) {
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
            layer.tiles.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* b = &bytes[i * 4];
                layer.tiles[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            }
        } else {
            return fail(where + ": unknown encoding '" + encoding + "'");
        }
        if (layer.tiles.size() != count)
            return fail(where + ": the data holds " + std::to_string(layer.tiles.size()) + " tiles, the layer needs " +
                        std::to_string(count));
        return true;
    }

    bool tileLayer(const pugi::xml_node& node, Vec2 offset)
    {
        TMXLayerInfo layer;
        layer.name = node.attribute("name").value();
        if (!intAttr(node, "width", layer.width, true, 0, kMaxDimension)) return false;
        if (!intAttr(node, "height", layer.height, true, 0, kMaxDimension)) return false;
        if (int64_t(layer.width) * layer.height > kMaxTiles)
            return fail("layer '" + layer.name + "' is too large (" + std::to_string(layer.width) + " x " +
                        std::to_string(layer.height) + " tiles)");
        layer.visible = node.attribute("visible").as_int(1) != 0;
        layer.opacity = node.attribute("opacity").as_float(1.f);
        layer.offset = offset + Vec2(node.attribute("offsetx").as_float(0.f), node.attribute("offsety").as_float(0.f));
        if (!properties(node, layer.properties)) return false;
        pugi::xml_node data = node.child("data");
        if (!data) return fail("layer '" + layer.name + "' has no <data>");
        if (!layerData(data, layer)) return false;
        layers->push_back(std::move(layer));
        return true;
    }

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
            out.push_back(Value(ValueMap{{"x", x}, {"y", y}}));
            i = end;
        }
        return true;
    }

    bool object(const pugi::xml_node& node, Vec2 offset, ValueVector& out)
    {
        ValueMap m;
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
        if (offset.x != 0.f) x = addNumbers(x, offset.x, isWholeInt(offset.x));
        if (offset.y != 0.f) y = addNumbers(y, offset.y, isWholeInt(offset.y));
        m["x"] = x;
        m["width"] = w;
        m["height"] = h;
        // Lower-left corner, y up. Tile objects already sit on their bottom edge.
        bool tileObject = node.attribute("gid");
        Value bottom = tileObject ? y : addNumbers(y, h.asDouble(), h.getType() == Value::Type::Int);
        if (bottom.getType() == Value::Type::Int)
            m["y"] = Value(mapHeightPx - bottom.asInt64());
        else
            m["y"] = Value(double(mapHeightPx) - bottom.asDouble());
        if (pugi::xml_attribute r = node.attribute("rotation")) m["rotation"] = Value::fromNumberText(r.value());
        if (pugi::xml_attribute g = node.attribute("gid")) m["gid"] = Value::fromNumberText(g.value());
        if (pugi::xml_attribute v = node.attribute("visible")) m["visible"] = Value(v.as_int(1) != 0);
        if (node.child("ellipse")) m["ellipse"] = Value(true);
        if (node.child("point")) m["point"] = Value(true);
        if (pugi::xml_node pl = node.child("polyline")) {
            ValueVector pts;
            if (!points(pl, where, pts)) return false;
            m["polylinePoints"] = Value(std::move(pts));
        }
        if (pugi::xml_node pg = node.child("polygon")) {
            ValueVector pts;
            if (!points(pg, where, pts)) return false;
            m["points"] = Value(std::move(pts));
        }
        out.push_back(Value(std::move(m)));
        return true;
    }

    bool objectGroup(const pugi::xml_node& node, Vec2 offset)
    {
        TMXObjectGroupInfo g;
        g.name = node.attribute("name").value();
        g.offset = offset + Vec2(node.attribute("offsetx").as_float(0.f), node.attribute("offsety").as_float(0.f));
        if (!properties(node, g.properties)) return false;
        for (pugi::xml_node o : node.children("object"))
            if (!object(o, g.offset, g.objects)) return false;
        groups->push_back(std::move(g));
        return true;
    }

    bool layersIn(const pugi::xml_node& parent, Vec2 offset, int depth = 0)
    {
        if (depth > 64) return fail("group layers nested more than 64 deep");
        for (pugi::xml_node n : parent.children()) {
            std::string tag = n.name();
            if (tag == "layer") {
                if (!tileLayer(n, offset)) return false;
            } else if (tag == "objectgroup") {
                if (!objectGroup(n, offset)) return false;
            } else if (tag == "group") {
                Vec2 o = offset + Vec2(n.attribute("offsetx").as_float(0.f), n.attribute("offsety").as_float(0.f));
                if (!layersIn(n, o, depth + 1)) return false;
            }
            // imagelayer and editor data are not ours to read
        }
        return true;
    }
};

} // namespace

Rect TMXTilesetInfo::rectForGid(uint32_t gid) const
{
    uint32_t id = tileGid(gid) - firstGid;
    int cols = columns > 0 ? columns : 1;
    float x = float(margin) + float(id % cols) * (tileSize.width + float(spacing));
    float y = float(margin) + float(id / cols) * (tileSize.height + float(spacing));
    return Rect(x, y, tileSize.width, tileSize.height);
}

bool TMXMapInfo::parseFile(const std::string& path, std::string& error)
{
    std::string text, full;
    if (!FileUtils::instance().readTextFile(path, "map", text, full, error)) return false;
    return parseXml(text.data(), text.size(), full, error);
}

bool TMXMapInfo::parseXml(const char* data, size_t size, const std::string& path, std::string& error)
{
    FileReader keepReader = std::move(reader_);
    *this = TMXMapInfo{};
    reader_ = std::move(keepReader);
    path_ = path;
    MapBuilder b;
    b.file = path;
    b.info = this;
    b.baseDir = dirOf(path);
    b.reader = reader_ ? reader_ : [](const std::string& p, std::string& out) {
        bool ok = false;
        out = FileUtils::instance().getStringFromFile(p, &ok);
        return ok;
    };
    b.tilesets = &tilesets_;
    b.layers = &layers_;
    b.groups = &objectGroups_;

    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(data, size);
    if (!r) {
        error = path + lineAt(data, size, r.offset) + ": not well-formed XML (" + r.description() + ")";
        return false;
    }
    pugi::xml_node map = doc.child("map");
    if (!map) {
        error = path + ": no <map> element (not a TMX map)";
        return false;
    }
    std::string orientation = map.attribute("orientation").as_string("orthogonal");
    if (orientation != "orthogonal") {
        error = path + ": only orthogonal maps are supported, this one is " + orientation;
        return false;
    }
    if (map.attribute("infinite").as_int(0) != 0) {
        error = path + ": infinite maps are not supported; save the map with Infinite off";
        return false;
    }
    int w = 0, h = 0, tw = 0, th = 0;
    if (!b.intAttr(map, "width", w, true, 0, kMaxDimension) || !b.intAttr(map, "height", h, true, 0, kMaxDimension) ||
        !b.intAttr(map, "tilewidth", tw, true, 1, kMaxDimension) ||
        !b.intAttr(map, "tileheight", th, true, 1, kMaxDimension)) {
        error = b.error;
        return false;
    }
    mapSize_ = Size(float(w), float(h));
    tileSize_ = Size(float(tw), float(th));
    b.mapHeightPx = int64_t(h) * th;
    bool ok = b.properties(map, properties_);
    for (pugi::xml_node ts : map.children("tileset")) {
        if (!ok) break;
        ok = b.tileset(ts);
    }
    ok = ok && b.layersIn(map, Vec2());
    if (!ok) {
        error = b.error;
        FileReader keep = std::move(reader_);
        *this = TMXMapInfo{};
        reader_ = std::move(keep);
        return false;
    }
    return true;
}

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

const TMXTilesetInfo* TMXMapInfo::tilesetForGid(uint32_t gid) const
{
    gid = tileGid(gid);
    if (gid == 0) return nullptr;
    const TMXTilesetInfo* best = nullptr;
    for (const auto& t : tilesets_)
        if (t.firstGid <= gid && (!best || t.firstGid > best->firstGid)) best = &t;
    return best;
}

std::string TMXMapInfo::toJson() const
{
    std::string out = "{\"mapSize\":[" + std::to_string(int(mapSize_.width)) + "," +
                      std::to_string(int(mapSize_.height)) + "],\"tileSize\":[" +
                      std::to_string(int(tileSize_.width)) + "," + std::to_string(int(tileSize_.height)) +
                      "],\"objectGroups\":{";
    for (size_t i = 0; i < objectGroups_.size(); ++i) {
        if (i) out += ',';
        appendJsonString(out, objectGroups_[i].name);
        out += ':';
        Value(objectGroups_[i].objects).appendJson(out);
    }
    out += "}}";
    return out;
}

} // namespace qe
