// Maps, tilesets and templates as Tiled 1.7 to 1.11 write them, read from the shared
// fixtures (files copied unchanged from public projects). Every file there is read or
// refused with a message naming it and the feature.
#include "engine/tilemap/TMXMapInfo.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

using qe::TMXMapInfo;
using qe::Value;

namespace {

// An unset variable and a folder that does not exist both give an empty string, so callers have
// one thing to test. The slash at the end matters: file names are appended to the result, and the
// last test cuts it off by length to get relative paths.
std::string realDir()
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    std::string dir = d ? std::string(d) + "/real/tiled/" : std::string();
    return !dir.empty() && std::filesystem::is_directory(dir) ? dir : std::string();
}

// Declares dir in the scope of the test that uses it, so it can stand only once there and has to
// come before any use of dir. It must be in the test body itself, because GTEST_SKIP leaves only
// the function it is written in.
#define REQUIRE_REAL()                                                                                                 \
    const std::string dir = realDir();                                                                                 \
    if (dir.empty()) GTEST_SKIP() << missingSharedFixture("real/tiled/")

// Opened as binary so that line endings reach the parser as they are in the file. A file that
// cannot be opened gives an empty string and no error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first object of that name, or a null value if there is none. Either way the result is a
// reference: a found object lives as long as the group it came from, and none is static so that
// the fallback outlives the call.
const Value& objectNamed(const qe::TMXObjectGroupInfo& g, const std::string& name)
{
    static const Value none;
    for (const Value& o : g.objects)
        if (o["name"].asString() == name) return o;
    return none;
}

// One map and what is expected of it. Rows are filled in by position, so a new field belongs at
// the end, and the defaults let a refused map be written with just its file and reason.
struct MapRow {
    // Relative to realDir and written with forward slashes. The last test compares it letter for
    // letter with the paths it finds in the folder.
    const char* file;
    const char* refusal; // nullptr: the map reads
    qe::Size mapSize{};
    size_t tileLayers = 0, imageLayers = 0;
    // Objects counted by group name, where groups of the same name are added together. The whole
    // table is compared, so a row that leaves it empty says the map has no object groups at all.
    std::map<std::string, size_t> objectsPerGroup{};
    // Further checks on a map that has been read; left empty where the counts are enough.
    std::function<void(const TMXMapInfo&)> more{};
};

// clang-format off
const std::vector<MapRow>& mapRows()
{
    // Built on the first call and shared by the two tests that walk it. The order within a row is
    // file, refusal, map size, tile layers, image layers, objects per group, further checks. A
    // second field that is not nullptr means the map has to be refused with that text in the
    // message.
    static const std::vector<MapRow> rows = {
        {"dottiled/map-with-many-layers/map-with-many-layers.tmx", nullptr, {5, 5}, 3, 1, {{"Objects", 6}},
         [](const TMXMapInfo& m) {
             const auto* g = m.getObjectGroup("Objects");
             // group is the path of the enclosing group layers joined by slashes, without the
             // layer's own name: Tile 2 sits in Sub, which sits in Root.
             EXPECT_EQ(g->group, "Root");
             EXPECT_EQ(m.getLayer("Tile 2")->group, "Root/Sub");
             EXPECT_EQ(m.getLayer("Tile 2")->gidAt(1, 0), 15u);
             const Value& poly = objectNamed(*g, "Poly"); // named by its template
             EXPECT_EQ(poly["templateprop"], Value("helo there"));
             EXPECT_EQ(poly["points"].asValueVector().size(), 3u);
             EXPECT_TRUE(objectNamed(*g, "P1")["point"].asBool());
             EXPECT_TRUE(objectNamed(*g, "Circle1")["ellipse"].asBool());
             const Value& text = objectNamed(*g, "Text1");
             // A text object is told by its text key, and its font settings are flat keys beside
             // it that start with text.
             EXPECT_EQ(text["text"], Value("Hello World!"));
             EXPECT_EQ(text["textPixelSize"], Value(18));
             EXPECT_TRUE(text["textWrap"].asBool() && text["textBold"].asBool() && text["textStrikeout"].asBool());
             EXPECT_FALSE(text["textKerning"].asBool());
             const Value& tile = objectNamed(*g, "TileObj");
             EXPECT_EQ(tile["gid"], Value(7));
             EXPECT_EQ(tile["height"], Value(146));
             EXPECT_TRUE(m.getImageLayers()[0].repeatX);
             EXPECT_EQ(m.getImageLayers()[0].group, "Root");
         }},
        {"dottiled/map-override-object-bug/map-override-object-bug.tmx", nullptr, {5, 5}, 3, 1, {{"Objects", 6}},
         [](const TMXMapInfo& m) {
             const auto& objs = m.getObjectGroup("Objects")->objects;
             EXPECT_EQ(objs.back()["type"], Value("randomclass"));
             EXPECT_EQ(objs.back()["id"], Value(7));
         }},
        {"dottiled/map-with-flippingflags/map-with-flippingflags.tmx", nullptr, {5, 5}, 1, 0, {{"Object Layer 1", 2}},
         [](const TMXMapInfo& m) {
             const auto* l = m.getLayer("Tile Layer 1");
             using namespace qe;
             // The expected gid without its flip bits, and the bits on their own. The first cell
             // has none, so that a plain tile is checked along with the flipped ones.
             struct Cell {
                 int x, y;
                 uint32_t gid, flags;
             } cells[] = {
                 {0, 0, 1, 0},
                 {1, 0, 1, kTileFlippedHorizontally | kTileFlippedDiagonally},
                 {4, 0, 7, kTileFlippedVertically},
                 {0, 1, 1, kTileFlippedVertically | kTileFlippedDiagonally},
                 {1, 1, 1, kTileFlippedHorizontally | kTileFlippedVertically},
                 {0, 4, 21, kTileFlippedHorizontally},
             };
             for (const Cell& c : cells) {
                 EXPECT_EQ(l->gidAt(c.x, c.y), c.gid) << c.x << "," << c.y;
                 EXPECT_EQ(l->flagsAt(c.x, c.y), c.flags) << c.x << "," << c.y;
                 // tileAt returns the cell with its bits, and the tileset has to be found from
                 // that raw value too.
                 EXPECT_EQ(m.tilesetForGid(l->tileAt(c.x, c.y)), &m.getTilesets()[0]);
             }
             const auto& objs = m.getObjectGroup("Object Layer 1")->objects;
             // On an object the gid is stored already stripped, and the flips become keys of their
             // own.
             EXPECT_EQ(objs[0]["gid"], Value(21));
             EXPECT_TRUE(objs[0]["flippedHorizontally"].asBool());
             // hasKey and not asBool, because a flip that is not set has no key at all.
             EXPECT_FALSE(objs[0].hasKey("flippedVertically"));
             EXPECT_EQ(objs[1]["gid"], Value(21));
             EXPECT_TRUE(objs[1]["flippedVertically"].asBool());
         }},
        {"dottiled/map-with-custom-type-props/map-with-custom-type-props.tmx", nullptr, {5, 5}, 1, 0, {},
         [](const TMXMapInfo& m) {
             const auto& p = m.getProperties();
             // Among the map's own properties a member of a class is reached through one dotted
             // key, since getProperties is a flat table looked up by name.
             EXPECT_EQ(p.at("customclassprop.boolinclass"), Value(true));
             EXPECT_DOUBLE_EQ(p.at("customclassprop.floatinclass").asDouble(), 13.37);
             EXPECT_EQ(p.at("customclassprop.stringinclass"), Value("This is a set string"));
             // Enum properties keep the form they are stored in, a number for some and text for
             // others; several flags held as text stay one string joined by commas.
             EXPECT_EQ(p.at("customenumintflagsprop"), Value(6));
             EXPECT_EQ(p.at("customenumintprop"), Value(3));
             EXPECT_EQ(p.at("customenumstringflagsprop"), Value("CustomEnumStringFlags_1,CustomEnumStringFlags_2"));
             EXPECT_EQ(p.at("customenumstringprop"), Value("CustomEnumString_2"));
         }},
        {"dottiled/map-with-deep-props/map-with-deep-props.tmx", nullptr, {5, 5}, 1, 0, {},
         [](const TMXMapInfo& m) {
             const auto& p = m.getProperties();
             // Nesting adds one more part to the key for each level: outer property, inner
             // property, member.
             EXPECT_EQ(p.at("customouterclasspropset.customclasspropinclass.boolinclass"), Value(true));
             EXPECT_DOUBLE_EQ(p.at("customouterclasspropset.customclasspropinclass.floatinclass").asDouble(), 13.37);
             // A class is also found under its own name, as a Map.
             EXPECT_EQ(p.at("customouterclassprop").getType(), Value::Type::Map);
         }},
        {"dottiled/map-with-infinite-and-empty-chunks/map-with-infinite-and-empty-chunks.tmx", nullptr, {0, 0}, 1, 0, {},
         [](const TMXMapInfo& m) { EXPECT_TRUE(m.wasInfinite()); }},
        {"dottiled/map-duplicate-object-id-bug/map-duplicate-object-id-bug.tmx", nullptr, {16, 16}, 1, 0,
         {{"Object Layer 1", 2}},
         [](const TMXMapInfo& m) {
             EXPECT_EQ(m.getLayer("Tile Layer 1")->gidAt(4, 2), 2u);
             const auto& objs = m.getObjectGroup("Object Layer 1")->objects;
             for (const Value& o : objs) {
                 EXPECT_EQ(o["gid"], Value(4)); // from the template, in the map's own tileset
                 EXPECT_EQ(o["width"], Value(16));
             }
             EXPECT_EQ(objs[0]["x"], Value(80));
             // A tile object's y is its bottom edge, so its height is not taken off: 256 - 144 =
             // 112.
             EXPECT_EQ(objs[0]["y"], Value(16 * 16 - 144));
             // The template brings a reference to a tileset the map already has, and that must not
             // add a second entry.
             EXPECT_EQ(m.getTilesets().size(), 1u);
         }},
        {"dottiled/map-external-tileset-multi/map-external-tileset-multi.tmx", nullptr, {5, 5}, 1, 0, {},
         [](const TMXMapInfo& m) {
             const auto& ts = m.getTilesets()[0];
             // In a collection each tile has a picture of its own, so there is no grid to work out
             // a rectangle from. The one for gid 2 starts at 0,0 and has that tile's own size, 256
             // x 96.
             EXPECT_TRUE(ts.isImageCollection());
             EXPECT_EQ(ts.tileOffset, qe::Vec2(1, 5));
             EXPECT_EQ(ts.tiles.size(), 2u);
             EXPECT_EQ(ts.rectForGid(2), qe::Rect(0, 0, 256, 96));
             EXPECT_EQ(ts.properties.at("tilesetint"), Value(9));
             EXPECT_EQ(ts.properties.at("tilesetcolor"), Value("#ffff0000"));
             EXPECT_EQ(ts.properties.at("tilesetfile"), Value(""));
             EXPECT_EQ(ts.properties.at("tilesetobject"), Value(0));
             EXPECT_EQ(m.getLayer("Tile Layer 1")->gidAt(1, 4), 2u);
         }},
        {"dottiled/map-with-common-props/map-with-common-props.tmx", "isometric orientation is not supported"},
        {"dottiled/map-with-multiline-string-prop/map-with-multiline-string-prop.tmx",
         "isometric orientation is not supported"},
        {"pytiled_parser/layer_tests/all_layer_types/map.tmx", nullptr, {8, 6}, 1, 2, {{"Object Layer 1", 1}},
         [](const TMXMapInfo& m) {
             const auto* l = m.getLayer("Tile Layer 1");
             EXPECT_EQ(l->offset, qe::Vec2(1, 3));
             // Compared as floats because 1.4 has no exact binary form.
             EXPECT_FLOAT_EQ(l->parallax.x, 1.4f);
             EXPECT_EQ(l->properties.at("test"), Value("test property"));
             EXPECT_EQ(l->gidAt(7, 5), 48u);
             EXPECT_EQ(m.getObjectGroup("Object Layer 1")->group, "Group 1");
             EXPECT_FLOAT_EQ(m.getObjectGroup("Object Layer 1")->parallax.x, 1.4f);
             const auto& img = m.getImageLayers();
             EXPECT_EQ(img[0].offset, qe::Vec2(1, 4));
             // The two repeat directions are separate flags, and setting one must leave the other
             // off.
             EXPECT_TRUE(img[0].repeatY && !img[0].repeatX);
             EXPECT_EQ(img[0].transparentColor, "000000");
             EXPECT_TRUE(img[1].repeatX);
             EXPECT_FLOAT_EQ(img[1].parallax.y, 1.4f);
             // With the margin of 1 and the spacing of 1, column 1 begins at 1 + 1 * (32 + 1) =
             // 34, and row 0 begins at 1.
             EXPECT_EQ(m.getTilesets()[0].rectForGid(2), qe::Rect(34, 1, 32, 32)) << "spacing 1, margin 1";
         }},
        {"pytiled_parser/layer_tests/b64_gzip/map.tmx", nullptr, {8, 6}, 1, 1, {{"Object Layer 1", 1}},
         [](const TMXMapInfo& m) {
             const auto* l = m.getLayer("Tile Layer 1");
             // All 8 x 6 = 48 cells are numbered along the rows from 1: i = 47 is column 7 of row
             // 5 and holds 48. A swapped row and column or a wrong byte order would show at once.
             for (int i = 0; i < 48; ++i) EXPECT_EQ(l->gidAt(i % 8, i / 8), uint32_t(i + 1));
         }},
        {"pytiled_parser/layer_tests/b64_zstd/map.tmx", "tileset '../all_layer_types/tileset.json' is in Tiled's JSON format"},
        {"pytiled_parser/layer_tests/infinite_map/map.tmx", nullptr, {8, 8}, 1, 0, {},
         [](const TMXMapInfo& m) {
             const auto* l = m.getLayer("Tile Layer 1");
             EXPECT_EQ(l->gidAt(4, 0), 5u);
             EXPECT_EQ(l->gidAt(7, 5), 48u);
             // Row 6 lies inside the map's 8 rows but has no tile here, and such a cell reads as
             // 0.
             EXPECT_EQ(l->gidAt(0, 6), 0u);
         }},
        {"pytiled_parser/layer_tests/infinite_map_b64/map.tmx", nullptr, {16, 16}, 1, 0, {},
         [](const TMXMapInfo& m) {
             const auto* l = m.getLayer("Tile Layer 1");
             EXPECT_EQ(l->gidAt(0, 0), 1u);
             // The map is 16 tiles wide, so this cell is number 1 * 16 + 7 = 23 in the layer and
             // still holds gid 16. The chunk has to be placed by column and row and not copied in
             // one run.
             EXPECT_EQ(l->gidAt(7, 1), 16u);
             EXPECT_EQ(l->offset, qe::Vec2(1, 3));
         }},
        {"pytiled_parser/map_tests/template/map.tmx", nullptr, {8, 6}, 0, 0, {{"Object Layer 1", 3}},
         [](const TMXMapInfo& m) {
             const auto& objs = m.getObjectGroup("Object Layer 1")->objects;
             EXPECT_EQ(objs[0]["test"], Value("hello"));
             EXPECT_DOUBLE_EQ(objs[0]["width"].asDouble(), 63.6586);
             EXPECT_EQ(objs[1]["gid"], Value(49)); // the map's firstgid for the template's spritesheet
             EXPECT_EQ(objs[2]["gid"], Value(50)); // the image collection the map lacked, added after
             // Gid 50 is not one the map itself assigned, so the added tileset has to be found by
             // the same lookup as the map's own.
             EXPECT_EQ(m.tilesetForGid(50)->name, "tile_set_single_image");
             const auto& p = m.getProperties();
             EXPECT_EQ(p.at("bool property - true"), Value(true));
             EXPECT_EQ(p.at("color property"), Value("#ff49fcff"));
             // A file property stays text as it is; it is not joined to the map's folder as image
             // paths are.
             EXPECT_EQ(p.at("file property"), Value("../../../../../../var/log/syslog"));
             EXPECT_DOUBLE_EQ(p.at("float property").asDouble(), 1.23456789);
             EXPECT_EQ(p.at("int property"), Value(13));
             EXPECT_EQ(p.at("string property"), Value("Hello, World!!"));
         }},
        {"pytiled_parser/map_tests/hexagonal/map.tmx", "hexagonal orientation is not supported"},
    };
    return rows;
}
// clang-format on

} // namespace

// Walks the table. A refused map needs an error naming both the file and the reason; a map that
// reads is checked for size and counts first, then by the row's own function.
TEST(RealTiled, EachMapReadsOrIsRefusedByName)
{
    REQUIRE_REAL();
    for (const MapRow& row : mapRows()) {
        // Adds the row's file to every failure inside the loop body, including those raised within
        // the row's lambda.
        SCOPED_TRACE(row.file);
        TMXMapInfo info;
        std::string error;
        const bool ok = info.parseFile(dir + row.file, error);
        if (row.refusal) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(row.file), std::string::npos) << error;
            EXPECT_NE(error.find(row.refusal), std::string::npos) << error;
            // Nothing below applies to a refused map, whose size and counts were left at their
            // defaults in the row.
            continue;
        }
        // Ends the whole test, so the rows after a map that wrongly fails are not visited in that
        // run.
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(info.getMapSize(), row.mapSize);
        EXPECT_EQ(info.getLayers().size(), row.tileLayers);
        EXPECT_EQ(info.getImageLayers().size(), row.imageLayers);
        std::map<std::string, size_t> counts;
        // Summed, not assigned, because two groups may share a name.
        for (const auto& g : info.getObjectGroups()) counts[g.name] += g.objects.size();
        EXPECT_EQ(counts, row.objectsPerGroup);
        // Holds for infinite maps as well, whose chunks have been laid out into one block by now.
        // A layer with no width or height must have no tiles.
        for (const auto& l : info.getLayers()) EXPECT_EQ(l.tiles.size(), size_t(l.width) * size_t(l.height)) << l.name;
        // Calling an empty std::function would throw.
        if (row.more) row.more(info);
    }
}

// The isometric maps are refused, but the properties they carry are the ones a level
// designer writes everywhere: read them from the same text made orthogonal.
TEST(RealTiled, PropertiesOfTheIsometricMapsReadOnceOrthogonal)
{
    REQUIRE_REAL();
    for (const char* file : {"dottiled/map-with-common-props/map-with-common-props.tmx",
                             "dottiled/map-with-multiline-string-prop/map-with-multiline-string-prop.tmx"}) {
        SCOPED_TRACE(file);
        std::string text = slurp(dir + file);
        const std::string iso = "orientation=\"isometric\"";
        // Must come before the replacement: with no match, find gives npos, and replace would
        // throw on that position.
        ASSERT_NE(text.find(iso), std::string::npos);
        text.replace(text.find(iso), iso.size(), "orientation=\"orthogonal\"");
        TMXMapInfo info;
        std::string error;
        // The real path is passed along with the changed text, so that whatever the map refers to
        // is still looked for beside the original file.
        ASSERT_TRUE(info.parseXml(text.data(), text.size(), dir + file, error)) << error;
        const auto& p = info.getProperties();
        EXPECT_EQ(p.at("boolprop"), Value(true));
        EXPECT_EQ(p.at("colorprop"), Value("#ff55ffff"));
        EXPECT_EQ(p.at("fileprop"), Value("file.txt"));
        EXPECT_DOUBLE_EQ(p.at("floatprop").asDouble(), 4.2);
        EXPECT_EQ(p.at("intprop"), Value(8));
        EXPECT_EQ(p.at("objectprop"), Value(5));
        EXPECT_EQ(p.at("stringprop"), Value("This is a string, hello world!"));
        // The two maps share the properties above and differ in the rest. The branch goes by a key
        // that only one of them has, since at() would throw on the other.
        if (p.count("stringmultiline")) {
            EXPECT_EQ(p.at("stringmultiline"), Value("hello there\n\ni am a multiline\nstring property"));
            EXPECT_EQ(p.at("unsetstringprop"), Value(""));
        } else {
            EXPECT_EQ(p.at("unsetcolorprop"), Value(""));
        }
    }
}

TEST(RealTiled, TilesetsReadOnTheirOwn)
{
    REQUIRE_REAL();
    std::string error;
    // The same ts is used for all four files, so each read has to replace what the one before left
    // in it.
    qe::TMXTilesetInfo ts;
    ASSERT_TRUE(TMXMapInfo::readTilesetFile(dir + "pytiled_parser/tilesets/individual_images/tileset.tsx", ts, error))
        << error;
    EXPECT_TRUE(ts.isImageCollection());
    // Tiles are looked up by their id within the tileset, counted from 0, and not by gid; without
    // a map there is no firstgid to add.
    EXPECT_EQ(ts.tiles.size(), 5u);
    EXPECT_EQ(ts.tiles.at(0).type, "tile");
    EXPECT_DOUBLE_EQ(ts.tiles.at(0).properties.at("float property").asDouble(), 2.2);
    EXPECT_EQ(ts.tiles.at(0).animation.size(), 4u);
    EXPECT_EQ(ts.tiles.at(2).properties.at("bool property"), Value(true));
    // The picture is 64 x 32 and the tile shows its right half, starting at x = 32. rect and
    // imageSize therefore differ, where a tile showing its whole picture would start at 0,0.
    EXPECT_EQ(ts.tiles.at(4).rect, qe::Rect(32, 0, 32, 32)) << "a tile showing part of its picture";
    EXPECT_EQ(ts.tiles.at(4).imageSize, qe::Size(64, 32));

    ASSERT_TRUE(TMXMapInfo::readTilesetFile(dir + "pytiled_parser/tilesets/image_properties/tileset.tsx", ts, error))
        << error;
    EXPECT_EQ(ts.properties.at("color property"), Value("#ff0000ff"));
    EXPECT_EQ(ts.properties.at("int property"), Value(5));
    EXPECT_EQ(ts.columns, 8);
    ASSERT_TRUE(TMXMapInfo::readTilesetFile(dir + "pytiled_parser/tilesets/image_tile_offset/tileset.tsx", ts, error))
        << error;
    EXPECT_EQ(ts.tileOffset, qe::Vec2(3, 5));
    ASSERT_TRUE(
        TMXMapInfo::readTilesetFile(dir + "pytiled_parser/tilesets/image_transformations/tileset.tsx", ts, error))
        << error;
    // 48 is the number of tiles in the set, not of those that have an entry of their own.
    EXPECT_EQ(ts.tileCount, 48);
}

// Every file under the folder has a reader's answer: maps in the table above, tilesets
// read alone, templates through the maps beside them, JSON refused by name; the rest
// (images, licences, provenance, the project file's editor settings) is not a reader's input.
TEST(RealTiled, EveryFileIsReadOrRefused)
{
    REQUIRE_REAL();
    std::set<std::string> tableMaps;
    // The same relative paths serve here as keys, so a map added to the folder without a row is
    // reported.
    for (const MapRow& row : mapRows()) tableMaps.insert(row.file);
    size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        // dir ends in a slash, so what remains has none in front and matches the form used in the
        // table.
        const std::string rel = path.substr(dir.size());
        const std::string ext = entry.path().extension().string();
        SCOPED_TRACE(rel);
        TMXMapInfo info;
        std::string error;
        if (ext == ".tmx") {
            // Only the presence of a row is checked; reading the map is left to the test that
            // walks the table.
            EXPECT_EQ(tableMaps.count(rel), 1u) << "a map without a row";
        } else if (ext == ".tsx") {
            qe::TMXTilesetInfo ts;
            EXPECT_TRUE(TMXMapInfo::readTilesetFile(path, ts, error)) << error;
            // Given as a map, a tileset that is valid in itself must be refused for what it is,
            // not as a map with missing parts.
            EXPECT_FALSE(info.parseFile(path, error));
            EXPECT_NE(error.find("a tileset (.tsx), not a map"), std::string::npos) << error;
        } else if (ext == ".tx") {
            EXPECT_FALSE(info.parseFile(path, error));
            EXPECT_NE(error.find("an object template (.tx), not a map"), std::string::npos) << error;
            // A template has no reader of its own, so it counts as covered when a map in the same
            // folder mentions its file name. The search is over plain text and does not go into
            // subfolders; the map found this way has its own row, as checked above.
            bool used = false;
            for (const auto& other : std::filesystem::directory_iterator(entry.path().parent_path()))
                if (other.path().extension() == ".tmx" &&
                    slurp(other.path().string()).find(entry.path().filename().string()) != std::string::npos)
                    used = true;
            EXPECT_TRUE(used) << "a template no map in its folder uses";
        } else if (ext == ".json" || ext == ".tmj" || ext == ".tsj" || ext == ".tj" || ext == ".tiled-project") {
            // These extensions all have to end in the same message about the format, and it has to
            // name the file.
            EXPECT_FALSE(info.parseFile(path, error));
            EXPECT_NE(error.find(rel), std::string::npos) << error;
            EXPECT_NE(error.find("Tiled's JSON format"), std::string::npos) << error;
        } else {
            // The list of files that are not input is closed: any other kind added to the folder
            // fails here until it is given a branch.
            EXPECT_TRUE(ext == ".png" || rel.find("LICENSE") != std::string::npos ||
                        rel.find("SOURCE.txt") != std::string::npos)
                << "a file no reader answers for";
            // Skips the count below, which is for files that were given to a reader or matched to
            // a row.
            continue;
        }
        ++seen;
    }
    // An empty or half-copied folder would pass the loop with nothing to complain about; this
    // bound makes it fail.
    EXPECT_GT(seen, 60u);
}
