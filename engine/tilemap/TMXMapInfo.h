#pragma once

#include "engine/base/Math.h"
#include "engine/tilemap/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qe {

// Tile ids in layer data carry flip flags in their top bits.
constexpr uint32_t kTileFlippedHorizontally = 0x80000000u;
constexpr uint32_t kTileFlippedVertically = 0x40000000u;
constexpr uint32_t kTileFlippedDiagonally = 0x20000000u;
constexpr uint32_t kTileRotatedHexagonal120 = 0x10000000u;
constexpr uint32_t kTileFlagsMask = 0xF0000000u;
inline uint32_t tileGid(uint32_t raw) { return raw & ~kTileFlagsMask; }
inline uint32_t tileFlags(uint32_t raw) { return raw & kTileFlagsMask; }

// One tile of a tileset that says more about it than its place in the image: its own
// picture (image-collection tilesets), type or class, properties, animation.
struct TMXTileInfo {
    int id = 0;
    std::string type;
    std::string imagePath; // resolved; "" when the tile is cut from the tileset's image
    Size imageSize;
    Rect rect; // the part of imagePath it shows (the whole picture unless x/y/width/height say)
    ValueMap properties;
    std::vector<std::pair<int, int>> animation; // (tile id, milliseconds)
};

struct TMXTilesetInfo {
    std::string name;
    uint32_t firstGid = 1;
    Size tileSize;
    int spacing = 0;
    int margin = 0;
    int tileCount = 0;
    int columns = 0;
    // Resolved against the folder of the file that names it (map or .tsx); may be "".
    std::string imagePath;
    Size imageSize;
    // The .tsx it came from, or "" when embedded.
    std::string sourcePath;
    ValueMap properties;
    // Drawing offset of every tile, in pixels (x right, y down as the editor has it).
    Vec2 tileOffset;
    // Tiles with their own data, by local id.
    std::map<int, TMXTileInfo> tiles;

    // No shared image: every tile brings its own picture ("columns" is 0).
    bool isImageCollection() const { return imagePath.empty() && columns == 0; }
    // nullptr when the tile has nothing of its own.
    const TMXTileInfo* tileInfo(uint32_t gid) const;
    // Texel rectangle of a gid inside the image (top-left origin); in an image
    // collection, inside the tile's own picture.
    Rect rectForGid(uint32_t gid) const;
};

struct TMXLayerInfo {
    std::string name;
    int width = 0;
    int height = 0;
    bool visible = true;
    float opacity = 1.f;
    Vec2 offset; // pixels, x right and y down, the enclosing groups' included
    Vec2 parallax{1.f, 1.f};
    std::string group; // enclosing group layers, "Outer/Inner"; "" at the top
    ValueMap properties;
    // width * height raw ids (with flip flags), row by row from the top.
    std::vector<uint32_t> tiles;

    uint32_t tileAt(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : tiles[size_t(y) * width + x];
    }
    // The tile id alone, and its flip flags alone.
    uint32_t gidAt(int x, int y) const { return tileGid(tileAt(x, y)); }
    uint32_t flagsAt(int x, int y) const { return tileFlags(tileAt(x, y)); }
};

// A picture drawn as a layer of the map.
struct TMXImageLayerInfo {
    std::string name;
    std::string imagePath; // resolved against the map's folder
    Size imageSize;
    std::string transparentColor; // "rrggbb" as written, or ""
    bool visible = true;
    float opacity = 1.f;
    Vec2 offset; // pixels, x right and y down, the enclosing groups' included
    Vec2 parallax{1.f, 1.f};
    bool repeatX = false, repeatY = false;
    std::string group;
    ValueMap properties;
};

// One object group as the game reads it: every object is a property map (see
// docs/formats.md): "x", "y" the lower-left corner in map pixels with y up, "width",
// "height", "name", "type", the custom properties, and for polylines "polylinePoints"
// (offsets from the object's position, y down as the editor stores them).
struct TMXObjectGroupInfo {
    std::string name;
    Vec2 offset;
    bool visible = true; // false also when an enclosing group is hidden
    float opacity = 1.f;
    Vec2 parallax{1.f, 1.f};
    std::string group;
    ValueMap properties;
    ValueVector objects;
};

// Where each layer of the map sits in drawing order.
struct TMXLayerRef {
    enum class Kind { Tiles, Image, Objects } kind;
    size_t index; // into getLayers(), getImageLayers() or getObjectGroups()
};

// The parsed content of a TMX file: orthogonal maps, tile layers in every encoding the
// editor writes, embedded and external tilesets, object groups and image layers (also
// inside group layers), object templates. An infinite map becomes the finite map that
// covers its chunks. docs/formats.md lists what is taken and what is refused.
class TMXMapInfo {
public:
    // Reads a file through FileUtils. On failure `error` says which file and why.
    bool parseFile(const std::string& path, std::string& error);
    // Parses text in memory; `path` names it in messages and is the base for tilesets.
    bool parseXml(const char* data, size_t size, const std::string& path, std::string& error);

    // How external tilesets are read; defaults to FileUtils. Tests and fuzzers replace it.
    using FileReader = std::function<bool(const std::string& path, std::string& contents)>;
    void setFileReader(FileReader reader) { reader_ = std::move(reader); }

    const std::string& getPath() const { return path_; }
    // Map size in tiles and tile size in pixels.
    Size getMapSize() const { return mapSize_; }
    Size getTileSize() const { return tileSize_; }
    const ValueMap& getProperties() const { return properties_; }
    const std::vector<TMXTilesetInfo>& getTilesets() const { return tilesets_; }
    const std::vector<TMXLayerInfo>& getLayers() const { return layers_; }
    const std::vector<TMXImageLayerInfo>& getImageLayers() const { return imageLayers_; }
    // Every layer in drawing order (groups flattened).
    const std::vector<TMXLayerRef>& getLayerOrder() const { return order_; }
    // For a map saved as infinite: the cell of the infinite map that became (0, 0).
    bool wasInfinite() const { return infinite_; }
    Vec2 getChunkOrigin() const { return chunkOrigin_; }
    // In map order; names may repeat.
    const std::vector<TMXObjectGroupInfo>& getObjectGroups() const { return objectGroups_; }
    // The first group of that name, or nullptr.
    const TMXObjectGroupInfo* getObjectGroup(const std::string& name) const;
    const TMXLayerInfo* getLayer(const std::string& name) const;
    // The tileset a gid belongs to, or nullptr (gid 0 is empty).
    const TMXTilesetInfo* tilesetForGid(uint32_t gid) const;

    // Reads a tileset file (.tsx) on its own.
    static bool readTilesetFile(const std::string& path, TMXTilesetInfo& out, std::string& error);

    // {"mapSize":[W,H],"tileSize":[W,H],"objectGroups":{"NAME":[{...}],...},"properties":{...},
    //  "layers":[...],"imageLayers":[...],"tilesets":[...]} (see docs/formats.md)
    std::string toJson() const;

private:
    std::string path_;
    Size mapSize_;
    Size tileSize_;
    ValueMap properties_;
    std::vector<TMXTilesetInfo> tilesets_;
    std::vector<TMXLayerInfo> layers_;
    std::vector<TMXImageLayerInfo> imageLayers_;
    std::vector<TMXObjectGroupInfo> objectGroups_;
    std::vector<TMXLayerRef> order_;
    bool infinite_ = false;
    Vec2 chunkOrigin_;
    FileReader reader_;
};

} // namespace qe
