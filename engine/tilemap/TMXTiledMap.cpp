/*
 * Parses a TMX map and turns it into nodes that draw themselves. TMXTiledMap::initWithFile fills
 * info_ first, then makes one child node for each tile or image layer in map order and keeps the
 * object groups as plain data. Both layer kinds keep their quads in local_ in layer space, with
 * matching indices_; a draw transforms the quads into the scratch buffer world_ and submits them
 * in one call. Tile layers build their quads on the first draw and submit just the cells near the
 * view, while image layers build them in init and submit them all.
 */
#include "engine/tilemap/TMXTiledMap.h"

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace qe {

// A name that is not there gives a Null Value, which a reader cannot tell from a property stored
// as Null.
Value TMXObjectGroup::getProperty(const std::string& name) const
{
    auto it = info_.properties.find(name);
    return it == info_.properties.end() ? Value() : it->second;
}

// An object without a name reads as the empty string here, so asking for "" returns the first
// unnamed object. The result is a copy, and changing it does not change the group.
ValueMap TMXObjectGroup::getObject(const std::string& name) const
{
    for (const Value& o : info_.objects)
        if (o["name"].asString() == name) return o.asValueMap();
    return {};
}

TMXLayer* TMXLayer::create(const TMXMapInfo& map, const TMXLayerInfo& layer)
{
    auto* l = new TMXLayer();
    // Until autorelease the object has no other owner, so a failed init may delete it directly.
    // Afterwards the pool holds the reference, and a caller that wants to keep the layer must
    // retain it or add it to a parent.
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
    // Clamped before the cast, since a float outside 0..255 does not convert to uint8_t in a
    // defined way. The fraction is cut off: 0.5 gives 127.5 and so 127.
    setOpacity(uint8_t(clampf(layer.opacity, 0.f, 1.f) * 255.f));
    setContentSize({float(layer.width) * tileSize_.width, float(layer.height) * tileSize_.height});
    // The editor's offsets (its own and its groups') point down.
    setPosition(layer.offset.x, -layer.offset.y);
    // The first non-empty cell alone decides the tileset. The loop stops there even when no
    // tileset matches, and hasTileset_ then stays false and draw does nothing.
    for (uint32_t raw : layer.tiles)
        if (tileGid(raw)) {
            if (const TMXTilesetInfo* t = map.tilesetForGid(raw)) {
                tileset_ = *t;
                hasTileset_ = true;
            }
            break;
        }
    if (hasTileset_ && !tileset_.imagePath.empty()) {
        // A picture that cannot be loaded does not fail init: the layer still answers tile queries
        // and is simply not drawn.
        texture_ = TextureCache::getInstance().addImage(tileset_.imagePath);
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

// Needs texture_ and a tileset, which draw checks before calling. It must run before visibleCells,
// which relies on maxTile_ being filled here.
void TMXLayer::buildQuads()
{
    // One entry more than there are rows, so that row y spans rowStart_[y] to rowStart_[y + 1] for
    // the last row too. Rows with 3, 0 and 2 tiles give 0, 3, 3, 5.
    rowStart_.assign(size_t(info_.height) + 1, 0);
    const float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    for (int y = 0; y < info_.height; ++y) {
        rowStart_[size_t(y)] = quadColumn_.size();
        for (int x = 0; x < info_.width; ++x) {
            uint32_t raw = info_.tileAt(x, y);
            uint32_t gid = tileGid(raw);
            // Empty cells and tiles of other tilesets get no quad, so quad numbers do not follow
            // cell numbers. With firstGid 1 and tileCount 16 the ids 1 to 16 pass; a tileCount of
            // 0 sets no upper limit.
            if (!gid || gid < tileset_.firstGid ||
                (tileset_.tileCount > 0 && gid >= tileset_.firstGid + uint32_t(tileset_.tileCount)))
                continue;
            Rect r = tileset_.rectForGid(gid);
            float u0 = r.minX() / tw, u1 = r.maxX() / tw, v0 = r.minY() / th, v1 = r.maxY() / th;
            // corners bottom-left, bottom-right, top-right, top-left
            Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
            // The editor flips across the diagonal first (a transpose: top-left stays), then
            // horizontally, then vertically.
            if (raw & kTileFlippedDiagonally) std::swap(uv[0], uv[2]);
            // The order matters when flags combine. Diagonal then horizontal puts the picture's
            // top-left at the cell's top-right, a quarter turn clockwise; swapping the steps would
            // turn it the other way.
            if (raw & kTileFlippedHorizontally) {
                std::swap(uv[0], uv[1]);
                std::swap(uv[2], uv[3]);
            }
            if (raw & kTileFlippedVertically) {
                std::swap(uv[0], uv[3]);
                std::swap(uv[1], uv[2]);
            }
            float px = float(x) * tileSize_.width + tileset_.tileOffset.x;
            // Rows count from the top but layer space points up: in a layer 10 rows high with 32
            // pixel tiles, row 0 sits at y = 288 and row 9 at 0. The tileset's offset points down,
            // hence the minus.
            float py = float(info_.height - 1 - y) * tileSize_.height - tileset_.tileOffset.y;
            // Tiles taller than the grid stand on their cell's bottom edge.
            Vec2 pos[4] = {
                {px, py}, {px + r.size.width, py}, {px + r.size.width, py + r.size.height}, {px, py + r.size.height}};
            int base = int(local_.size());
            for (int k = 0; k < 4; ++k) local_.push_back({pos[k], uv[k], {255, 255, 255, 255}});
            // Two triangles sharing the diagonal. Each quad follows the same pattern over its own
            // four vertices, which lets draw use the front of this list for whichever quads it
            // picked.
            for (int q : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + q);
            // Columns go in by rising x, so each row is sorted, as the binary searches in draw
            // require.
            quadColumn_.push_back(x);
            maxTile_.width = std::max(maxTile_.width, r.size.width);
            maxTile_.height = std::max(maxTile_.height, r.size.height);
        }
    }
    rowStart_[size_t(info_.height)] = quadColumn_.size();
    // Sized for the whole layer, so draw can write by index without growing it.
    world_.resize(local_.size());
    // Set even when no cell gave a quad, so that an empty layer is not scanned again on each draw.
    built_ = true;
}

// Both ranges are inclusive, and the four outputs are written only when the result is true.
bool TMXLayer::visibleCells(Renderer* renderer, const AffineTransform& world, int& x0, int& x1, int& y0, int& y1) const
{
    // The target's pixels (within the clip, if any) back in design units, then in the
    // layer's own space.
    const Size out = renderer->getOutputSize();
    PixelRect view{0, 0, int(out.width), int(out.height)};
    if (PixelRect clip; renderer->getClipPixels(clip)) view = view.intersect(clip);
    const float sx = renderer->getViewScaleX(), sy = renderer->getViewScaleY();
    // A zero determinant means the layer is flattened to a line or a point: nothing would show,
    // and the transform has no inverse.
    const float det = world.a * world.d - world.b * world.c;
    if (view.empty() || sx == 0.f || sy == 0.f || det == 0.f || !std::isfinite(det)) return false;
    const Vec2 off = renderer->getViewOffset();
    const float dx0 = (float(view.x) - off.x) / sx, dx1 = (float(view.x + view.w) - off.x) / sx;
    // Pixel rows count down and design units count up, so the view's lower edge gives dy0. With a
    // target 720 high, a view at y 100 with height 200, scale 2 and no offset, dy0 is (720 - 300)
    // / 2 = 210 and dy1 is 310.
    const float dy0 = (out.height - float(view.y + view.h) - off.y) / sy;
    const float dy1 = (out.height - float(view.y) - off.y) / sy;
    const Rect seen = world.inverted().applyToRect(
        Rect(std::min(dx0, dx1), std::min(dy0, dy1), std::fabs(dx1 - dx0), std::fabs(dy1 - dy0)));
    // A tile reaches right and up from its cell by its picture's size: cell x shows when
    // x * tw < seen.maxX and x * tw + pictureWidth > seen.minX (rows alike, from the bottom).
    const float tw = tileSize_.width, th = tileSize_.height;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(tw > 0.f) || !(th > 0.f)) return false;
    // Starts early by the widest picture. With 32 pixel cells, a 64 pixel picture and seen.minX at
    // 100 this gives column 1: it ends at 96 and is one too many, but column 2 reaches 128 and is
    // needed.
    const float first = std::floor((seen.minX() - maxTile_.width) / tw);
    const float last = std::floor(seen.maxX() / tw);
    const float low = std::floor((seen.minY() - maxTile_.height) / th);
    const float high = std::floor(seen.maxY() / th);
    const float w = float(info_.width), h = float(info_.height);
    // Checked while still float: a far-off view could exceed the range of int, and a NaN fails
    // these comparisons and ends here too.
    if (!(last >= 0.f) || !(first < w) || !(high >= 0.f) || !(low < h)) return false;
    x0 = int(std::max(first, 0.f));
    x1 = int(std::min(last, w - 1.f));
    // Counted from the bottom, so the two ends trade places below: with 10 rows, bottom 2 and top
    // 5 become y0 = 4 and y1 = 7.
    const int bottom = int(std::max(low, 0.f)), top = int(std::min(high, h - 1.f));
    // Rows are stored from the top.
    y0 = info_.height - 1 - top;
    y1 = info_.height - 1 - bottom;
    return true;
}

void TMXLayer::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!texture_ || !hasTileset_ || !renderer || !renderer->drawsAnything() || visitOpacity_ == 0) return;
    if (!built_) buildQuads();
    if (local_.empty()) return;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!visibleCells(renderer, world, x0, x1, y0, y1)) return;
    // The node's current tint and opacity replace the white stored in local_, so a colour change
    // needs no rebuild of the quads.
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    size_t n = 0; // quads taken
    for (int y = y0; y <= y1; ++y) {
        const auto rowBegin = quadColumn_.begin() + std::ptrdiff_t(rowStart_[size_t(y)]);
        const auto rowEnd = quadColumn_.begin() + std::ptrdiff_t(rowStart_[size_t(y) + 1]);
        // Finds the row's quads with columns in x0..x1 without walking the row. For columns 0, 2,
        // 3, 7 and a range of 1..3 it takes 2 and 3.
        const auto from = std::lower_bound(rowBegin, rowEnd, x0);
        const auto to = std::upper_bound(from, rowEnd, x1);
        // q addresses the stored quads and n the packed output; n runs on across rows, so world_
        // has no gaps.
        for (size_t q = size_t(from - quadColumn_.begin()), e = size_t(to - quadColumn_.begin()); q < e; ++q, ++n)
            for (size_t k = 0; k < 4; ++k) {
                const Vertex& v = local_[q * 4 + k];
                world_[n * 4 + k] = {world.apply(v.position), v.texCoord, c};
            }
    }
    // The cells in view may all be empty.
    if (n == 0) return;
    // Quad i of world_ uses indices_[6i .. 6i + 5], built for the i-th tile.
    renderer->drawTriangles(texture_, world_.data(), n * 4, indices_.data(), n * 6, BlendFunc::alphaNonPremultiplied());
}

TMXImageLayer* TMXImageLayer::create(const TMXMapInfo& map, const TMXImageLayerInfo& layer)
{
    auto* l = new TMXImageLayer();
    if (!l->init(map, layer)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

TMXImageLayer::~TMXImageLayer()
{
    if (texture_) texture_->release();
}

// A missing picture is logged but init still succeeds, so the layer stays in the map and its name,
// parallax and other data can be read.
bool TMXImageLayer::init(const TMXMapInfo& map, const TMXImageLayerInfo& layer)
{
    if (!Node::init()) return false;
    info_ = layer;
    setName(layer.name);
    setVisible(layer.visible);
    setOpacity(uint8_t(clampf(layer.opacity, 0.f, 1.f) * 255.f));
    const Size ms = map.getMapSize(), ts = map.getTileSize();
    mapPixels_ = Size(ms.width * ts.width, ms.height * ts.height);
    setContentSize(mapPixels_);
    if (!layer.imagePath.empty()) {
        texture_ = TextureCache::getInstance().addImage(layer.imagePath);
        if (texture_)
            texture_->retain();
        else
            log("tilemap: image layer '%s': %s cannot be loaded", layer.name.c_str(), layer.imagePath.c_str());
    }
    // Comes last because it reads info_, mapPixels_ and, where the map gives no image size, the
    // texture's own size.
    if (texture_) buildQuads();
    return true;
}

void TMXImageLayer::buildQuads()
{
    // The picture at its offset (top-left, y down in the editor); a repeated axis is
    // tiled across the whole map, as far as the map reaches.
    const float iw = info_.imageSize.width > 0 ? info_.imageSize.width : float(texture_->getPixelsWide());
    const float ih = info_.imageSize.height > 0 ? info_.imageSize.height : float(texture_->getPixelsHigh());
    if (!(iw > 0.f) || !(ih > 0.f)) return;
    const float ox = info_.offset.x, oy = info_.offset.y;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return;
    // Gives the inclusive range of copies that touch 0..extent, copy 0 being the one at the
    // offset. Origin 10, size 100 and extent 250 give -1..2, with copies starting at -90, 10, 110
    // and 210.
    auto span = [](bool repeat, float origin, float size, float extent, int& k0, int& k1) {
        k0 = k1 = 0;
        if (!repeat) return;
        // Clamped before the conversion: a far offset must not overflow an int.
        const double first = std::clamp(std::floor(-double(origin) / size), -1e6, 1e6);
        const double last = std::clamp(std::ceil((double(extent) - origin) / size) - 1.0, -1e6, 1e6);
        k0 = int(first);
        // Keeps at least one copy when the range comes out empty, as with an extent of 0.
        k1 = std::max(k0, int(last));
    };
    int x0, x1, y0, y1;
    span(info_.repeatX, ox, iw, mapPixels_.width, x0, x1);
    span(info_.repeatY, oy, ih, mapPixels_.height, y0, y1);
    constexpr int64_t kMaxQuads = 4096; // a tiny picture over a huge map would ask for millions
    // Counted in 64 bits, because each axis may hold about two million copies after the clamp and
    // the product would overflow an int. A grid of 64 by 64 is just allowed.
    if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > kMaxQuads) {
        log("tilemap: image layer '%s' repeats too often; drawn once", info_.name.c_str());
        x0 = x1 = y0 = y1 = 0;
    }
    for (int ky = y0; ky <= y1; ++ky)
        for (int kx = x0; kx <= x1; ++kx) {
            const float left = ox + float(kx) * iw, top = oy + float(ky) * ih;
            // Turns the distance from the map's top into a bottom edge with y up: a map 320 high
            // with top 20 and picture height 100 gives 200.
            const float bottom = mapPixels_.height - top - ih;
            const Vec2 pos[4] = {{left, bottom}, {left + iw, bottom}, {left + iw, bottom + ih}, {left, bottom + ih}};
            const Vec2 uv[4] = {{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}, {0.f, 0.f}};
            const int base = int(local_.size());
            for (int k = 0; k < 4; ++k) local_.push_back({pos[k], uv[k], {255, 255, 255, 255}});
            for (int q : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + q);
        }
    world_.resize(local_.size());
}

void TMXImageLayer::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!texture_ || local_.empty() || !renderer || !renderer->drawsAnything() || visitOpacity_ == 0) return;
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    // local_ keeps the untransformed positions, so errors do not build up from one frame to the
    // next.
    for (size_t i = 0; i < local_.size(); ++i) world_[i] = {world.apply(local_[i].position), local_[i].texCoord, c};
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
    // Releases the references taken by new in initWithFile. The layers are children and are left
    // to Node.
    for (TMXObjectGroup* g : groups_) g->release();
}

bool TMXTiledMap::initWithFile(const std::string& tmxFile, std::string& error)
{
    if (!Node::init() || !info_.parseFile(tmxFile, error)) return false;
    Size ms = info_.getMapSize(), ts = info_.getTileSize();
    setContentSize({ms.width * ts.width, ms.height * ts.height});
    // Counts only layers that were really added, so a layer that could not be made leaves no gap
    // in the z order.
    int z = 0;
    for (const TMXLayerRef& ref : info_.getLayerOrder()) {
        Node* layer = nullptr;
        if (ref.kind == TMXLayerRef::Kind::Tiles)
            layer = TMXLayer::create(info_, info_.getLayers()[ref.index]);
        else if (ref.kind == TMXLayerRef::Kind::Image)
            layer = TMXImageLayer::create(info_, info_.getImageLayers()[ref.index]);
        if (layer) addChild(layer, z++);
    }
    // The reference from new is kept by groups_ itself; these are not put in the pool.
    for (const TMXObjectGroupInfo& g : info_.getObjectGroups()) groups_.push_back(new TMXObjectGroup(g));
    return true;
}

// Looks through the current children, so a layer taken out of the map is no longer found. The cast
// skips image layers, which may carry the same name.
TMXLayer* TMXTiledMap::getLayer(const std::string& name) const
{
    for (Node* child : getChildren())
        if (auto* l = dynamic_cast<TMXLayer*>(child); l && l->getLayerName() == name) return l;
    return nullptr;
}

TMXImageLayer* TMXTiledMap::getImageLayer(const std::string& name) const
{
    for (Node* child : getChildren())
        if (auto* l = dynamic_cast<TMXImageLayer*>(child); l && l->getLayerName() == name) return l;
    return nullptr;
}

// The pointer is borrowed: retain the group if it must outlive the map.
TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& name) const
{
    for (TMXObjectGroup* g : groups_)
        if (g->getGroupName() == name) return g;
    return nullptr;
}

} // namespace qe
