// What the art build makes of content/art: every picture, atlas and tile set the game and
// its content name is there and reads; a packed atlas holds exactly the parts its SVG
// draws, at the SVG's density; the rigs size their attachments from those parts.
#include <gtest/gtest.h>
#include <json/json.h>
#include <pugixml.hpp>

#include "engine/base/FileUtils.h"
#include "engine/base/Ref.h"
#include "engine/image/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "engine/ui/LayoutDocument.h"
#include "support/GameEnvironmentTest.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// getenv returns null for an unset variable, and a std::string must not be built from null, so
// unset and empty both come back as an empty string.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Binary mode keeps the bytes as they are, so a carriage return at a line's end survives and
// Column has to strip it. A file that cannot be opened gives an empty string and no error; the
// caller notices by what is then absent.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ArtBuild : public GameEnvironmentTest {
protected:
    void SetUp() override
    {
        // The source folder is checked before the base set-up because GTEST_SKIP returns from
        // SetUp at once: without the sources no game environment is started.
        src_ = Env("QUOREL_SOURCE");
        if (src_.empty()) GTEST_SKIP() << "QUOREL_SOURCE is not set: the content sources are needed";
        GameEnvironmentTest::SetUp();
        res_ = GameEnvironment::builtResources();
    }
    // A picture under ress/ that decodes, with its size.
    ::testing::AssertionResult Picture(const std::string& rel, int* w = nullptr, int* h = nullptr)
    {
        // Returns an AssertionResult rather than a bool, so a failed EXPECT_TRUE prints which of
        // the three steps went wrong. The sizes are written on success alone; after a failure w
        // and h keep what the caller put there.
        fs::path p = fs::path(res_) / rel;
        if (!fs::exists(p)) return ::testing::AssertionFailure() << rel << " is not in the built resources";
        qe::Image img;
        std::string error;
        if (!qe::TextureCache::decodeFile(p.string(), img, error))
            return ::testing::AssertionFailure() << rel << " does not decode: " << error;
        if (img.empty()) return ::testing::AssertionFailure() << rel << " is empty";
        if (w) *w = img.width;
        if (h) *h = img.height;
        return ::testing::AssertionSuccess();
    }
    // The column of a shipped table (source CSV: name row, two rows for people, data).
    std::vector<std::string> Column(const std::string& table, const std::string& column)
    {
        std::istringstream in(ReadAll(fs::path(src_) / "content/data" / table));
        std::vector<std::string> out;
        std::string line;
        // col stays -1 until the header row names the column, so a table without it yields no
        // values and fails the check at the end.
        int col = -1, row = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> cells;
            std::string cell;
            bool quoted = false;
            // Quotes switch the quoted state and are dropped, and a comma inside them belongs to
            // the cell: a,"b,c",d becomes a / b,c / d. The state starts afresh on each line, so a
            // cell cannot contain a line break.
            for (char c : line) {
                if (c == '"')
                    quoted = !quoted;
                else if (c == ',' && !quoted)
                    cells.push_back(cell), cell.clear();
                else
                    cell += c;
            }
            // The last cell has no comma after it, so it is added here.
            cells.push_back(cell);
            // The row count goes up during this test: the header is handled with row going from 0
            // to 1, the next two lines leave it at 2 and 3, and the fourth line makes it 4, the
            // first to pass row > 3.
            if (row++ == 0) {
                for (size_t i = 0; i < cells.size(); ++i)
                    if (cells[i] == column) col = int(i);
            } else if (row > 3 && col >= 0 && size_t(col) < cells.size() && !cells[size_t(col)].empty()) {
                // Empty cells are left out, so the result carries no row numbers. Entry i of two
                // columns belongs to the same row only if neither column has gaps before it.
                out.push_back(cells[size_t(col)]);
            }
        }
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_GE(col, 0) << table << " has no column " << column;
        return out;
    }
    std::string res_, src_;
};

// The pictures named by the tables, the layouts, the particle effects and the screens'
// code (fixed names of the logo, loading, HUD and hub screens).
TEST_F(ArtBuild, EveryPictureTheContentNamesIsBuilt)
{
    // Names are gathered first and checked together at the end. The set folds duplicates, so an
    // icon shared by several table rows is decoded once.
    std::set<std::string> wanted;
    for (const char* t : {"equip.csv", "item.csv"})
        for (const auto& icon : Column(t, "icon")) wanted.insert("ress/ui/icon/" + icon + ".png");
    // Guards against a table that reads as empty, which would otherwise leave nothing to check and
    // pass. It counts distinct icons of both tables, not rows.
    EXPECT_GE(wanted.size(), 21u);
    for (const char* n : {"logo", "loading"}) wanted.insert(std::string("ress/") + n + ".png");
    for (const char* n : {"loadingback",        "zhuanlun",     "zhuanxiaoniao", "fangxback",   "tiao",
                          "anniu_gongji",       "anniu_jineng", "jineng_cd",     "xutiao_qian", "guaiwu_xutiao",
                          "guaiwu_xutiao_back", "sysj",         "jsgws",         "boss",        "juanzhou",
                          "hongdian",           "wuqi_bj_p",    "wuqi_bj_l",     "wuqi_suo",    "map_suo1"})
        wanted.insert(std::string("ress/ui/icon/") + n + ".png");
    for (const char* n :
         {"ccbResources/xingxing_1", "ccbResources/xingxing_2", "ccbResources/Xin/jb", "ccbResources/Xin/c_z_h_j"})
        wanted.insert(std::string("ress/ui/") + n + ".png");
    // Eleven themes with three depths each: 33 backdrops, such as ress/scene/bg/bg_ice_far.png.
    for (const char* theme : {"ruins", "factory", "ice", "canyon", "canyon_dusk", "jungle", "jungle_rain", "forge",
                              "forge_night", "skyfort", "skyfort_storm"})
        for (const char* depth : {"far", "mid", "near"})
            wanted.insert(std::string("ress/scene/bg/bg_") + theme + "_" + depth + ".png");
    for (const char* n : {"portal", "moving_floor", "coin_0", "pickup_weapon", "pickup_health"})
        wanted.insert(std::string("ress/scene/objects/") + n + ".png");
    for (const char* n : {"zidan", "zidan_guai", "daodan", "shoulei", "huoyan", "qiangkou", "baozha_0", "jizhong"})
        wanted.insert(std::string("ress/effect/") + n + ".png");

    // Layouts name pictures relative to their own folder.
    int layoutPictures = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(src_) / "content/ress"))
        if (e.path().extension() == ".ccbi") {
            const std::string text = ReadAll(e.path());
            // The folder is taken relative to content, so it starts with ress and can be joined to
            // a picture name: a layout in content/ress/ui gives ress/ui, the same path the built
            // resources use.
            const std::string dir = fs::relative(e.path().parent_path(), fs::path(src_) / "content").string();
            qe::LayoutDocument doc;
            std::string error;
            ASSERT_TRUE(qe::parseLayout(text.data(), text.size(), e.path().string(), doc, error)) << error;
            // Walks the node tree with a stack of its own instead of recursion. The pointers lead
            // into doc, which must stay alive and unchanged until the stack is empty.
            std::vector<const qe::LayoutNodeDesc*> todo{&doc.root};
            while (!todo.empty()) {
                const qe::LayoutNodeDesc* n = todo.back();
                todo.pop_back();
                std::vector<std::string> files{n->file};
                files.insert(files.end(), std::begin(n->background), std::end(n->background));
                // The length test comes first because compare throws when its start lies past the
                // end of the string, as it would for an empty name. In ress/ui, a.png becomes
                // ress/ui/a.png. layoutPictures counts mentions, repeated ones too.
                for (const auto& f : files)
                    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".png") == 0)
                        // A name from the resource folder's root ("ress/...") stands as it is.
                        wanted.insert(f.rfind("ress/", 0) == 0 ? f : dir + "/" + f), ++layoutPictures;
                for (const auto& c : n->children) todo.push_back(&c);
            }
        }
    EXPECT_GE(layoutPictures, 5) << "the title layout names its backdrop, logo and buttons";
    // Particle effects name their picture beside the plist.
    for (const auto& e : fs::directory_iterator(fs::path(res_) / "ress/particle"))
        if (e.path().extension() == ".plist") {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file(e.path().c_str())) << e.path();
            // In a plist the value is the element after its key. pugixml drops text made of white
            // space alone by default, so the next sibling is the value and not the line break
            // between them.
            for (auto k : doc.select_nodes("//key[text()='textureFileName']"))
                wanted.insert("ress/particle/" + std::string(k.node().next_sibling().text().get()));
        }
    // EXPECT lets the loop go on, so one run lists all the pictures that are absent or do not
    // decode.
    for (const auto& rel : wanted) EXPECT_TRUE(Picture(rel)) << rel;
}

// Every actor the tables name, and the hero: a rig, an atlas and its page, read together
// by the skeleton player.
// The attack button fires whatever gun is in the hand (the weapon switcher's button shows
// which), so it shows no weapon: its white glyph is a sight, the same mirrored left to
// right and top to bottom, where a gun would point one way.
TEST_F(ArtBuild, TheAttackButtonShowsNoWeapon)
{
    const fs::path p = fs::path(res_) / "ress/ui/icon/anniu_gongji.png";
    qe::Image img;
    std::string error;
    ASSERT_TRUE(qe::TextureCache::decodeFile(p.string(), img, error)) << error;
    // A glyph pixel is fully opaque and nearly white. The blended pixels along the glyph's edge
    // fall below 240 and are left out, so smoothing does not count as asymmetry.
    auto glyph = [&img](int x, int y) {
        const qe::Color4B c = img.pixel(x, y);
        return c.a == 255 && c.r >= 240 && c.g >= 240 && c.b >= 240;
    };
    // Despite their names, mirroredX and mirroredY count the white pixels whose mirror image is
    // not white, so 0 means perfect symmetry. In a picture 100 wide, x 10 is paired with x 89.
    int white = 0, mirroredX = 0, mirroredY = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!glyph(x, y)) continue;
            ++white;
            if (!glyph(img.width - 1 - x, y)) ++mirroredX;
            if (!glyph(x, img.height - 1 - y)) ++mirroredY;
        }
    // At least a twentieth of the picture must be white; with no glyph at all both mismatch counts
    // would be 0 and the symmetry checks would pass. Those allow 2 percent: 1000 white pixels may
    // have 20 without a partner.
    EXPECT_GE(white, img.width * img.height / 20) << "a white glyph on the button";
    EXPECT_LE(mirroredX, white / 50) << "left and right alike";
    EXPECT_LE(mirroredY, white / 50) << "top and bottom alike";
}

TEST_F(ArtBuild, EveryActorHasItsRigAtlasAndPage)
{
    // Three models are listed by hand and the monster table adds its own; the set keeps a model
    // named in both places from being read twice.
    std::set<std::string> models{"hero_quorel", "boss_jixie", "guai_feiji"};
    for (const auto& m : Column("monster_property.csv", "model")) models.insert(m);
    for (const auto& m : models) {
        SCOPED_TRACE(m);
        std::string base = (fs::path(res_) / "ress/actor" / m).string();
        std::string error;
        qe::SkeletonData* data = qe::SkeletonData::createFromFiles(base + ".json", base + ".atlas", 1.f, error);
        ASSERT_NE(data, nullptr) << error;
        int w = 0, h = 0;
        ASSERT_TRUE(Picture("ress/actor/" + m + ".png", &w, &h));
        // The atlas states its page size and places its regions in those pixels. If the picture
        // had another size, the regions would cut out the wrong parts.
        EXPECT_EQ(w, data->getAtlas()->getPages()[0].width);
        EXPECT_EQ(h, data->getAtlas()->getPages()[0].height);
        // Empties the pool after each model, so that they do not pile up over the loop. data must
        // not be used after this.
        qe::AutoreleasePool::instance().drain();
    }
}

// A part's size in the SVG's own units, before the density is applied.
struct SvgPart {
    double w = 0, h = 0;
};

// An independent reading of an SVG source's parts: groups whose first element is a
// rect of class "frame".
std::map<std::string, SvgPart> PartsOf(const fs::path& svg, double& density, std::string& folder)
{
    // A source that does not load fails the EXPECT and then gives no parts, density 1 and an empty
    // folder, since pugixml's null nodes answer with defaults.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(svg.c_str())) << svg;
    pugi::xml_node root = doc.document_element();
    density = root.attribute("data-density").as_double(1.0);
    folder = root.attribute("data-folder").value();
    std::map<std::string, SvgPart> parts;
    // The class list is padded with spaces so that frame matches as a whole word: "frame wide"
    // counts, "frames" does not.
    for (auto x : doc.select_nodes("//g[*[1][self::rect and contains(concat(' ', @class, ' '), ' frame ')]]")) {
        // Skips comments and text ahead of the first element, so this is the same rect the query
        // matched.
        pugi::xml_node g = x.node(),
                       frame = g.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        // Parts are keyed by the group's id, so ids have to be unique within an SVG: a second
        // group with the same id would replace the first.
        parts[g.attribute("id").value()] = {frame.attribute("width").as_double(),
                                            frame.attribute("height").as_double()};
    }
    return parts;
}

// A packed atlas has one region per part of its SVG, of the part's size at the SVG's
// density, inside the page, overlapping no other; the rig's attachments keep the parts'
// design sizes, so the player draws them at design size whatever the density.
TEST_F(ArtBuild, PackedAtlasRegionsAreTheSvgParts)
{
    int atlases = 0;
    for (const auto& e : fs::directory_iterator(fs::path(src_) / "content/art/actors")) {
        if (e.path().extension() != ".svg") continue;
        ++atlases;
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        double density = 0;
        std::string folder;
        auto parts = PartsOf(e.path(), density, folder);
        EXPECT_EQ(folder, "actor");
        EXPECT_EQ(density, 2.0) << "actors are drawn at twice the design size";
        ASSERT_FALSE(parts.empty());
        std::string error;
        qe::Atlas* atlas =
            qe::Atlas::createFromFile((fs::path(res_) / "ress/actor" / (name + ".atlas")).string(), error, false);
        ASSERT_NE(atlas, nullptr) << error;
        std::set<std::string> seen;
        const auto& regions = atlas->getRegions();
        for (size_t i = 0; i < regions.size(); ++i) {
            const auto& r = regions[i];
            seen.insert(r.name);
            // Looks the region up by name, and the ASSERT below stops the test when there is no
            // such part, because p is dereferenced right after it.
            auto p = parts.find(r.name);
            ASSERT_NE(p, parts.end()) << "region " << r.name << " is no part of the SVG";
            // Regions are whole pixels, so the scaled size is rounded to the nearest: a part 30.4
            // wide at density 2 is 60.8 and must be packed 61 wide.
            EXPECT_EQ(r.width, std::lround(p->second.w * density)) << r.name;
            EXPECT_EQ(r.height, std::lround(p->second.h * density)) << r.name;
            // Comparing with the earlier regions alone takes each pair once and never a region
            // with itself.
            for (size_t j = 0; j < i; ++j) {
                const auto& o = regions[j];
                // Two boxes are apart when one ends at or before the start of the other on either
                // axis. Touching edges are allowed: a region at x 0, 10 wide, and one at x 10
                // pass, so no gap is demanded.
                bool apart =
                    r.x + r.width <= o.x || o.x + o.width <= r.x || r.y + r.height <= o.y || o.y + o.height <= r.y;
                EXPECT_TRUE(apart) << r.name << " overlaps " << o.name;
            }
        }
        // The other direction: the loop above shows that a region is a part, this one that no part
        // was left out.
        for (const auto& [id, part] : parts) EXPECT_TRUE(seen.count(id)) << "part " << id << " is not packed";

        Json::Value rig;
        std::istringstream in(ReadAll(fs::path(res_) / "ress/actor" / (name + ".json")));
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &rig, &error)) << error;
        int attachments = 0;
        // A rig without a default skin reads as null here and the loop does nothing; the count of
        // attachments after it catches that.
        for (const auto& slot : rig["skins"]["default"])
            for (const auto& key : slot.getMemberNames()) {
                const Json::Value& a = slot[key];
                // An attachment may name its picture; without a name the key itself is the part.
                const std::string part = a.get("name", key).asString();
                ASSERT_TRUE(parts.count(part)) << key << " shows " << part << ", which the SVG does not draw";
                // The rig keeps sizes without the density: a part 30 wide takes 60 pixels in the
                // atlas but stays 30 here.
                EXPECT_NEAR(a["width"].asDouble(), parts[part].w, 0.01) << key;
                EXPECT_NEAR(a["height"].asDouble(), parts[part].h, 0.01) << key;
                ++attachments;
            }
        EXPECT_GT(attachments, 0);
        qe::AutoreleasePool::instance().drain();
    }
    // An exact count, so adding or removing an actor SVG means changing this number.
    EXPECT_EQ(atlases, 16);
}

// The hero holds a shape of its own for every weapon the equipment table gives the hero.
TEST_F(ArtBuild, TheHeroHoldsEveryWeaponOfTheTable)
{
    std::string error;
    std::string base = (fs::path(res_) / "ress/actor/hero_quorel").string();
    qe::SkeletonData* data = qe::SkeletonData::createFromFiles(base + ".json", base + ".atlas", 1.f, error);
    ASSERT_NE(data, nullptr) << error;
    // The three columns are read separately and joined by index, which relies on Column having
    // dropped no empty cell in any of them.
    const auto ids = Column("equip.csv", "ID");
    const auto groups = Column("equip.csv", "group");
    const auto icons = Column("equip.csv", "icon");
    ASSERT_EQ(ids.size(), groups.size());
    int held = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (groups[i] == "100") continue; // the monsters' own attacks
        // Group 201 is looked for in the blade slot, all other groups that get here in the gun
        // slot. The attachment's name in that slot has to equal the icon in the table.
        const int slot = data->findSlotIndex(groups[i] == "201" ? "blade" : "gun");
        ASSERT_GE(slot, 0);
        EXPECT_NE(data->getDefaultSkin()->find(slot, icons[i]), nullptr)
            << "no shape " << icons[i] << " for weapon " << ids[i];
        ++held;
    }
    // Keeps the test from passing when the table has no rows left after the monsters' groups are
    // skipped.
    EXPECT_GE(held, 12);
    qe::AutoreleasePool::instance().drain();
}

// Tile sets read as Tiled tile sets: 32 x 32 tiles, the image of the size the set says,
// and every tile named.
TEST_F(ArtBuild, TileSetsReadAsTiledTileSets)
{
    int sets = 0;
    for (const auto& e : fs::directory_iterator(fs::path(src_) / "content/art/tiles")) {
        if (e.path().extension() != ".svg") continue;
        ++sets;
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        double density = 0;
        std::string folder;
        auto parts = PartsOf(e.path(), density, folder);
        EXPECT_EQ(folder, "scene/tiles");
        // A tile set is read through a map, so this builds the smallest one that refers to it: one
        // layer with a single cell holding tile 1.
        const std::string map =
            "<map version=\"1.10\" orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"32\" "
            "tileheight=\"32\"><tileset firstgid=\"1\" source=\"" +
            name +
            ".tsx\"/>"
            "<layer name=\"g\" width=\"1\" height=\"1\"><data encoding=\"csv\">1</data></layer></map>";
        qe::TMXMapInfo info;
        std::string error;
        // The map's text comes from memory; this path tells the parser which folder the .tsx name
        // is relative to.
        const std::string at = (fs::path(res_) / "ress/scene/tiles/probe.tmx").string();
        ASSERT_TRUE(info.parseXml(map.data(), map.size(), at, error)) << error;
        ASSERT_EQ(info.getTilesets().size(), 1u);
        const auto& ts = info.getTilesets()[0];
        EXPECT_EQ(ts.tileSize.width, 32.f);
        EXPECT_EQ(ts.tileSize.height, 32.f);
        EXPECT_EQ(ts.tileCount, int(parts.size()));
        EXPECT_GE(ts.tileCount, 20) << "ground, platforms, ledges, walls, hazards and decorations";
        int w = 0, h = 0;
        ASSERT_TRUE(Picture("ress/scene/tiles/" + name + ".png", &w, &h));
        EXPECT_EQ(float(w), ts.imageSize.width);
        EXPECT_EQ(float(h), ts.imageSize.height);
        // Columns of 32 pixels fill the picture's width exactly, which leaves no room for margins
        // or spacing between tiles.
        EXPECT_EQ(w, ts.columns * 32);
        // The set is read again as plain XML to get at the name property of its tiles, which must
        // include the ids of all the SVG's parts.
        pugi::xml_document tsx;
        ASSERT_TRUE(tsx.load_file((fs::path(res_) / "ress/scene/tiles" / (name + ".tsx")).c_str()));
        std::set<std::string> named;
        for (auto p : tsx.select_nodes("//tile/properties/property[@name='name']"))
            named.insert(p.node().attribute("value").value());
        for (const auto& [id, part] : parts) EXPECT_TRUE(named.count(id)) << id;
        // The kinds each set has to offer whatever its theme, so a new tile set needs parts with
        // these ids.
        for (const char* kind : {"ground_top", "platform_mid", "ledge_mid", "wall", "spikes", "pit_top"})
            EXPECT_TRUE(named.count(kind)) << kind;
    }
    // A lower bound, unlike the actors' exact count: further sets can be added without touching
    // it.
    EXPECT_GE(sets, 7);
}

} // namespace
