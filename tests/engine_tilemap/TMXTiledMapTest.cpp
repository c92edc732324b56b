/*
 * Tests how tile maps are read and turned into quads, from map text or files through layer nodes
 * to what the renderer receives. Two tests load maps from a shared fixture folder, draw them on a
 * software stage and check pixels; they skip when that folder is absent. The others build small
 * maps in memory and draw through a recording renderer, which keeps a frame's quads for comparison
 * with worked-out positions and texture coordinates. Those maps find their pictures by name in the
 * texture cache, so a picture has to be added before its layer is created. The director is shared,
 * and each drawing test detaches its renderer and resets it at the end.
 */
#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/platform/Platform.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/render/TextureCache.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "support/GameEnvironment.h"
#include "support/SoftwareStage.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

using namespace qe;

namespace {

// Returns an empty path when the variable is unset, which the caller takes as its cue to skip.
// Otherwise the name is joined on without checking that the file exists.
std::string fixture(const char* name)
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    return d ? std::string(d) + "/tiled/" + name : std::string();
}

} // namespace

TEST(TMXTiledMap, LayersAreChildrenAndGroupsAreData)
{
    if (fixture("x").empty() || !std::ifstream(fixture("tiled_base64_external.tmx")))
        GTEST_SKIP() << missingSharedFixture("tiled/tiled_base64_external.tmx");
    std::string error;
    GameEnvironment env;
    ASSERT_TRUE(env.open("tmx_layers", GameEnvironment::Resources::Kept, error)) << error;
    Director* director = env.director();
    auto backend = OpenSoftwareStage(96, 64, error);
    ASSERT_TRUE(backend) << error;
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.f / 60.f);

    TMXTiledMap* map = TMXTiledMap::create(fixture("tiled_base64_external.tmx"), error);
    ASSERT_NE(map, nullptr) << error;
    EXPECT_EQ(map->getMapSize(), Size(100, 100));
    EXPECT_EQ(map->getTileSize(), Size(32, 32));
    ASSERT_EQ(map->getChildrenCount(), 1u);
    TMXLayer* layer = map->getLayer("Tile Layer 1");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer, map->getChildren()[0]);
    EXPECT_EQ(layer->getTileGIDAt(0, 0), 35u);
    ASSERT_NE(layer->getTexture(), nullptr) << "the tileset image beside the .tsx";
    // The cast relies on the checks above: the map has exactly one child, and it is the tile
    // layer. Object groups never appear among the children.
    for (Node* child : map->getChildren()) static_cast<TMXLayer*>(child)->setAliasTexParameters();
    EXPECT_EQ(layer->getTexture()->getFilter(), Texture2D::Filter::Nearest);
    TMXObjectGroup* group = map->getObjectGroup("Object group");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getObjects().size(), 4u);
    EXPECT_EQ(map->getObjectGroup("Born"), nullptr);
    EXPECT_EQ(group->getObject("nobody").size(), 0u);

    // Drawing is cheap and optional; the top-left tiles show when the map's top is in view.
    map->setPosition(0, 64 - 3200);
    // The map is 100 tiles of 32, so 3200 high, and y points up. Placing it at y = 64 - 3200 =
    // -3136 puts its top edge on the top edge of the 64 high stage.
    scene->addChild(map);
    director->mainLoop(1.f / 60.f);
    Image img;
    ASSERT_TRUE(director->getRenderer()->readPixels(img));
    int opaque = 0;
    // Looks at the top row of tiles only, 32 x 96 = 3072 pixels, and counts those that are not
    // pure black. More than half, 1536, must have colour, so some dark or empty pixels are
    // tolerated.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) opaque += img.pixel(x, y).r + img.pixel(x, y).g + img.pixel(x, y).b > 0;
    EXPECT_GT(opaque, 32 * 96 / 2);
    // Done while the backend and the environment are still alive. Both are locals, and the
    // backend, declared later, is destroyed first, so the director must not hold on to a renderer
    // past this point.
    director->setRenderer(nullptr);
    director->reset();
}

TEST(TMXTiledMap, AMapThatDoesNotParseIsRefused)
{
    // The refusal is tried with a missing file: the result is null, and the error starts with the
    // path exactly as it was passed in.
    std::string error;
    EXPECT_EQ(TMXTiledMap::create("/nonexistent/section.tmx", error), nullptr);
    EXPECT_EQ(error, "/nonexistent/section.tmx: map file not found");
}

namespace {

// Keeps the quads a frame submits, in output pixels, without drawing them.
class QuadRecorder : public Renderer {
public:
    const char* getName() const override { return "quads"; }
    // Starts the record afresh, so that what a test reads after mainLoop belongs to the latest
    // frame alone. The draw call count is inherited and is cleared along with the quads.
    void beginFrame(Color4B) override
    {
        quads.clear();
        vertices_.clear();
        drawCalls_ = 0;
    }
    void endFrame() override {}
    // Splits the vertex list into groups of four, one per tile, and stores each group twice:
    // converted to output pixels for coverage checks, and raw for exact positions and texture
    // coordinates. Two triangles per quad means six indices for four vertices, so 80 vertices must
    // come with 120 indices.
    void drawTriangles(Texture2D*, const Vertex* vertices, size_t vertexCount, const int*, size_t indexCount,
                       BlendFunc) override
    {
        ++drawCalls_;
        EXPECT_EQ(indexCount, vertexCount / 4 * 6) << "tiles are quads";
        // Adding 3 on the left, rather than subtracting it from the unsigned count, keeps the loop
        // from wrapping round when there are no vertices.
        for (size_t q = 0; q + 3 < vertexCount; q += 4) {
            std::array<Vec2, 4> quad;
            std::array<Vertex, 4> raw;
            for (size_t k = 0; k < 4; ++k) {
                quad[k] = toPixels(vertices[q + k].position);
                raw[k] = vertices[q + k];
            }
            quads.push_back(quad);
            vertices_.push_back(raw);
        }
    }
    // Nothing is rasterised, so both requests report failure, and the drawing callback is not run.
    bool renderToTexture(Texture2D*, Color4B, const std::function<void()>&) override { return false; }
    bool readPixels(Image&) override { return false; }

    // Whether pixel centre p lies in some submitted quad (convex, either winding).
    bool covers(Vec2 p) const
    {
        for (const auto& q : quads) {
            int sign = 0;
            bool inside = true;
            // The cross product's sign tells on which side of edge a-b the point lies; inside a
            // convex quad it is the same for every edge. For corners (0,0), (16,0), (16,16),
            // (0,16), the point (20,8) gives 128 on the first edge and -64 on the second, so it is
            // outside.
            for (size_t k = 0; k < 4 && inside; ++k) {
                const Vec2 a = q[k], b = q[(k + 1) % 4];
                const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
                // A zero means the point is on the edge's line and decides nothing. Skipping it
                // lets a point on the seam between two tiles count as covered.
                if (s && sign && s != sign) inside = false;
                if (s) sign = s;
            }
            if (inside) return true;
        }
        return false;
    }

    // Corners in output pixels, y down, in the order submitted. Entry i here and entry i of
    // vertices_ are the same quad.
    std::vector<std::array<Vec2, 4>> quads;
    // The same quads as submitted: world positions and texture coordinates, corners
    // bottom-left, bottom-right, top-right, top-left.
    std::vector<std::array<Vertex, 4>> vertices_;

protected:
    // Clipping is ignored, so the record holds what a layer submitted even where a clip would have
    // hidden it.
    void applyClip(bool, int, int, int, int) override {}
};

// A node holding the one tile layer of a width x height map of 16 x 16 cells with
// tile 1 of a tileset of 16 x tileHigh pictures, read from memory.
Node* bigMap(int width, int height, int tileHigh, const std::string& rows)
{
    // 64 pixels across make four 16 wide tiles, matching the columns and tilecount written into
    // the tileset below.
    Image picture;
    picture.allocate(64, tileHigh, {255, 255, 255, 255});
    // The name must equal the map's folder plus the tileset's image source: "mem/level.tmx" with
    // "ground.png" gives "mem/ground.png". That is how the layer finds this picture without a file
    // on disk.
    TextureCache::getInstance().addImage(picture, "mem/ground.png");
    std::string xml = "<?xml version=\"1.0\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) +
                      "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n"
                      "<tileset firstgid=\"1\" name=\"g\" tilewidth=\"16\" tileheight=\"" +
                      std::to_string(tileHigh) +
                      "\" tilecount=\"4\" columns=\"4\"><image source=\"ground.png\" "
                      "width=\"64\" height=\"" +
                      std::to_string(tileHigh) + "\"/></tileset>\n<layer name=\"ground\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"><data encoding=\"csv\">" +
                      rows + "</data></layer>\n</map>\n";
    TMXMapInfo info;
    std::string error;
    // EXPECT is used because gtest's ASSERT macros return without a value and so need a function
    // that returns void.
    EXPECT_TRUE(info.parseXml(xml.data(), xml.size(), "mem/level.tmx", error)) << error;
    Node* map = Node::create();
    TMXLayer* layer = TMXLayer::create(info, info.getLayers().at(0));
    EXPECT_NE(layer->getTexture(), nullptr);
    map->addChild(layer);
    return map;
}

// Writes the layer's ids as CSV, 1 for a tile and 0 for an empty cell. The format lists the top
// row first, while onlyRowFromBottom counts upwards: with height 40, row 2 is the line at y = 37.
// The default of -1 fills every cell.
std::string filledRows(int width, int height, int onlyRowFromBottom = -1)
{
    std::string s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool on = onlyRowFromBottom < 0 || height - 1 - y == onlyRowFromBottom;
            s += (s.empty() ? "" : ",") + std::string(on ? "1" : "0");
        }
    return s;
}

// Puts the recorder in place of a real renderer for each test. The director is handed a plain
// pointer to a member of the fixture, so TearDown has to take it away before the fixture is
// destroyed.
class TiledLayerCulling : public ::testing::Test {
protected:
    // Six by four cells of 16 x 16.
    static constexpr int kW = 96, kH = 64;
    void SetUp() override
    {
        director = Director::getInstance();
        // The director is a singleton, so whatever an earlier test left in it goes before the view
        // is set.
        director->reset();
        director->setView(View::createWithRect("t", Rect(0, 0, kW, kH)));
        // Same size as the view, so one design unit is one output pixel and the expected numbers
        // need no scaling.
        director->setDesignResolutionSize(kW, kH, ResolutionPolicy::NoBorder);
        director->setRenderer(&recorder);
        scene = Scene::create();
        director->runWithScene(scene);
    }
    void TearDown() override
    {
        director->setRenderer(nullptr);
        director->reset();
        // Tests reuse the name "mem/ground.png" for pictures of different heights, so none may
        // remain in the cache for the next test.
        TextureCache::getInstance().removeAllTextures();
    }
    Director* director = nullptr;
    Scene* scene = nullptr;
    QuadRecorder recorder;
};

} // namespace

// 200 x 150 tiles (30000) under a 96 x 64 screen: only about what shows is submitted,
// and every pixel of the screen is still covered by a submitted tile.
TEST_F(TiledLayerCulling, ALayerLargerThanTheScreenSubmitsOnlyTheTilesInView)
{
    // The limits are ceilings with room to spare, not exact counts. The screen shows 6 x 4 = 24
    // whole tiles, or up to 7 x 5 = 35 when scrolled off the grid; at half scale it is 12 x 8 = 96
    // when aligned. All are far below the 30000 in the map.
    struct Case {
        const char* name;
        Vec2 position;
        float scale, rotation;
        size_t atMost;
    } cases[] = {
        {"at the origin", {0, 0}, 1.f, 0.f, 80},      {"scrolled into the middle", {-1000.5f, -700.25f}, 1.f, 0.f, 100},
        {"zoomed out", {-300, -200}, 0.5f, 0.f, 200}, {"turned", {-1200, -900}, 1.f, 30.f, 200},
        {"mirrored", {1500, 1800}, -1.f, 0.f, 100},
    };
    Node* map = bigMap(200, 150, 16, filledRows(200, 150));
    scene->addChild(map);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map->setPosition(c.position);
        map->setScale(c.scale);
        map->setRotation(c.rotation);
        director->mainLoop(1.f / 60.f);
        // However many tiles show, the layer must send them as a single batch.
        EXPECT_EQ(recorder.getDrawCallCount(), 1u);
        EXPECT_GT(recorder.quads.size(), 0u);
        EXPECT_LE(recorder.quads.size(), c.atMost);
        // Samples pixel centres three apart in both directions, 32 x 22 points. Even at half scale
        // a tile is 8 pixels wide, so a missing one cannot slip between the samples.
        for (int y = 0; y < kH; y += 3)
            for (int x = 0; x < kW; x += 3)
                ASSERT_TRUE(recorder.covers({x + 0.5f, y + 0.5f})) << "pixel " << x << "," << y << " left bare";
    }
    // Off the screen entirely: nothing is submitted at all.
    map->setScale(1.f);
    // The last case left the scale at -1. Unless that is undone, the map would extend leftwards
    // from its position and across the screen, instead of starting one pixel beyond the right
    // edge.
    map->setRotation(0.f);
    map->setPosition(kW + 1.f, 0.f);
    director->mainLoop(1.f / 60.f);
    EXPECT_EQ(recorder.getDrawCallCount(), 0u);
}

// Tiles taller than the grid stand on their cell: a cell below the screen's edge whose
// picture reaches into view is still drawn.
TEST_F(TiledLayerCulling, ATallTileWhoseCellIsOutOfViewButPictureIsInIsDrawn)
{
    Node* map = bigMap(50, 40, 64, filledRows(50, 40, 2)); // row 2 from the bottom: y 32..48 in the map
    map->setPosition(0, -72);                              // the cells at y -40..-24, the pictures up to +24
    scene->addChild(map);
    director->mainLoop(1.f / 60.f);
    // A lower bound of 96 / 16 = 6, as tiles just beyond the sides may be submitted too.
    EXPECT_GE(recorder.quads.size(), size_t(kW / 16)) << "a tile for every screen column";
    EXPECT_TRUE(recorder.covers({10.5f, kH - 10.5f})); // 10 px above the bottom edge
}

// Each flip as the editor shows it: which corner of the tile's picture lands on which
// corner of the cell. One 16 x 16 tile filling its texture: u right, v down.
TEST_F(TiledLayerCulling, FlippedTilesShowThePictureAsTheEditorDoes)
{
    Image picture;
    picture.allocate(16, 16, {255, 255, 255, 255});
    TextureCache::getInstance().addImage(picture, "mem/one.png");
    // In the TMX format the top bits of a tile id hold its flips: 2147483648 for horizontal,
    // 1073741824 for vertical and 536870912 for diagonal. Each id here is tile 1 plus such flags,
    // for example 2684354561 = 2147483648 + 536870912 + 1 for H+D. The order matches the cases
    // below.
    const std::string xml =
        "<map orientation=\"orthogonal\" width=\"6\" height=\"1\" tilewidth=\"16\" tileheight=\"16\">"
        "<tileset firstgid=\"1\" name=\"o\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"1\" columns=\"1\">"
        "<image source=\"one.png\" width=\"16\" height=\"16\"/></tileset>"
        "<layer name=\"f\" width=\"6\" height=\"1\"><data encoding=\"csv\">"
        "1,2147483649,1073741825,536870913,2684354561,1610612737</data></layer></map>";
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(info.parseXml(xml.data(), xml.size(), "mem/flip.tmx", error)) << error;
    TMXLayer* layer = TMXLayer::create(info, info.getLayers().at(0));
    ASSERT_NE(layer->getTexture(), nullptr);
    scene->addChild(layer);
    director->mainLoop(1.f / 60.f);
    ASSERT_EQ(recorder.vertices_.size(), 6u) << "flagged ids still find their tile";
    // Picture corners by name, as (u, v).
    const Vec2 BL{0, 1}, BR{1, 1}, TR{1, 0}, TL{0, 0};
    // Combined flips apply the diagonal first. D swaps the bottom-left and top-right corners,
    // giving TR, BR, BL, TL; H then swaps left with right, giving BR, TR, TL, BL, the H+D row.
    // Swapping top with bottom after D gives the V+D row in the same way.
    struct Case {
        const char* flip;
        Vec2 shown[4]; // at the cell's bottom-left, bottom-right, top-right, top-left
    } cases[] = {
        {"none", {BL, BR, TR, TL}},
        {"H", {BR, BL, TL, TR}},
        {"V", {TL, TR, BR, BL}},
        {"D (the picture's top-left stays)", {TR, BR, BL, TL}},
        {"H+D (a quarter turn clockwise)", {BR, TR, TL, BL}},
        {"V+D (a quarter turn counter-clockwise)", {TL, BL, BR, TR}},
    };
    for (size_t i = 0; i < 6; ++i) {
        const auto& quad = recorder.vertices_[i];
        // Makes sure quad i really is cell i before its corners are compared, since the table is
        // matched by index.
        EXPECT_FLOAT_EQ(quad[0].position.x, 16.f * float(i)) << cases[i].flip;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(quad[k].texCoord.x, cases[i].shown[k].x) << cases[i].flip << " corner " << k;
            EXPECT_FLOAT_EQ(quad[k].texCoord.y, cases[i].shown[k].y) << cases[i].flip << " corner " << k;
        }
    }
}

// An image layer draws its picture at its offset, and a repeated axis tiles it across
// the map; a tileset's tile offset moves every tile of a layer.
TEST_F(TiledLayerCulling, ImageLayersAndTileOffsetsPlaceTheirQuads)
{
    Image picture;
    picture.allocate(32, 16, {255, 0, 0, 255});
    TextureCache::getInstance().addImage(picture, "mem/sky.png");
    // 4 x 3 cells of 16 x 8: 64 x 24 pixels.
    const std::string xml =
        "<map orientation=\"orthogonal\" width=\"4\" height=\"3\" tilewidth=\"16\" tileheight=\"8\">"
        "<tileset firstgid=\"1\" name=\"s\" tilewidth=\"32\" tileheight=\"16\" tilecount=\"1\" columns=\"1\">"
        "<tileoffset x=\"3\" y=\"2\"/><image source=\"sky.png\" width=\"32\" height=\"16\"/></tileset>"
        "<group name=\"g\" offsetx=\"4\" offsety=\"1\"><imagelayer name=\"once\" offsetx=\"4\" offsety=\"3\">"
        "<image source=\"sky.png\" width=\"32\" height=\"16\"/></imagelayer></group>"
        "<imagelayer name=\"band\" offsetx=\"8\" offsety=\"4\" repeatx=\"1\"><image source=\"sky.png\" width=\"32\" "
        "height=\"16\"/></imagelayer>"
        "<layer name=\"t\" width=\"4\" height=\"3\"><data "
        "encoding=\"csv\">0,0,0,0,0,0,0,0,1,0,0,0</data></layer></map>";
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(info.parseXml(xml.data(), xml.size(), "mem/sky.tmx", error)) << error;
    // A grouped image layer is listed together with the top-level one, in document order, so index
    // 0 is "once" and index 1 is "band".
    ASSERT_EQ(info.getImageLayers().size(), 2u);
    struct Case {
        size_t layer;
        std::vector<float> lefts;
        float bottom;
    } cases[] = {
        {0, {8.f}, 24.f - 4.f - 16.f},              // offsets 4 + 4 and 1 + 3: top at 4, y down
        {1, {-24.f, 8.f, 40.f}, 24.f - 4.f - 16.f}, // x 8 - 32 .. 40, covering 0..64
    };
    for (const Case& c : cases) {
        TMXImageLayer* layer = TMXImageLayer::create(info, info.getImageLayers()[c.layer]);
        ASSERT_NE(layer->getTexture(), nullptr);
        // Leaves the new layer alone in the scene, so every quad recorded in the frame is its own.
        scene->removeAllChildren();
        scene->addChild(layer);
        director->mainLoop(1.f / 60.f);
        ASSERT_EQ(recorder.vertices_.size(), c.lefts.size()) << c.layer;
        // Corners 0 and 2 are bottom-left and top-right, which together fix the whole 32 x 16
        // rectangle. The copies of a repeated picture are expected from left to right.
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            EXPECT_FLOAT_EQ(recorder.vertices_[i][0].position.x, c.lefts[i]);
            EXPECT_FLOAT_EQ(recorder.vertices_[i][0].position.y, c.bottom);
            EXPECT_FLOAT_EQ(recorder.vertices_[i][2].position.x, c.lefts[i] + 32.f);
            EXPECT_FLOAT_EQ(recorder.vertices_[i][2].position.y, c.bottom + 16.f);
        }
    }
    // The tile in the bottom row's first cell, moved right 3 and down 2.
    TMXLayer* tiles = TMXLayer::create(info, info.getLayers().at(0));
    scene->removeAllChildren();
    scene->addChild(tiles);
    director->mainLoop(1.f / 60.f);
    // The only non-zero id is at index 8 = 2 x 4 + 0, the bottom row's first column, whose corner
    // is at (0, 0). A tile offset counts y downwards while positions count it upwards, so 2
    // becomes -2.
    ASSERT_EQ(recorder.vertices_.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.vertices_[0][0].position.x, 3.f);
    EXPECT_FLOAT_EQ(recorder.vertices_[0][0].position.y, -2.f);
}

// The real map with every flip Tiled writes, drawn: each cell shows its tile's picture
// turned the way the editor shows it, pixel for pixel.
TEST(TMXTiledMap, ARealMapsFlippedTilesDrawAsTheEditorShowsThem)
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    const std::string dir = d ? std::string(d) + "/real/tiled/dottiled/map-with-flippingflags/" : std::string();
    // The test for an empty folder matters: without it the bare file name would be looked up in
    // the working directory.
    if (dir.empty() || !std::ifstream(dir + "map-with-flippingflags.tmx"))
        GTEST_SKIP() << missingSharedFixture("real/tiled/dottiled/map-with-flippingflags/map-with-flippingflags.tmx");
    std::string error;
    GameEnvironment env;
    ASSERT_TRUE(env.open("tmx_flips", GameEnvironment::Resources::Kept, error)) << error;
    Director* director = env.director();
    // Five cells of 32 each way, so the map fills the stage and cell (cx, cy) starts at pixel (cx
    // * 32, cy * 32) of the image read back.
    auto backend = OpenSoftwareStage(160, 160, error);
    ASSERT_TRUE(backend) << error;
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    TMXTiledMap* map = TMXTiledMap::create(dir + "map-with-flippingflags.tmx", error);
    ASSERT_NE(map, nullptr) << error;
    TMXLayer* layer = map->getLayer("Tile Layer 1");
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->getTexture(), nullptr);
    // Nearest filtering keeps drawn colours equal to single texels, not blends of neighbours, so
    // they can be compared with the tileset picture.
    layer->setAliasTexParameters();
    scene->addChild(map);
    director->mainLoop(1.f / 60.f);
    Image shown;
    ASSERT_TRUE(director->getRenderer()->readPixels(shown));
    // The tileset is decoded a second time, apart from the layer's texture, to have pixels to
    // compare the drawing against.
    std::ifstream in(dir + "tileset.png", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image sheet;
    ASSERT_TRUE(platform()->decodeImage(bytes, sheet, error)) << error;
    const TMXTilesetInfo* ts = layer->getTileSet();
    int cellsChecked = 0;
    for (int cy = 0; cy < 5; ++cy)
        for (int cx = 0; cx < 5; ++cx) {
            // The layer hands out the id and its flip flags separately; joined, they drive both
            // the tile lookup and the flip tests below.
            const uint32_t raw = layer->getTileGIDAt(cx, cy) | layer->getTileFlagsAt(cx, cy);
            EXPECT_EQ(tileFlags(layer->getTileGIDAt(cx, cy)), 0u);
            if (!tileGid(raw)) continue;
            const Rect r = ts->rectForGid(raw);
            int mismatches = 0;
            // Seven samples a side, 1, 6, 11 and so on to 31, make 49 per cell and reach close to
            // the tile's edges.
            for (int dy = 1; dy < 32; dy += 5)
                for (int dx = 1; dx < 32; dx += 5) {
                    // Undo the flips last to first: vertical, horizontal, then the transpose.
                    int x = dx, y = dy;
                    // Works back from a screen pixel to the texel it should show. With H+D, pixel
                    // (1, 6) becomes (30, 6) and, after the swap, texel (6, 30). Swapping first
                    // would give (25, 1) instead, so the order matters.
                    if (raw & kTileFlippedVertically) y = 31 - y;
                    if (raw & kTileFlippedHorizontally) x = 31 - x;
                    if (raw & kTileFlippedDiagonally) std::swap(x, y);
                    // A neighbour's colour will do: the rasteriser may round a texel centre
                    // either way. A wrong turn lands far from it.
                    const Color4B got = shown.pixel(cx * 32 + dx, cy * 32 + dy);
                    bool near = false;
                    for (int ny = -1; ny <= 1 && !near; ++ny)
                        for (int nx = -1; nx <= 1 && !near; ++nx) {
                            // Clamping to 0..31 keeps the search inside this tile's part of the
                            // sheet, so a neighbouring tile's colour can never count as a match.
                            const Color4B want = sheet.pixel(int(r.origin.x) + std::clamp(x + nx, 0, 31),
                                                             int(r.origin.y) + std::clamp(y + ny, 0, 31));
                            near = std::abs(want.r - got.r) <= 8 && std::abs(want.g - got.g) <= 8 &&
                                   std::abs(want.b - got.b) <= 8;
                        }
                    mismatches += !near;
                }
            // The shift leaves the top four bits, printed in hex: 8 for horizontal, 4 for
            // vertical, 2 for diagonal, so H+D reads as a.
            EXPECT_EQ(mismatches, 0) << "cell " << cx << "," << cy << " flags " << std::hex << (raw >> 28);
            ++cellsChecked;
        }
    // Of the 25 cells 15 hold a tile. Without this count the test would also pass if every cell
    // came back empty.
    EXPECT_EQ(cellsChecked, 15);
    director->setRenderer(nullptr);
    director->reset();
}
