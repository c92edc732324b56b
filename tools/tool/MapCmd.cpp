// map FILE: prints a tile map as the game sees it, as one JSON object: its object groups
// (found inside group layers, templates applied, flip flags taken out of gids), its
// layers in drawing order, tilesets and properties. A .tsx prints the tileset alone.
#include <cstdio>

#include "ToolCommand.h"
#include "engine/tilemap/TMXMapInfo.h"

namespace {

// The length test has to come first: the sizes are unsigned, so the subtraction would wrap round
// for a string shorter than the tail. For "a.tsx" and ".tsx" the comparison starts at 5 - 4 = 1
// and matches. Case counts, so "a.TSX" does not match.
bool endsWith(const std::string& s, const char* tail)
{
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Flattens a rect into one array in the order x, y, width, height.
qe::Value rectValue(const qe::Rect& r)
{
    return qe::Value(qe::ValueVector{qe::Value(double(r.origin.x)), qe::Value(double(r.origin.y)),
                                     qe::Value(double(r.size.width)), qe::Value(double(r.size.height))});
}

// Builds a tree of Values and turns it into text at the end. Only tiles present in the tileset's
// own tile map get an entry, so "tiles" can hold far fewer entries than "tilecount" says.
std::string tilesetJson(const qe::TMXTilesetInfo& t)
{
    using qe::Value;
    qe::ValueMap tiles;
    for (const auto& [id, tile] : t.tiles) {
        qe::ValueVector frames;
        // Each frame becomes a two-element array, in stored order. A tile with no animation still
        // gets the key, with an empty list.
        for (const auto& f : tile.animation) frames.push_back(Value(qe::ValueVector{Value(f.first), Value(f.second)}));
        // The tile id becomes a text key, since the keys of a JSON object are strings.
        tiles[std::to_string(id)] = Value(qe::ValueMap{{"type", Value(tile.type)},
                                                       {"image", Value(tile.imagePath)},
                                                       {"rect", rectValue(tile.rect)},
                                                       {"properties", Value(tile.properties)},
                                                       {"animation", Value(std::move(frames))}});
    }
    qe::ValueMap m{
        {"name", Value(t.name)},
        {"tileSize", Value(qe::ValueVector{Value(double(t.tileSize.width)), Value(double(t.tileSize.height))})},
        {"tilecount", Value(t.tileCount)},
        {"columns", Value(t.columns)},
        {"spacing", Value(t.spacing)},
        {"margin", Value(t.margin)},
        {"image", Value(t.imagePath)},
        {"imageCollection", Value(t.isImageCollection())},
        {"tileOffset", Value(qe::ValueVector{Value(double(t.tileOffset.x)), Value(double(t.tileOffset.y))})},
        {"properties", Value(t.properties)},
        {"tiles", Value(std::move(tiles))}};
    // The outer "tileset" key wraps the result, and the tile map built above was moved into m, so
    // it must not be used again by this point.
    return "{\"tileset\":" + Value(std::move(m)).toJson() + "}";
}

// Prints either a whole map or a lone tileset. Both paths send errors to standard error and return
// 1, and print JSON only after the file was read in full; wrong arguments return 2.
int RunMap(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorel-tool map FILE.tmx|FILE.tsx\n");
        return 2;
    }
    std::string error;
    // The file's name alone picks the reader, not its content: "walls.tsx" is read as a tileset,
    // and a name with any other ending is parsed as a map.
    if (endsWith(args[0], ".tsx")) {
        qe::TMXTilesetInfo tileset;
        if (!qe::TMXMapInfo::readTilesetFile(args[0], tileset, error)) {
            std::fprintf(stderr, "map: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", tilesetJson(tileset).c_str());
        return 0;
    }
    qe::TMXMapInfo info;
    if (!info.parseFile(args[0], error)) {
        std::fprintf(stderr, "map: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", info.toJson().c_str());
    return 0;
}

} // namespace

static ToolRegistrar reg{"map", "FILE.tmx|FILE.tsx",
                         "print a tile map's size, tile size, object groups (as property maps, templates applied), "
                         "layers in drawing order, tilesets and properties as JSON; or a tileset alone",
                         &RunMap};
