#include "engine/tilemap/TMXTiledMap.h"

#include "engine/base/Log.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/TextureCache.h"

namespace qe {

Value TMXObjectGroup::getProperty(const std::string& name) const
{
    auto it = info_.properties.find(name);
    return it == info_.properties.end() ? Value() : it->second;
}

ValueMap TMXObjectGroup::getObject(const std::string& name) const
{
    for (const Value& o : info_.objects)
        if (o["name"].asString() == name) return o.asValueMap();
    return {};
}

TMXLayer* TMXLayer::create(const TMXMapInfo& map, const TMXLayerInfo& layer)
{
    auto* l = new TMXLayer();
    if (!l->init(map, layer)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

TMXLayer::~TMXLayer()
{
    if (texture_) texture_->release();
}

bool TMXLayer::init(const TMXMapInfo& map, const TMXLayerInfo& layer)
{
    if (!Node::init()) return false;
    info_ = layer;
    tileSize_ = map.getTileSize();
    setName(layer.name);
    setVisible(layer.visible);
    setOpacity(uint8_t(clampf(layer.opacity, 0.f, 1.f) * 255.f));
    setContentSize({float(layer.width) * tileSize_.width, float(layer.height) * tileSize_.height});
    for (uint32_t raw : layer.tiles)
        if (tileGid(raw)) {
            tileset_ = map.tilesetForGid(raw);
            break;
        }
    if (tileset_ && !tileset_->imagePath.empty()) {
        texture_ = TextureCache::getInstance().addImage(tileset_->imagePath);
        if (texture_) texture_->retain();
    }
    return true;
}

void TMXLayer::setAliasTexParameters()
{
    if (texture_) texture_->setAliasTexParameters();
}

void TMXLayer::setAntiAliasTexParameters()
{
    if (texture_) texture_->setAntiAliasTexParameters();
}

void TMXLayer::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!texture_ || !tileset_ || !renderer || !renderer->drawsAnything() || visitOpacity_ == 0) return;
    if (local_.empty()) {
        float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
        for (int y = 0; y < info_.height; ++y)
            for (int x = 0; x < info_.width; ++x) {
                uint32_t raw = info_.tileAt(x, y);
                uint32_t gid = tileGid(raw);
                if (!gid || gid < tileset_->firstGid ||
                    (tileset_->tileCount > 0 && gid >= tileset_->firstGid + uint32_t(tileset_->tileCount)))
                    continue;
                Rect r = tileset_->rectForGid(gid);
                float u0 = r.minX() / tw, u1 = r.maxX() / tw, v0 = r.minY() / th, v1 = r.maxY() / th;
                // corners bottom-left, bottom-right, top-right, top-left
                Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
                if (raw & kTileFlippedDiagonally) std::swap(uv[1], uv[3]);
                if (raw & kTileFlippedHorizontally) {
                    std::swap(uv[0], uv[1]);
                    std::swap(uv[2], uv[3]);
                }
                if (raw & kTileFlippedVertically) {
                    std::swap(uv[0], uv[3]);
                    std::swap(uv[1], uv[2]);
                }
                float px = float(x) * tileSize_.width, py = float(info_.height - 1 - y) * tileSize_.height;
                // Tiles taller than the grid stand on their cell's bottom edge.
                Vec2 pos[4] = {{px, py}, {px + r.size.width, py}, {px + r.size.width, py + r.size.height}, {px, py + r.size.height}};
                int base = int(local_.size());
                for (int k = 0; k < 4; ++k) local_.push_back({pos[k], uv[k], {255, 255, 255, 255}});
                for (int q : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + q);
            }
        world_.resize(local_.size());
        if (local_.empty()) return;
    }
    Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    for (size_t i = 0; i < local_.size(); ++i) {
        world_[i].position = world.apply(local_[i].position);
        world_[i].texCoord = local_[i].texCoord;
        world_[i].color = c;
    }
    renderer->drawTriangles(texture_, world_.data(), world_.size(), indices_.data(), indices_.size(),
                            BlendFunc::alphaNonPremultiplied());
}

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    std::string error;
    TMXTiledMap* map = create(tmxFile, error);
    if (!map) log("tilemap: %s", error.c_str());
    return map;
}

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile, std::string& error)
{
    auto* map = new TMXTiledMap();
    if (!map->initWithFile(tmxFile, error)) {
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

TMXTiledMap::~TMXTiledMap()
{
    for (TMXObjectGroup* g : groups_) g->release();
}

bool TMXTiledMap::initWithFile(const std::string& tmxFile, std::string& error)
{
    if (!Node::init() || !info_.parseFile(tmxFile, error)) return false;
    Size ms = info_.getMapSize(), ts = info_.getTileSize();
    setContentSize({ms.width * ts.width, ms.height * ts.height});
    int z = 0;
    for (const TMXLayerInfo& l : info_.getLayers()) {
        TMXLayer* layer = TMXLayer::create(info_, l);
        if (layer) addChild(layer, z++);
    }
    for (const TMXObjectGroupInfo& g : info_.getObjectGroups()) groups_.push_back(new TMXObjectGroup(g));
    return true;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& name) const
{
    for (Node* child : getChildren())
        if (auto* l = dynamic_cast<TMXLayer*>(child); l && l->getLayerName() == name) return l;
    return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& name) const
{
    for (TMXObjectGroup* g : groups_)
        if (g->getGroupName() == name) return g;
    return nullptr;
}

} // namespace qe
