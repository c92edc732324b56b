#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Types.h"
#include "engine/tilemap/TMXMapInfo.h"

#include <string>
#include <vector>

namespace qe {

// One object group of a map: its objects as property maps (see TMXObjectGroupInfo).
class TMXObjectGroup : public Ref {
public:
    explicit TMXObjectGroup(const TMXObjectGroupInfo& info) : info_(info) {}
    const std::string& getGroupName() const { return info_.name; }
    const ValueMap& getProperties() const { return info_.properties; }
    Value getProperty(const std::string& name) const;
    const ValueVector& getObjects() const { return info_.objects; }
    // The first object of that name, or an empty map.
    ValueMap getObject(const std::string& name) const;

private:
    TMXObjectGroupInfo info_;
};

// One tile layer as a node. It draws its tiles from the tileset of its first tile (one
// texture per layer); tiles of other tilesets are not drawn. Only the tiles that can
// reach the current target (and clip) are submitted, so a large map costs what shows.
class TMXLayer : public Node {
public:
    static TMXLayer* create(const TMXMapInfo& map, const TMXLayerInfo& layer);
    ~TMXLayer() override;
    using Node::init;
    bool init(const TMXMapInfo& map, const TMXLayerInfo& layer);
    const char* getTraceName() const override { return "TMXLayer"; }

    const std::string& getLayerName() const { return info_.name; }
    Size getLayerSize() const { return {float(info_.width), float(info_.height)}; }
    Size getMapTileSize() const { return tileSize_; }
    const ValueMap& getProperties() const { return info_.properties; }
    // The tile id without its flip flags; 0 outside the layer or where it is empty. y counts
    // from the top. getTileFlagsAt gives the flags (kTileFlipped*) alone.
    uint32_t getTileGIDAt(int x, int y) const { return info_.gidAt(x, y); }
    uint32_t getTileFlagsAt(int x, int y) const { return info_.flagsAt(x, y); }
    // nullptr when the layer is empty or its tileset image could not be loaded.
    Texture2D* getTexture() const { return texture_; }
    const TMXTilesetInfo* getTileSet() const { return hasTileset_ ? &tileset_ : nullptr; }
    // Texture sampling, for pixel-exact tiles.
    void setAliasTexParameters();
    void setAntiAliasTexParameters();

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    void buildQuads();
    // The cells (columns x0..x1, rows y0..y1 from the top) whose tiles may show on the
    // renderer's target under `world`; false when none can.
    bool visibleCells(Renderer* renderer, const AffineTransform& world, int& x0, int& x1, int& y0, int& y1) const;

    TMXLayerInfo info_;
    Size tileSize_;
    // A copy: the layer may outlive the map description it was made from.
    TMXTilesetInfo tileset_;
    bool hasTileset_ = false;
    Texture2D* texture_ = nullptr; // retained
    // Quads in layer space, built once, row by row from the top and by column within a
    // row; rowStart_[y] is the first quad of row y, quadColumn_ the column of each quad.
    bool built_ = false;
    std::vector<Vertex> local_;
    std::vector<int> indices_;
    std::vector<int> quadColumn_;
    std::vector<size_t> rowStart_;
    Size maxTile_;              // the largest tile picture, for how far a tile reaches past its cell
    std::vector<Vertex> world_; // the quads of one frame, in world space
};

// An image layer as a node: its picture at the layer's offset, repeated across the map
// along the axes the layer repeats. The parallax factors are kept for the game's camera.
class TMXImageLayer : public Node {
public:
    static TMXImageLayer* create(const TMXMapInfo& map, const TMXImageLayerInfo& layer);
    ~TMXImageLayer() override;
    using Node::init;
    bool init(const TMXMapInfo& map, const TMXImageLayerInfo& layer);
    const char* getTraceName() const override { return "TMXImageLayer"; }

    const std::string& getLayerName() const { return info_.name; }
    const TMXImageLayerInfo& getInfo() const { return info_; }
    Vec2 getParallax() const { return info_.parallax; }
    // nullptr when the picture could not be loaded.
    Texture2D* getTexture() const { return texture_; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    void buildQuads();

    TMXImageLayerInfo info_;
    Size mapPixels_;
    Texture2D* texture_ = nullptr; // retained
    std::vector<Vertex> local_;
    std::vector<int> indices_;
    std::vector<Vertex> world_;
};

// A TMX map as a node: its tile and image layers are children (in map order, z = index),
// its object groups are kept as data. The game reads sizes and objects and may drop it.
class TMXTiledMap : public Node {
public:
    // nullptr and a log line naming the file and the reason when it cannot be read.
    static TMXTiledMap* create(const std::string& tmxFile);
    // As create, but hands the reason back instead of logging it.
    static TMXTiledMap* create(const std::string& tmxFile, std::string& error);
    ~TMXTiledMap() override;
    bool initWithFile(const std::string& tmxFile, std::string& error);
    const char* getTraceName() const override { return "TMXTiledMap"; }

    // In tiles; tile size in pixels.
    Size getMapSize() const { return info_.getMapSize(); }
    Size getTileSize() const { return info_.getTileSize(); }
    const ValueMap& getProperties() const { return info_.getProperties(); }
    TMXLayer* getLayer(const std::string& name) const;
    TMXImageLayer* getImageLayer(const std::string& name) const;
    // The first group of that name; nullptr when the map has none.
    TMXObjectGroup* getObjectGroup(const std::string& name) const;
    // All groups in map order (names may repeat).
    const std::vector<TMXObjectGroup*>& getObjectGroups() const { return groups_; }
    const TMXMapInfo& getMapInfo() const { return info_; }

private:
    TMXMapInfo info_;
    std::vector<TMXObjectGroup*> groups_; // retained
};

} // namespace qe
