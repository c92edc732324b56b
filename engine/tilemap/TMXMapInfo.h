#pragma once

#include "engine/base/Math.h"
#include "engine/tilemap/Value.h"

#include <cstdint>
#include <functional>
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

    // Texel rectangle of a gid inside the image (top-left origin).
    Rect rectForGid(uint32_t gid) const;
};

struct TMXLayerInfo {
    std::string name;
    int width = 0;
    int height = 0;
    bool visible = true;
    float opacity = 1.f;
    Vec2 offset;
    ValueMap properties;
    // width * height raw ids (with flip flags), row by row from the top.
    std::vector<uint32_t> tiles;

    uint32_t tileAt(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : tiles[size_t(y) * width + x];
    }
};

// One object group as the game reads it: every object is a property map (see
// docs/formats.md): "x", "y" the lower-left corner in map pixels with y up, "width",
// "height", "name", "type", the custom properties, and for polylines "polylinePoints"
// (offsets from the object's position, y down as the editor stores them).
struct TMXObjectGroupInfo {
    std::string name;
    Vec2 offset;
    ValueMap properties;
    ValueVector objects;
};

// The parsed content of a TMX file: orthogonal maps, finite, tile layers in every
// encoding the editor writes, embedded and external tilesets, object groups (also inside
// group layers). Image layers are skipped.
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
    // In map order; names may repeat.
    const std::vector<TMXObjectGroupInfo>& getObjectGroups() const { return objectGroups_; }
    // The first group of that name, or nullptr.
    const TMXObjectGroupInfo* getObjectGroup(const std::string& name) const;
    const TMXLayerInfo* getLayer(const std::string& name) const;
    // The tileset a gid belongs to, or nullptr (gid 0 is empty).
    const TMXTilesetInfo* tilesetForGid(uint32_t gid) const;

    // {"mapSize":[W,H],"tileSize":[W,H],"objectGroups":{"NAME":[{...}],...}}
    std::string toJson() const;

private:
    std::string path_;
    Size mapSize_;
    Size tileSize_;
    ValueMap properties_;
    std::vector<TMXTilesetInfo> tilesets_;
    std::vector<TMXLayerInfo> layers_;
    std::vector<TMXObjectGroupInfo> objectGroups_;
    FileReader reader_;
};

} // namespace qe
