/*
 * Feeds maps to the TMX reader and checks what comes out: tiles, tilesets, object property maps,
 * error texts and the number conversions of Value. The TMXFixtures tests read editor-saved files
 * from a shared folder and skip when that folder cannot be found; the TMXMap tests mostly build
 * their XML as strings, with mapWith adding the header and parseText running the parser over it.
 * parseText also swaps the file reader for a table in memory, so tilesets and templates named by
 * such a map are looked up there and not on disk. Every path in that table begins with mem/,
 * because the map text is parsed under the name mem/level.tmx.
 */
#include "engine/tilemap/TMXMapInfo.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <map>
#include <string>

namespace qe {
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Value. With
// it a failed EXPECT_EQ on two values shows their JSON.
void PrintTo(const Value& v, std::ostream* os) { *os << v.toJson(); }
} // namespace qe

using qe::TMXMapInfo;
using qe::Value;

namespace {

// The result ends in a slash so that a file name can be appended directly. It is empty when the
// variable is unset, and REQUIRE_FIXTURES tests for that first.
std::string fixturesDir()
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    return d ? std::string(d) + "/tiled/" : std::string();
}

// GTEST_SKIP returns from the function it stands in, so this belongs at the top of a test body and
// not in a helper. Only tiled_csv.tmx is probed: if that one opens and another fixture is absent,
// the test fails and is not skipped.
#define REQUIRE_FIXTURES()                                                                                             \
    if (fixturesDir().empty() || !std::ifstream(fixturesDir() + "tiled_csv.tmx"))                                      \
    GTEST_SKIP() << missingSharedFixture("tiled/tiled_csv.tmx")

// Parses text as if it were the file mem/level.tmx, with files standing in for the disk. A tileset
// source of more.tsx is therefore asked for as mem/more.tsx, and that is the key a test has to
// supply. The table defaults to empty, which makes every external reference unreadable.
bool parseText(TMXMapInfo& info, const std::string& text, std::string& error,
               const std::map<std::string, std::string>& files = {})
{
    // The table is captured by value because the reader is handed to info, which outlives this
    // call, while files may be a temporary made from the default argument.
    info.setFileReader([files](const std::string& path, std::string& out) {
        auto it = files.find(path);
        // Keys are compared as plain text and no path is normalised here, so mem/../art/a.tsx and
        // art/a.tsx would be two different entries. Returning false is how the reader reports a
        // file that is not there.
        if (it == files.end()) return false;
        out = it->second;
        return true;
    });
    return info.parseXml(text.data(), text.size(), "mem/level.tmx", error);
}

// Wraps body in a finite orthogonal map. By default it is 4 x 3 tiles of 16 x 8, that is 64 x 24
// pixels, and the 24 is what the flipped y values further down are worked out from. Both body and
// size are pasted in unescaped: size is raw attribute text, and body must be well-formed XML
// unless a broken map is wanted.
std::string mapWith(const std::string& body, const char* size = "width=\"4\" height=\"3\"")
{
    return std::string("<?xml version=\"1.0\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" ") + size +
           " tilewidth=\"16\" tileheight=\"8\" infinite=\"0\">\n" + body + "\n</map>\n";
}

// Gives an empty string when n is zero or negative.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

// The same map saved by the editor in every tile encoding must read the same.
TEST(TMXFixtures, EveryEncodingGivesTheSameTilesAndObjects)
{
    REQUIRE_FIXTURES();
    // tiled_csv.tmx is also the reference, so it is compared with a second reading of itself. The
    // external variant differs in where the tileset is kept, not in its tiles.
    const char* files[] = {"tiled_base64.tmx",           "tiled_base64_zlib.tmx", "tiled_base64_gzip.tmx",
                           "tiled_base64_zstandard.tmx", "tiled_csv.tmx",         "tiled_base64_external.tmx"};
    TMXMapInfo reference;
    std::string error;
    ASSERT_TRUE(reference.parseFile(fixturesDir() + "tiled_csv.tmx", error)) << error;
    ASSERT_EQ(reference.getLayers().size(), 1u);
    // Refers into the layer owned by reference, so reference must not be parsed again while the
    // loop below still compares against it.
    const auto& tiles = reference.getLayers()[0].tiles;
    ASSERT_EQ(tiles.size(), 100u * 100u);
    // First row as the editor shows it, and the start of the second.
    const uint32_t row0[] = {35, 35, 35, 35, 35, 33, 33, 33, 33, 33, 33, 0};
    for (size_t i = 0; i < std::size(row0); ++i) EXPECT_EQ(tiles[i], row0[i]) << "tile " << i;
    // tileAt takes the column first, then the row: with 100 tiles to a row, (0, 1) is tile 100 and
    // (2, 1) is tile 102.
    EXPECT_EQ(reference.getLayers()[0].tileAt(0, 1), 17u);
    EXPECT_EQ(reference.getLayers()[0].tileAt(2, 1), 45u);

    for (const char* f : files) {
        TMXMapInfo info;
        ASSERT_TRUE(info.parseFile(fixturesDir() + f, error)) << f << ": " << error;
        EXPECT_EQ(info.getMapSize(), qe::Size(100, 100)) << f;
        EXPECT_EQ(info.getTileSize(), qe::Size(32, 32)) << f;
        ASSERT_EQ(info.getLayers().size(), 1u) << f;
        EXPECT_EQ(info.getLayers()[0].tiles, tiles) << f;
        // Compares the maps as whole texts, which also catches differences in objects and
        // properties that the tile comparison above cannot see. It holds for the external tileset
        // too, so the JSON must not depend on where the tileset was stored.
        EXPECT_EQ(info.toJson(), reference.toJson()) << f;
        ASSERT_EQ(info.getTilesets().size(), 1u) << f;
        const auto& ts = info.getTilesets()[0];
        EXPECT_EQ(ts.name, "tilesheet") << f;
        EXPECT_EQ(ts.columns, 14) << f;
        // The image path comes back joined to the folder of the file that names it, not as the
        // bare name.
        EXPECT_EQ(ts.imagePath, fixturesDir() + "tilesheet.png") << f;
        EXPECT_EQ(ts.properties.at("tileset property").asString(), "tsp") << f;
    }
}

TEST(TMXFixtures, ExternalTilesetIsResolvedBesideTheMap)
{
    REQUIRE_FIXTURES();
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_base64_external.tmx", error)) << error;
    ASSERT_EQ(info.getTilesets().size(), 1u);
    EXPECT_EQ(info.getTilesets()[0].sourcePath, fixturesDir() + "tilesheet.tsx");
    EXPECT_EQ(info.getTilesets()[0].tileSize, qe::Size(32, 32));
    // A raw cell value may be passed in with its flip bits still set, and the lookup has to ignore
    // them. Comparing addresses shows that the result is the map's own entry and not a copy. Gid 0
    // is the empty cell and belongs to no tileset.
    EXPECT_EQ(info.tilesetForGid(35 | qe::kTileFlippedHorizontally), &info.getTilesets()[0]);
    EXPECT_EQ(info.tilesetForGid(0), nullptr);
}

TEST(TMXFixtures, XmlEncodedLayerAndLayerProperties)
{
    // tiled_xml.tmx is checked apart from the encodings above because it holds other tiles: its
    // first gid is 30, where theirs is 35.
    REQUIRE_FIXTURES();
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_xml.tmx", error)) << error;
    ASSERT_EQ(info.getLayers().size(), 1u);
    EXPECT_EQ(info.getLayers()[0].tiles.size(), 10000u);
    EXPECT_EQ(info.getLayers()[0].tiles[0], 30u);

    // The same object is parsed a second time. Layer 0 must now be the new map's; if layers were
    // appended to the old ones, index 0 would still be the layer read from tiled_xml.tmx.
    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_base64.tmx", error)) << error;
    const auto& props = info.getLayers()[0].properties;
    // An untyped property is text, as the editor means it; it still reads as a number.
    EXPECT_EQ(props.at("prop1"), Value("12"));
    EXPECT_EQ(props.at("prop1").asInt(), 12);
    EXPECT_EQ(props.at("prop2").asString(), "some text");
    // rfind with position 0 can match only at the very start, so this is a starts-with test. It
    // also shows that the line breaks inside a property survive.
    EXPECT_EQ(props.at("prop3").asString().rfind("Line 1\nLine 2\nLine 3,", 0), 0u);
}

TEST(TMXFixtures, ObjectShapesAsPropertyMaps)
{
    REQUIRE_FIXTURES();
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_base64_zlib.tmx", error)) << error;
    // The file stores y as the top edge measured downwards, while the property maps give the lower
    // edge measured upwards. The map is 100 tiles of 32 = 3200 pixels high, so an object's y
    // becomes 3200 - top - height: the rectangle lands at 3200 - 9 - 135 = 3056 and the ellipse at
    // 3200 - 217 - 109 = 2874.
    const auto* group = info.getObjectGroup("Object group");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->objects.size(), 4u);
    const Value& rect = group->objects[0];
    // Editor: x=14 y=9 285x135 on a 3200 px high map; lower-left corner, y up.
    EXPECT_EQ(rect["x"], Value(14));
    EXPECT_EQ(rect["y"], Value(3200 - 9 - 135));
    EXPECT_EQ(rect["width"], Value(285));
    EXPECT_EQ(rect["height"], Value(135));
    EXPECT_EQ(rect["name"], Value(""));
    EXPECT_EQ(rect["type"], Value(""));

    const Value& ellipse = group->objects[1];
    EXPECT_TRUE(ellipse["ellipse"].asBool());
    EXPECT_EQ(ellipse["y"], Value(3200 - 217 - 109));

    const Value& polyline = group->objects[2];
    EXPECT_EQ(polyline["x"], Value(314));
    // No height is subtracted for a polyline, only its origin is turned over: 3200 - 376 = 2824.
    EXPECT_EQ(polyline["y"], Value(3200 - 376));
    const auto& pts = polyline["polylinePoints"].asValueVector();
    ASSERT_EQ(pts.size(), 6u);
    // Offsets exactly as the editor stores them: y down, not converted.
    EXPECT_EQ(pts[1]["x"], Value(-111));
    EXPECT_EQ(pts[1]["y"], Value(-63));
    EXPECT_EQ(pts[2]["y"], Value(27));

    const Value& polygon = group->objects[3];
    ASSERT_EQ(polygon["points"].asValueVector().size(), 6u);
    EXPECT_EQ(polygon["points"][1]["x"], Value(139));
}

TEST(TMXFixtures, TypedAndClassPropertiesAndGroupLayers)
{
    REQUIRE_FIXTURES();
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_class_property.tmx", error)) << error;
    // obj refers into info, so everything checked through it has to be done before info is parsed
    // again below.
    const Value& obj = info.getObjectGroup("Object Layer 1")->objects.at(0);
    // On an object, a class property is a nested map, and its members are reached by a second
    // index.
    EXPECT_EQ(obj["class property"]["test_property_1"], Value(3));
    // It has to arrive as a Map, not as null or as text, so that code indexing into it meets the
    // same type as for other class properties.
    EXPECT_EQ(obj["empty property"].getType(), Value::Type::Map);

    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_object_property.tmx", error)) << error;
    // A property that points at another object holds that object's id as a plain number.
    EXPECT_EQ(info.getObjectGroup("Object Layer 1")->objects.at(0)["object property"], Value(3));

    ASSERT_TRUE(info.parseFile(fixturesDir() + "tiled_object_groups.tmx", error)) << error;
    const auto* sub = info.getObjectGroup("sub_layer");
    ASSERT_NE(sub, nullptr) << "object groups inside group layers are read";
    EXPECT_EQ(sub->properties.at("an object group property"), Value(true));
}

TEST(TMXMap, NumbersKeepTheirKindAndClassIsType)
{
    TMXMapInfo info;
    std::string error;
    // Each object tests one rule. The first three turn on whole or fractional numbers, on class as
    // another spelling of type, and on a tile object: its gid 2147483649 is 2^31 + 1, tile 1 with
    // the horizontal flip bit. The fourth is a point without a size, and the fifth carries one
    // property of each simple type plus one with no type at all.
    std::string text = mapWith(R"(
 <objectgroup name="Monster">
  <object id="1" name="3001" type="0" x="10" y="4" width="20" height="6"/>
  <object id="2" name="ground" class="1/5" x="12.5" y="2" width="8" height="2.5"/>
  <object id="3" name="tile" gid="2147483649" x="0" y="24" width="16" height="8"/>
  <object id="4" name="p" x="3" y="5"><point/></object>
  <object id="5" x="1" y="1"><properties>
    <property name="speed" type="float" value="12"/>
    <property name="count" type="int" value="-7"/>
    <property name="on" type="bool" value="true"/>
    <property name="tint" type="color" value="#ff00ff00"/>
    <property name="art" type="file" value="ress/x.png"/>
    <property name="untyped" value="0.2/1/0"/>
  </properties></object>
 </objectgroup>)");
    ASSERT_TRUE(parseText(info, text, error)) << error;
    const auto& objs = info.getObjectGroup("Monster")->objects;
    ASSERT_EQ(objs.size(), 5u);
    // map height 3 x 8 = 24 px
    EXPECT_EQ(objs[0]["y"], Value(24 - 4 - 6));
    // The name stays text in the map and is turned into a number only when asked for as one.
    EXPECT_EQ(objs[0]["name"].asInt(), 3001);
    EXPECT_EQ(objs[0]["type"].asInt(), 0);
    // A coordinate with a fraction becomes a Float, while whole ones compare equal to an Int
    // value. The subtraction keeps the kind: 24 - 2 - 2.5 = 19.5 is a Float although y itself was
    // written as 2.
    EXPECT_EQ(objs[1]["x"].getType(), Value::Type::Float);
    EXPECT_DOUBLE_EQ(objs[1]["x"].asDouble(), 12.5);
    EXPECT_EQ(objs[1]["y"].getType(), Value::Type::Float);
    EXPECT_DOUBLE_EQ(objs[1]["y"].asDouble(), 24 - 2 - 2.5);
    // The object has no type attribute, only class, and its value is found under the key type.
    EXPECT_EQ(objs[1]["type"].asString(), "1/5");
    // A tile object's y is already its bottom edge.
    EXPECT_EQ(objs[2]["y"], Value(0));
    // The file gives no width for the point, yet the key reads as 0.
    EXPECT_EQ(objs[3]["width"], Value(0));
    EXPECT_TRUE(objs[3]["point"].asBool());
    // The declared type wins over the look of the text: 12 is written without a fraction and still
    // becomes a Float.
    EXPECT_EQ(objs[4]["speed"].getType(), Value::Type::Float);
    EXPECT_EQ(objs[4]["count"], Value(-7));
    EXPECT_EQ(objs[4]["on"], Value(true));
    EXPECT_EQ(objs[4]["tint"], Value("#ff00ff00"));
    EXPECT_EQ(objs[4]["art"], Value("ress/x.png"));
    EXPECT_EQ(objs[4]["untyped"], Value("0.2/1/0"));
    // The first 12.5 in the JSON must be the x of the second object, with the key directly before
    // it: the four characters of "x": separate the two positions. If neither text were found the
    // test would still fail, since npos is not equal to npos - 4.
    EXPECT_EQ(info.toJson().find("\"x\":12.5"), info.toJson().find("12.5") - 4);
}

TEST(TMXMap, FlipFlagsAreKeptAndStripped)
{
    TMXMapInfo info;
    std::string error;
    // The csv numbers are gids with a flip bit on top: 2147483650 is 2^31 + 2, 1073741827 is 2^30
    // + 3 and 536870921 is 2^29 + 9. The line break inside the data must not disturb the count of
    // four tiles. The second tileset starts at gid 9 because the first, a 64 x 16 image cut into
    // 16 x 8 tiles, takes up 1 to 8.
    std::string text = mapWith(R"(
 <tileset firstgid="1" name="t" tilewidth="16" tileheight="8" columns="4"><image source="img/t.png" width="64" height="16"/></tileset>
 <tileset firstgid="9" source="more.tsx"/>
 <layer name="ground" width="2" height="2"><data encoding="csv">2147483650,1073741827,
 536870921,0</data></layer>)",
                               "width=\"2\" height=\"2\"");
    std::string tsx =
        R"(<tileset name="more" tilewidth="16" tileheight="8" tilecount="4" columns="2"><image source="../art/more.png" width="32" height="16"/></tileset>)";
    ASSERT_TRUE(parseText(info, text, error, {{"mem/more.tsx", tsx}})) << error;
    const auto* layer = info.getLayer("ground");
    ASSERT_NE(layer, nullptr);
    // The stored cell keeps its flip bits; tileGid takes them off and kTileFlagsMask isolates
    // them.
    EXPECT_EQ(layer->tiles[0], 2u | qe::kTileFlippedHorizontally);
    EXPECT_EQ(qe::tileGid(layer->tiles[0]), 2u);
    EXPECT_EQ(qe::tileGid(layer->tiles[1]), 3u);
    EXPECT_EQ(layer->tiles[1] & qe::kTileFlagsMask, qe::kTileFlippedVertically);
    EXPECT_EQ(qe::tileGid(layer->tiles[2]), 9u);
    // Gid 9 is the very first of the second tileset, the place where a lookup that is off by one
    // would still answer with the first.
    EXPECT_EQ(info.tilesetForGid(layer->tiles[2])->name, "more");
    EXPECT_EQ(info.tilesetForGid(layer->tiles[0])->name, "t");
    EXPECT_EQ(info.getTilesets()[0].imagePath, "mem/img/t.png");
    // The path is resolved against the folder of the .tsx file and only joined, so the .. stays in
    // it.
    EXPECT_EQ(info.getTilesets()[1].imagePath, "mem/../art/more.png");
    // Gid 2 less firstgid 1 is local tile 1, at column 1 of row 0. Gid 6 is local tile 5, and with
    // 4 columns that is column 1 of row 1, hence (16, 8).
    EXPECT_EQ(info.getTilesets()[0].rectForGid(layer->tiles[0]), qe::Rect(16, 0, 16, 8));
    EXPECT_EQ(info.getTilesets()[0].rectForGid(6), qe::Rect(16, 8, 16, 8));
}

TEST(TMXMap, BrokenMapsAreRefusedNamingFileAndReason)
{
    // The field what only labels a failure. The field reason is searched for inside the error, so
    // it may be any part of the message, and it has to be one that other failures would not also
    // produce.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // The size cases rest on arithmetic. The two far chunks hold one tile each but span 2,000,001
    // cells both ways. In the case of the empty layers each one is as large as the map's extent,
    // 4096 x 4096 = 16777216 tiles: two of them make exactly 33554432, and the third goes past it,
    // although no e layer holds any data. The short chunk is 2 x 1 with one tile given. In the
    // short base64 case four bytes make one tile where two are needed.
    const Case cases[] = {
        {"not XML", "<map width=\"2\"", "mem/level.tmx:1: not well-formed XML"},
        {"no map", "<?xml version=\"1.0\"?><tileset/>", "no <map> element"},
        {"missing tileset", mapWith("<tileset firstgid=\"1\" source=\"gone.tsx\"/>"),
         "tileset 'gone.tsx' cannot be read (looked for mem/gone.tsx)"},
        {"isometric", "<map orientation=\"isometric\" width=\"1\" height=\"1\" tilewidth=\"1\" tileheight=\"1\"/>",
         "only orthogonal maps"},
        {"hexagonal", "<map orientation=\"hexagonal\" width=\"1\" height=\"1\" tilewidth=\"1\" tileheight=\"1\"/>",
         "hexagonal orientation is not supported"},
        {"json map", "  {\"type\": \"map\", \"orientation\": \"orthogonal\"}",
         "JSON text (a Tiled .tmj map or project file)"},
        {"tileset as map", "<?xml version=\"1.0\"?><tileset name=\"t\"/>", "a tileset (.tsx), not a map"},
        {"json tileset", mapWith("<tileset firstgid=\"1\" source=\"t.tsj\"/>"),
         "tileset 't.tsj' is in Tiled's JSON format"},
        {"json tileset by content", mapWith("<tileset firstgid=\"1\" source=\"json.tsx\"/>"),
         "tileset 'json.tsx' is in Tiled's JSON format"},
        {"json template", mapWith("<objectgroup name=\"g\"><object id=\"4\" template=\"t.tj\"/></objectgroup>"),
         "object 4: template 't.tj' is in Tiled's JSON format"},
        {"missing template", mapWith("<objectgroup name=\"g\"><object id=\"4\" template=\"gone.tx\"/></objectgroup>"),
         "object 4: template 'gone.tx' cannot be read (looked for mem/gone.tx)"},
        {"empty template", mapWith("<objectgroup name=\"g\"><object id=\"4\" template=\"empty.tx\"/></objectgroup>"),
         "has no <template><object>"},
        {"chunks in a finite map",
         mapWith("<layer name=\"a\" width=\"1\" height=\"1\"><data encoding=\"csv\"><chunk x=\"0\" y=\"0\" width=\"1\" "
                 "height=\"1\">1</chunk></data></layer>"),
         "layer 'a': chunks in a map that is not infinite"},
        {"short chunk",
         "<map orientation=\"orthogonal\" infinite=\"1\" width=\"1\" height=\"1\" tilewidth=\"1\" "
         "tileheight=\"1\"><layer name=\"a\"><data encoding=\"csv\"><chunk x=\"-2\" y=\"0\" width=\"2\" "
         "height=\"1\">1</chunk></data></layer></map>",
         "layer 'a' chunk at -2,0: the data holds 1 tiles, the layer needs 2"},
        {"huge chunks",
         "<map orientation=\"orthogonal\" infinite=\"1\" width=\"1\" height=\"1\" tilewidth=\"1\" "
         "tileheight=\"1\"><layer name=\"a\"><data encoding=\"csv\"><chunk x=\"-1000000\" y=\"-1000000\" width=\"1\" "
         "height=\"1\">1</chunk><chunk x=\"1000000\" y=\"1000000\" width=\"1\" "
         "height=\"1\">1</chunk></data></layer></map>",
         "too large a map"},
        {"empty layers over a large extent",
         "<map orientation=\"orthogonal\" infinite=\"1\" width=\"1\" height=\"1\" tilewidth=\"1\" tileheight=\"1\">" +
             repeat("<layer name=\"e\"><data encoding=\"csv\"/></layer>", 3) +
             "<layer name=\"a\"><data encoding=\"csv\"><chunk x=\"0\" y=\"0\" width=\"4096\" "
             "height=\"4096\">1</chunk></data></layer></map>",
         "layer 'e': the map's layers hold more than 33554432 tiles"},
        {"tiles outside chunks",
         "<map orientation=\"orthogonal\" infinite=\"1\" width=\"1\" height=\"1\" tilewidth=\"1\" "
         "tileheight=\"1\"><layer name=\"a\"><data encoding=\"csv\">1,2</data></layer></map>",
         "an infinite map's layer holds tiles outside chunks"},
        {"bad object gid",
         mapWith("<objectgroup name=\"g\"><object id=\"2\" gid=\"-1\" x=\"1\" y=\"1\"/></objectgroup>"),
         "object 2: bad gid '-1'"},
        {"no width", "<map orientation=\"orthogonal\" height=\"1\" tilewidth=\"1\" tileheight=\"1\"/>",
         "<map> has no attribute 'width'"},
        {"short csv", mapWith("<layer name=\"a\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,2,3</data></layer>"),
         "layer 'a': the data holds 3 tiles, the layer needs 4"},
        {"long csv", mapWith("<layer name=\"a\" width=\"1\" height=\"1\"><data encoding=\"csv\">1,2</data></layer>"),
         "more tiles in csv data"},
        {"bad base64",
         mapWith("<layer name=\"a\" width=\"1\" height=\"1\"><data encoding=\"base64\">AA*A</data></layer>"),
         "layer 'a': bad base64 data"},
        {"short base64",
         mapWith("<layer name=\"a\" width=\"2\" height=\"1\"><data encoding=\"base64\">AQAAAA==</data></layer>"),
         "the data holds 1 tiles (4 bytes), the layer needs 2"},
        {"bad zlib",
         mapWith("<layer name=\"a\" width=\"1\" height=\"1\"><data encoding=\"base64\" "
                 "compression=\"zlib\">AQAAAA==</data></layer>"),
         "layer 'a' (zlib): corrupt compressed data"},
        {"bad zstd",
         mapWith("<layer name=\"a\" width=\"1\" height=\"1\"><data encoding=\"base64\" "
                 "compression=\"zstd\">AQAAAA==</data></layer>"),
         "layer 'a' (zstd): corrupt compressed data"},
        {"unknown compression",
         mapWith("<layer name=\"a\" width=\"1\" height=\"1\"><data encoding=\"base64\" "
                 "compression=\"lz4\">AA==</data></layer>"),
         "unknown compression 'lz4'"},
        {"bad int property",
         mapWith("<objectgroup name=\"g\"><object x=\"1\" y=\"1\"><properties><property name=\"n\" type=\"int\" "
                 "value=\"x\"/></properties></object></objectgroup>"),
         "property 'n' of type int is not a whole number"},
        {"bad coordinate", mapWith("<objectgroup name=\"g\"><object x=\"left\" y=\"1\"/></objectgroup>"),
         "<object> attribute 'x' is not a number: 'left'"},
        {"nested groups", mapWith(repeat("<group>", 100) + repeat("</group>", 100)),
         "group layers nested more than 64 deep"},
        {"huge layer", mapWith("<layer name=\"a\" width=\"100000\" height=\"100000\"><data/></layer>"), "too large"},
    };
    // json.tsx has the name of an XML tileset and JSON inside, so it must be recognised by its
    // content. t.tsj and t.tj are not listed, and yet the expected message speaks of their format,
    // so those must be recognised by name alone. The gone files are absent too and give the
    // message with the path that was tried.
    const std::map<std::string, std::string> files = {
        {"mem/json.tsx", "{ \"type\": \"tileset\" }"},
        {"mem/empty.tx", "<template/>"},
    };
    for (const Case& c : cases) {
        // A new reader and a new error for each case, so that no message or layer left by the case
        // before can satisfy the checks.
        TMXMapInfo info;
        std::string error;
        EXPECT_FALSE(parseText(info, c.text, error, files)) << c.what;
        // The map is named in every message, including those where the fault lies in a tileset or
        // template it refers to.
        EXPECT_NE(error.find("mem/level.tmx"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // A refused map leaves no layers or object groups behind, even if some had been read
        // before the fault was met.
        EXPECT_TRUE(info.getObjectGroups().empty() && info.getLayers().empty()) << c.what;
    }
}

// A map of a million objects or a polyline of a million points would take gigabytes as
// property maps: the reader refuses past its bounds, and takes what lies at them.
TEST(TMXMap, ObjectAndPointCountsAreBounded)
{
    const std::string object = "<object x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>";
    // Builds a map with a single polyline whose points run 0,0 1,0 2,0 and so on. The list ends in
    // a blank, which must not count as one more point.
    auto polyline = [](int points) {
        std::string text;
        for (int i = 0; i < points; ++i) text += std::to_string(i) + ",0 ";
        return mapWith("<objectgroup name=\"Box\"><object name=\"ground\" x=\"0\" y=\"0\"><polyline points=\"" + text +
                       "\"/></object></objectgroup>");
    };
    struct Case {
        const char* what;
        std::string text;
        const char* reason; // null: read
    };
    // The object bound is 16384 = 16000 + 384 and covers the whole map: in the refused case
    // neither group comes near it alone, and the error names the group in which the sum goes past.
    // The polyline's object has no id, which is why its message says object ? instead of a number.
    const Case cases[] = {
        {"objects at the bound, in two groups",
         mapWith("<objectgroup name=\"a\">" + repeat(object, 16000) + "</objectgroup><objectgroup name=\"b\">" +
                 repeat(object, 384) + "</objectgroup>"),
         nullptr},
        {"one object past it",
         mapWith("<objectgroup name=\"a\">" + repeat(object, 16000) + "</objectgroup><objectgroup name=\"b\">" +
                 repeat(object, 385) + "</objectgroup>"),
         "object group 'b': the map holds more than 16384 objects"},
        {"points at the bound", polyline(16384), nullptr},
        {"one point past it", polyline(16385), "object ?: more than 16384 points"},
    };
    for (const Case& c : cases) {
        TMXMapInfo info;
        std::string error;
        const bool read = parseText(info, c.text, error);
        // A null reason marks a case that must be read, and the search below cannot be given a
        // null pointer.
        if (!c.reason) {
            EXPECT_TRUE(read) << c.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(read) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(TMXMap, MissingFileIsNamed)
{
    TMXMapInfo info;
    std::string error;
    EXPECT_FALSE(info.parseFile("/nonexistent/dir/section1.tmx", error));
    // The whole message is compared here, not a part of it, so any change of its wording shows up.
    // No file reader is set in this test, so the path goes to the reader's own file access.
    EXPECT_EQ(error, "/nonexistent/dir/section1.tmx: map file not found");
}

TEST(TMXValue, ReadsAsTheLevelDesignerMeant)
{
    // One value with all three readings expected of it; asString also labels the failures.
    struct Case {
        Value v;
        int asInt;
        double asDouble;
        const char* asString;
    };
    // A fraction is cut off for asInt, so 12.5 gives 12. Text such as 0.2/1/0 is read as far as
    // its leading number goes, 0.2 as a double and 0 as an int, and is still returned whole as a
    // string. The double 2.0 prints with its fraction, so it does not look like an int, and a null
    // value reads as 0 and empty text.
    const Case cases[] = {
        {Value::fromNumberText("12"), 12, 12.0, "12"},
        {Value::fromNumberText("-3"), -3, -3.0, "-3"},
        {Value::fromNumberText("12.5"), 12, 12.5, "12.5"},
        {Value::fromNumberText("0.2/1/0"), 0, 0.2, "0.2/1/0"},
        {Value("3001"), 3001, 3001.0, "3001"},
        {Value(2.0), 2, 2.0, "2.0"},
        {Value(true), 1, 1.0, "true"},
        {Value(), 0, 0.0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.asInt(), c.asInt) << c.asString;
        EXPECT_DOUBLE_EQ(c.v.asDouble(), c.asDouble) << c.asString;
        EXPECT_EQ(c.v.asString(), c.asString);
    }
    EXPECT_EQ(Value::fromNumberText("12").getType(), Value::Type::Int);
    EXPECT_EQ(Value::fromNumberText("12.5").getType(), Value::Type::Float);
    // The text starts with a number but is not one as a whole, so it stays a String and nothing
    // after the 1 is lost.
    EXPECT_EQ(Value::fromNumberText("1/5").getType(), Value::Type::String);
    Value m(qe::ValueMap{{"a", Value(qe::ValueVector{Value(1), Value("x\"y")})}});
    EXPECT_EQ(m.toJson(), "{\"a\":[1,\"x\\\"y\"]}");
    // Indexing with an unknown key, or past the end of a list of two, gives a null value and does
    // not throw, so lookups can be chained without checking each step.
    EXPECT_TRUE(m["missing"].isNull());
    EXPECT_TRUE(m["a"][7].isNull());
}
