// The Tiled features level designers reach for, each on a small map written in memory.
#include "engine/tilemap/TMXMapInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using qe::TMXMapInfo;
using qe::Value;

namespace {

// The reader is installed before parsing starts, because external tilesets and templates are
// fetched through it while the map is read. The map is named lv/level.tmx, so a relative source
// such as props.tsx is looked up as lv/props.tsx and the keys of files must carry that folder.
bool parse(TMXMapInfo& info, const std::string& text, std::string& error,
           const std::map<std::string, std::string>& files = {})
{
    // files is captured by copy: the default argument is a temporary that dies when parse returns,
    // while info may still hold the reader.
    info.setFileReader([files](const std::string& path, std::string& out) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        out = it->second;
        return true;
    });
    return info.parseXml(text.data(), text.size(), "lv/level.tmx", error);
}

// 4 x 3 cells of 16 x 8: 24 pixels high.
std::string map(const std::string& body, const char* extra = "width=\"4\" height=\"3\" infinite=\"0\"")
{
    // extra stands for the width, height and infinite attributes together, so a caller that
    // replaces it must supply all three.
    return std::string("<?xml version=\"1.0\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" ") + extra +
           " tilewidth=\"16\" tileheight=\"8\">\n" + body + "\n</map>\n";
}

// Twelve zeros fill a 4 x 3 layer exactly; a layer of another size would be refused for its tile
// count. Gid 0 is an empty cell.
const char* kCsv12 = "<data encoding=\"csv\">0,0,0,0,0,0,0,0,0,0,0,0</data>";

} // namespace

TEST(TMXGroups, OffsetsOpacityAndVisibilityReachWhatTheyHoldAtAnyDepth)
{
    // The text is cut in two around kCsv12, since a raw string cannot insert a constant. The
    // std::string wrapper makes the + signs join strings instead of adding pointers.
    const std::string text = map(std::string(R"(
 <group name="Outer" offsetx="10" offsety="2" opacity="0.5" parallaxx="2">
  <group name="Inner" offsetx="1" offsety="1" opacity="0.5" visible="0">
   <objectgroup name="Spawns" offsetx="100">
    <object id="1" name="a" x="4" y="6" width="2" height="2"/>
   </objectgroup>
   <layer name="deep" width="4" height="3" offsetx="3">)") +
                                 kCsv12 + R"(</layer>
  </group>
  <imagelayer name="sky" offsetx="5" offsety="6" opacity="0.5" parallaxy="0.5" repeatx="1">
   <image source="art/sky.png" width="32" height="16" trans="ff00ff"/>
  </imagelayer>
 </group>
 <objectgroup name="Top"/>)");
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(parse(info, text, error)) << error;
    const auto* spawns = info.getObjectGroup("Spawns");
    ASSERT_NE(spawns, nullptr) << "found by name inside groups";
    // The enclosing group names are joined with slashes, outermost first.
    EXPECT_EQ(spawns->group, "Outer/Inner");
    // Spawns says nothing about visibility itself; the hidden Inner hides it.
    EXPECT_FALSE(spawns->visible);
    // Opacities multiply on the way down: 0.5 x 0.5 x the default 1 = 0.25.
    EXPECT_FLOAT_EQ(spawns->opacity, 0.25f);
    EXPECT_FLOAT_EQ(spawns->parallax.x, 2.f);
    // x: 4 + 10 + 1 + 100; y up from the 24-pixel bottom: 24 - (6 + 2 + 1) - 2.
    EXPECT_EQ(spawns->objects.at(0)["x"], Value(115));
    // The last 2 subtracted is the object's height, so y names its lower edge: 24 - 9 - 2 = 13.
    EXPECT_EQ(spawns->objects.at(0)["y"], Value(13));
    const auto* deep = info.getLayer("deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_FALSE(deep->visible);
    EXPECT_FLOAT_EQ(deep->opacity, 0.25f);
    // A tile layer gets the summed offset as a field, still y down: x is 10 + 1 + 3 = 14 and y is
    // 2 + 1 + 0 = 3. An object group's offset is instead worked into its objects' positions.
    EXPECT_EQ(deep->offset, qe::Vec2(14, 3));
    ASSERT_EQ(info.getImageLayers().size(), 1u);
    const auto& sky = info.getImageLayers()[0];
    EXPECT_EQ(sky.imagePath, "lv/art/sky.png");
    // The sky hangs in Outer alone, so the sums are 10 + 5 and 2 + 6. It also stays visible, since
    // the hidden Inner is its sibling and not its parent.
    EXPECT_EQ(sky.offset, qe::Vec2(15, 8));
    EXPECT_TRUE(sky.visible);
    EXPECT_FLOAT_EQ(sky.opacity, 0.25f);
    // Parallax multiplies per axis, with 1 for an axis left out: x is 2 x 1, y is 1 x 0.5.
    EXPECT_EQ(sky.parallax, qe::Vec2(2.f, 0.5f));
    EXPECT_TRUE(sky.repeatX && !sky.repeatY);
    EXPECT_EQ(sky.transparentColor, "ff00ff");
    // Drawing order runs through the groups.
    ASSERT_EQ(info.getLayerOrder().size(), 4u);
    // The group elements take no entry of their own; the four entries are Spawns, deep, sky and
    // Top in document order.
    EXPECT_EQ(info.getLayerOrder()[0].kind, qe::TMXLayerRef::Kind::Objects);
    EXPECT_EQ(info.getLayerOrder()[1].kind, qe::TMXLayerRef::Kind::Tiles);
    EXPECT_EQ(info.getLayerOrder()[2].kind, qe::TMXLayerRef::Kind::Image);
    // index counts within the list of the entry's own kind, so the fourth entry overall has to be
    // looked up among the object groups.
    EXPECT_EQ(info.getObjectGroups()[info.getLayerOrder()[3].index].name, "Top");
}

TEST(TMXTemplates, AnInstanceTakesTheTemplateAndOverridesWhatItSets)
{
    const std::map<std::string, std::string> files = {
        {"lv/obj/crate.tx", R"(<template><tileset firstgid="1" source="../props.tsx"/>
           <object name="crate" type="Box" gid="2147483650" width="16" height="16" rotation="90">
            <properties><property name="hp" type="int" value="3"/><property name="loot" value="coin"/></properties>
           </object></template>)"},
        {"lv/obj/zone.tx", R"(<template><object class="Zone" width="30" height="20"><ellipse/></object></template>)"},
        {"lv/props.tsx", R"(<tileset name="props" tilewidth="16" tileheight="16" tilecount="4" columns="2">
           <image source="props.png" width="32" height="32"/></tileset>)"},
    };
    const std::string text = map(R"(
 <tileset firstgid="1" name="ground" tilewidth="16" tileheight="8" tilecount="8" columns="4"><image source="g.png" width="64" height="16"/></tileset>
 <tileset firstgid="9" source="props.tsx"/>
 <objectgroup name="Things">
  <object id="1" template="obj/crate.tx" x="10" y="20"/>
  <object id="2" template="obj/crate.tx" name="big" x="30" y="20" width="32">
   <properties><property name="hp" type="int" value="9"/></properties>
  </object>
  <object id="3" template="obj/zone.tx" type="Trap" x="0" y="0"/>
 </objectgroup>)");
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(parse(info, text, error, files)) << error;
    const auto& objs = info.getObjectGroup("Things")->objects;
    ASSERT_EQ(objs.size(), 3u);
    // The template's gid 2 of props.tsx is the map's 9 + 1; the flip is a flag of its own.
    EXPECT_EQ(objs[0]["gid"], Value(10));
    EXPECT_TRUE(objs[0]["flippedHorizontally"].asBool());
    EXPECT_EQ(objs[0]["name"], Value("crate"));
    EXPECT_EQ(objs[0]["type"], Value("Box"));
    // The first instance gives no width, so the template's 16 stands; the second sets 32 and keeps
    // the rest.
    EXPECT_EQ(objs[0]["width"], Value(16));
    EXPECT_EQ(objs[0]["rotation"], Value(90));
    EXPECT_EQ(objs[0]["hp"], Value(3));
    // The template's gid makes this a tile object, whose y is already its bottom edge. The height
    // of 16 is therefore not subtracted: 24 - 20 = 4.
    EXPECT_EQ(objs[0]["y"], Value(24 - 20));
    EXPECT_EQ(objs[1]["name"], Value("big"));
    EXPECT_EQ(objs[1]["width"], Value(32));
    EXPECT_EQ(objs[1]["hp"], Value(9));
    // Custom properties merge by name. The instance's hp replaces 3 with 9, while loot, which it
    // does not mention, survives from the template.
    EXPECT_EQ(objs[1]["loot"], Value("coin"));
    EXPECT_EQ(objs[2]["type"], Value("Trap")) << "the instance's type wins over the template's class";
    EXPECT_TRUE(objs[2]["ellipse"].asBool());
    // The zone has no gid, so its y is a top edge and the template's height of 20 counts: 24 - 0 -
    // 20 = 4.
    EXPECT_EQ(objs[2]["y"], Value(24 - 0 - 20));
    EXPECT_EQ(info.getTilesets().size(), 2u) << "the template's tileset is the map's own";
}

TEST(TMXTemplates, ATemplatesTilesetTheMapLacksIsAddedAfterItsOwn)
{
    const std::map<std::string, std::string> files = {
        {"lv/t.tx",
         R"(<template><tileset firstgid="1" source="extra.tsx"/><object gid="3" width="8" height="8"/></template>)"},
        {"lv/extra.tsx",
         R"(<tileset name="extra" tilewidth="8" tileheight="8" tilecount="4" columns="2"><image source="e.png" width="16" height="16"/></tileset>)"},
    };
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(parse(
        info,
        map(R"(<tileset firstgid="1" name="g" tilewidth="16" tileheight="8" tilecount="8" columns="4"><image source="g.png" width="64" height="16"/></tileset>
                             <objectgroup name="o"><object id="1" template="t.tx" x="0" y="8"/></objectgroup>)"),
        error, files))
        << error;
    ASSERT_EQ(info.getTilesets().size(), 2u);
    // The map's own tileset holds 8 tiles from gid 1, covering 1 to 8, so 9 is the first free gid.
    EXPECT_EQ(info.getTilesets()[1].firstGid, 9u);
    // Gid 3 in the template is the third tile of extra.tsx, at distance 2 from firstgid 1, which
    // gives 9 + 2 = 11 in the map.
    EXPECT_EQ(info.getObjectGroup("o")->objects[0]["gid"], Value(11));
    EXPECT_EQ(info.tilesetForGid(11)->name, "extra");
}

TEST(TMXProperties, EveryTypeAsTheGameReadsIt)
{
    const std::string text = map(R"(
 <properties>
  <property name="b" type="bool" value="false"/>
  <property name="i" type="int" value="-4"/>
  <property name="f" type="float" value="2"/>
  <property name="s" value="plain"/>
  <property name="lines">first

third</property>
  <property name="c" type="color" value="#80ff0000"/>
  <property name="nocolor" type="color" value=""/>
  <property name="file" type="file" value="../music/boss.ogg"/>
  <property name="target" type="object" value="12"/>
  <property name="enum" type="int" propertytype="Kind" value="2"/>
  <property name="spawn" type="class" propertytype="Spawn">
   <properties>
    <property name="count" type="int" value="3"/>
    <property name="where" type="class" propertytype="Point">
     <properties><property name="x" type="float" value="1.5"/></properties>
    </property>
   </properties>
  </property>
  <property name="unset" type="class" propertytype="Spawn"/>
 </properties>)");
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(parse(info, text, error)) << error;
    const auto& p = info.getProperties();
    EXPECT_EQ(p.at("b"), Value(false));
    EXPECT_EQ(p.at("i"), Value(-4));
    // The declared type decides, not the look of the text: "2" has no decimal point but must not
    // become an Int.
    EXPECT_EQ(p.at("f").getType(), Value::Type::Float);
    EXPECT_DOUBLE_EQ(p.at("f").asDouble(), 2.0);
    EXPECT_EQ(p.at("s"), Value("plain"));
    // Without a value attribute the element's text is the value, and its blank line has to
    // survive.
    EXPECT_EQ(p.at("lines"), Value("first\n\nthird"));
    EXPECT_EQ(p.at("c"), Value("#80ff0000"));
    EXPECT_EQ(p.at("nocolor"), Value(""));
    EXPECT_EQ(p.at("file"), Value("../music/boss.ogg")) << "kept as written, never opened";
    // An object reference is kept as the bare id. This map holds no object 12, so the id is not
    // checked against the objects.
    EXPECT_EQ(p.at("target"), Value(12));
    EXPECT_EQ(p.at("enum"), Value(2));
    // Class members can be reached in two ways, by a dotted key in the top-level map or by walking
    // the nested maps, and both must agree at any depth.
    EXPECT_EQ(p.at("spawn.count"), Value(3));
    EXPECT_DOUBLE_EQ(p.at("spawn.where.x").asDouble(), 1.5);
    EXPECT_EQ(p.at("spawn")["where"]["x"].asDouble(), 1.5);
    EXPECT_EQ(p.at("unset").getType(), Value::Type::Map);
    // The map sets no member of unset, so it is an empty map and no dotted key is made up for it.
    EXPECT_EQ(p.count("unset.count"), 0u);
}

TEST(TMXInfinite, ChunksBecomeTheFiniteMapThatCoversThem)
{
    // Chunks at (-4, -2) and (4, 2), 4 x 2 each: cells -4..7 by -2..3, 12 x 6.
    const std::string text = map(R"(
 <layer name="a" width="8" height="8">
  <data encoding="csv">
   <chunk x="-4" y="-2" width="4" height="2">1,0,0,0,0,0,0,2147483650</chunk>
  </data>
 </layer>
 <layer name="b" width="8" height="8">
  <data encoding="base64"><chunk x="4" y="2" width="4" height="2">AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAMAAAA=</chunk></data>
 </layer>
 <objectgroup name="o"><object id="1" x="0" y="0" width="16" height="8"/></objectgroup>)",
                                 "width=\"8\" height=\"8\" infinite=\"1\"");
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(parse(info, text, error)) << error;
    EXPECT_TRUE(info.wasInfinite());
    // The size comes from the extent of the chunks, not from the stated 8 x 8: 7 - (-4) + 1 = 12
    // columns and 3 - (-2) + 1 = 6 rows.
    EXPECT_EQ(info.getMapSize(), qe::Size(12, 6));
    EXPECT_EQ(info.getChunkOrigin(), qe::Vec2(-4, -2));
    const auto* a = info.getLayer("a");
    // A layer is widened to the extent of the whole map, though its own chunk is 4 wide, so that
    // cells line up between layers.
    ASSERT_EQ(a->width, 12);
    EXPECT_EQ(a->gidAt(0, 0), 1u);
    // The chunk's eighth value has index 7, which in rows of 4 is column 3, row 1. Subtracting the
    // origin (-4, -2) puts this chunk at the finite map's top left.
    EXPECT_EQ(a->gidAt(3, 1), 2u);
    EXPECT_EQ(a->flagsAt(3, 1), qe::kTileFlippedHorizontally);
    // The last cell of the second chunk is (7, 3) in the infinite map, and 7 + 4 = 11, 3 + 2 = 5.
    EXPECT_EQ(info.getLayer("b")->gidAt(11, 5), 3u);
    EXPECT_EQ(info.getLayer("b")->gidAt(0, 0), 0u);
    // The object at the infinite map's cell (0, 0) stays on it: cell (4, 2) of the finite map.
    const Value& o = info.getObjectGroup("o")->objects[0];
    EXPECT_EQ(o["x"], Value(64));
    // The map is 6 x 8 = 48 pixels high, the two rows added above move the object down 16, and its
    // height is 8, so y is 24.
    EXPECT_EQ(o["y"], Value(6 * 8 - 16 - 8));

    // With no chunks there is no extent: the size is 0 x 0 whatever the attributes state, and the
    // map still parses.
    TMXMapInfo empty;
    ASSERT_TRUE(parse(empty,
                      map("<layer name=\"e\" width=\"5\" height=\"5\"><data encoding=\"csv\"/></layer>",
                          "width=\"5\" height=\"5\" infinite=\"1\""),
                      error))
        << error;
    EXPECT_EQ(empty.getMapSize(), qe::Size(0, 0));
    EXPECT_TRUE(empty.getLayer("e")->tiles.empty());
}

TEST(TMXTilesets, ImageCollectionsTileOffsetsAndPerTileData)
{
    const std::string text = map(R"(
 <tileset firstgid="1" name="things" tilewidth="64" tileheight="32" tilecount="3" columns="0">
  <tileoffset x="2" y="-4"/>
  <grid orientation="orthogonal" width="1" height="1"/>
  <tile id="0" type="tree"><image source="tree.png" width="64" height="32"/>
   <properties><property name="solid" type="bool" value="true"/></properties></tile>
  <tile id="2" x="8" y="4" width="16" height="16"><image source="sheet.png" width="64" height="64"/>
   <animation><frame tileid="0" duration="100"/><frame tileid="2" duration="50"/></animation></tile>
 </tileset>)");
    TMXMapInfo info;
    std::string error;
    ASSERT_TRUE(parse(info, text, error)) << error;
    const auto& ts = info.getTilesets().at(0);
    // The tileset has no image of its own; each listed tile brings one, which is why columns is 0.
    EXPECT_TRUE(ts.isImageCollection());
    EXPECT_EQ(ts.tileOffset, qe::Vec2(2, -4));
    // tileInfo takes a map gid, not the tile's id: gid 1 is firstgid 1 plus id 0.
    const qe::TMXTileInfo* tree = ts.tileInfo(1);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->imagePath, "lv/tree.png");
    EXPECT_EQ(tree->type, "tree");
    EXPECT_EQ(tree->properties.at("solid"), Value(true));
    // A tile without a sub-rectangle uses its whole image.
    EXPECT_EQ(ts.rectForGid(1), qe::Rect(0, 0, 64, 32));
    // Flip bits must be removed before the lookup. What is left is gid 3, id 2, whose own x, y,
    // width and height cut a piece out of the 64 x 64 sheet.
    EXPECT_EQ(ts.rectForGid(3 | qe::kTileFlippedVertically), qe::Rect(8, 4, 16, 16));
    ASSERT_EQ(ts.tileInfo(3)->animation.size(), 2u);
    // A frame is a pair of tile id and duration, and the id stays local to the tileset instead of
    // becoming a gid.
    EXPECT_EQ(ts.tileInfo(3)->animation[1], std::make_pair(2, 50));
    // Gid 2 is id 1, which lies within the tile count but has no <tile> element, so callers must
    // be ready for null.
    EXPECT_EQ(ts.tileInfo(2), nullptr);
}
