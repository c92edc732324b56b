// Reading one level section's tile map: a 400 x 40 tile layer (zlib) and the object
// groups a section holds, as the level does when it enters the scene. Drawing a large
// map (400 x 300 tiles, every cell filled) that scrolls under a 1136 x 640 screen.
#include <benchmark/benchmark.h>

#include "support/GameEnvironment.h"
#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Scene.h"
#include "engine/render/TextureCache.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "engine/tilemap/TMXTiledMap.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Times two tile-map jobs: parsing a generated section map held in memory, and drawing software
// frames of a scrolling 400 x 300 layer. For the first, sectionMap packs gids with zlib, passes
// them through base64 into TMX text once, and each iteration parses that text into a fresh
// TMXMapInfo. For the second, largeMap writes its cells as CSV, which is parsed once before
// timing; each iteration then only moves the layer and runs one director frame. The picture goes
// into the texture cache before the layer that draws it is made.
std::string base64(const std::vector<unsigned char>& in)
{
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Testing i + 2 avoids size() - 2, which would wrap round for inputs under two bytes. Three
    // bytes make 24 bits, cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46, which is
    // "TWFu".
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One or two bytes may be left; an empty input or a multiple of three adds nothing here. A
    // lone 4D gives indexes 19 and 16, "TQ==".
    if (i + 1 == in.size()) {
        unsigned v = in[i] << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        unsigned v = in[i] << 16 | in[i + 1] << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

std::string sectionMap()
{
    const int w = 400, h = 40;
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Gid 0 is an empty cell, so only rows 35 to 39 hold ground, with gids 1 to 7 in turn:
            // column 9 gets 1 + 9 % 7 = 3.
            unsigned gid = y > 34 ? 1 + (x % 7) : 0;
            // TMX wants each gid as four bytes, lowest first, so the layer is 400 * 40 * 4 = 64000
            // bytes before packing.
            for (int k = 0; k < 4; ++k) raw.push_back((gid >> (8 * k)) & 0xFF);
        }
    // size goes into compress as the room available and comes back as the packed length, so the
    // resize must follow the call.
    uLongf size = compressBound(raw.size());
    std::vector<unsigned char> packed(size);
    compress(packed.data(), &size, raw.data(), raw.size());
    packed.resize(size);
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
        "width=\"400\" height=\"40\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n"
        " <tileset firstgid=\"1\" name=\"ground\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"8\" columns=\"8\">"
        "<image source=\"ground.png\" width=\"256\" height=\"32\"/></tileset>\n"
        " <layer id=\"1\" name=\"ground\" width=\"400\" height=\"40\"><data encoding=\"base64\" compression=\"zlib\">" +
        base64(packed) + "</data></layer>\n";
    const char* groups[] = {"Born",    "Box",         "DeathZone", "PortalBox", "QRMonsterandLock",
                            "Monster", "PickupPoint", "layerspeed"};
    // Ids run on across the groups: 25 rectangles and one polyline in each of 8 groups use 1 to
    // 208 without a repeat.
    int id = 1;
    for (const char* g : groups) {
        s += std::string(" <objectgroup name=\"") + g + "\">\n";
        for (int i = 0; i < 25; ++i, ++id)
            s += "  <object id=\"" + std::to_string(id) + "\" name=\"" + std::to_string(3000 + i) + "\" type=\"" +
                 std::to_string(i % 3) + "/1\" x=\"" + std::to_string(i * 500) + "\" y=\"" + std::to_string(600 + i) +
                 "\" width=\"64\" height=\"32.5\"/>\n";
        s += "  <object id=\"" + std::to_string(id++) +
             "\" name=\"ground\" type=\"1/1/5\" x=\"0\" y=\"1200\"><polyline points=\"0,0 400,0 800,-40 1600,-40 "
             "12800,0\"/></object>\n";
        s += " </objectgroup>\n";
    }
    return s + "</map>\n";
}

void BM_LoadMapSection(benchmark::State& state)
{
    const std::string text = sectionMap();
    for (auto _ : state) {
        qe::TMXMapInfo info;
        std::string error;
        if (!info.parseXml(text.data(), text.size(), "section.tmx", error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(info.getObjectGroups().size());
    }
    // Counts the XML text as parsed, not the 64000 bytes the layer unpacks to.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

std::string largeMap(int w, int h)
{
    std::string csv;
    // Gids stay at one digit, so a digit and a comma per cell is enough: 400 x 300 needs 239999 of
    // 240000 characters.
    csv.reserve(size_t(w) * size_t(h) * 2);
    for (int i = 0; i < w * h; ++i) {
        if (i) csv += ',';
        csv += std::to_string(1 + i % 7);
    }
    // Starts from a std::string: GCC 12 warns (-Wrestrict) about a literal + a temporary.
    return std::string("<?xml version=\"1.0\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" width=\"")
               .append(std::to_string(w)) +
           "\" height=\"" + std::to_string(h) +
           "\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n"
           " <tileset firstgid=\"1\" name=\"ground\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"8\" "
           "columns=\"8\">"
           "<image source=\"ground.png\" width=\"256\" height=\"32\"/></tileset>\n"
           " <layer id=\"1\" name=\"ground\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"><data encoding=\"csv\">" + csv +
           "</data></layer>\n</map>\n";
}

void BM_DrawLargeMapSoftware(benchmark::State& state)
{
    constexpr int kW = 1136, kH = 640;
    std::string error;
    GameEnvironment env;
    if (!env.open("bench_map", GameEnvironment::Resources::Built, error,
                  GameEnvironment::builtResources(QUOREL_DEFAULT_RESOURCES))) {
        state.SkipWithError(error.c_str());
        return;
    }
    qe::Director* director = env.director();
    qe::BackendConfig c;
    c.render = qe::RenderMode::Software;
    c.width = kW;
    c.height = kH;
    auto backend = qe::Backend::create(c, error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return;
    }
    director->setView(qe::View::createWithRect("bench", qe::Rect(0, 0, kW, kH)));
    director->setDesignResolutionSize(kW, kH, qe::ResolutionPolicy::NoBorder);
    qe::Image tiles;
    tiles.allocate(256, 32, {90, 140, 60, 255});
    qe::TextureCache::getInstance().addImage(tiles, "bench/ground.png");
    const std::string text = largeMap(400, 300);
    qe::TMXMapInfo info; // outlives the layer made from it
    if (!info.parseXml(text.data(), text.size(), "bench/large.tmx", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qe::Scene* scene = qe::Scene::create();
    qe::TMXLayer* layer = qe::TMXLayer::create(info, info.getLayers().at(0));
    scene->addChild(layer);
    director->runWithScene(scene);
    // One frame runs untimed, so what the scene does only on its first frame stays out of the
    // figures.
    director->mainLoop(1.f / 60.f);
    float x = 0;
    for (auto _ : state) {
        // A camera running along the map, half-way up.
        x = x > 12000.f ? 0.f : x + 7.5f;
        // x climbs by 7.5 to 12007.5, then starts again at 0. The map is 300 * 32 = 9600 high, so
        // -4500 shows the band from 4500 to 5140.
        layer->setPosition(-x, -4500.f);
        director->mainLoop(1.f / 60.f);
    }
    // backend and info are locals that end with this function, so the director lets go of the
    // renderer and the scene while both still exist.
    director->setRenderer(nullptr);
    director->reset();
    qe::TextureCache::getInstance().removeAllTextures();
}

} // namespace

BENCHMARK(BM_LoadMapSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLargeMapSoftware)->Unit(benchmark::kMillisecond);
