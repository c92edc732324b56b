// Every world's kit as the section layouts and the hub use it: a tile set, the scenery
// pieces at the sizes the layouts place them, far, middle and near backdrops for each of
// its looks, a hub map page with the trail through its level places, and its music.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "engine/backend/Backend.h"
#include "engine/image/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/LayoutDocument.h"
#include "engine_audio/DecodedSound.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Theme {
    const char* name;
    std::vector<std::string> looks; // "" is the theme's own look; others are bg_THEME_LOOK_*
    const char* music;
    bool drawnToRepeat; // repeats across its width as it is; the older ones are laid mirrored
    std::vector<std::string> extraPieces;
};

const std::vector<Theme>& Themes()
{
    static const std::vector<Theme> themes = {
        {"ruins", {""}, "beijing_1", false, {"lamp"}},
        {"factory", {""}, "beijing_1", false, {}},
        {"ice", {""}, "beijing_2", false, {"lamp"}},
        {"canyon", {"", "dusk"}, "beijing_3", true, {"lamp", "lift"}},
        {"jungle", {"", "rain"}, "beijing_4", true, {"lamp", "lift"}},
        {"forge", {"", "night"}, "beijing_5", true, {"lamp", "lift"}},
        {"skyfort", {"", "storm"}, "beijing_6", true, {"lamp", "lift", "conveyor"}},
    };
    return themes;
}

struct Size2 {
    int w, h;
};

// The pieces the section layouts place, at the sizes they are placed at.
const std::map<std::string, Size2>& PieceSizes()
{
    static const std::map<std::string, Size2> sizes = {
        {"ground", {128, 128}}, {"ground_col", {32, 128}}, {"ground_end_l", {32, 128}}, {"ground_end_r", {32, 128}},
        {"pit", {96, 128}},     {"platform", {160, 32}},   {"gate", {40, 300}},         {"lamp", {32, 96}},
        {"lift", {128, 32}},    {"conveyor", {160, 32}},
    };
    return sizes;
}

std::string BackdropName(const Theme& t, const std::string& look, const char* depth)
{
    return std::string("bg_") + t.name + (look.empty() ? "" : "_" + look) + "_" + depth;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Ink(const qe::Color4B& c)
{
    // The outline colour, #221a26, give or take the edge's antialiasing.
    return c.a > 200 && std::abs(c.r - 0x22) + std::abs(c.g - 0x1a) + std::abs(c.b - 0x26) < 60;
}

// Rows in which two columns of a picture differ clearly (colour or coverage).
int RowsApart(const qe::Image& img, int a, int b)
{
    a = ((a % img.width) + img.width) % img.width;
    b = ((b % img.width) + img.width) % img.width;
    int n = 0;
    for (int y = 0; y < img.height; ++y) {
        const qe::Color4B p = img.pixel(a, y), q = img.pixel(b, y);
        if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a) > 48) ++n;
    }
    return n;
}

// Laid end to end, the last column meets the first. A seam is a change there that the
// columns around it do not share: a slanting edge that runs through the join changes its
// neighbours as much, a cut does not.
::testing::AssertionResult RepeatsWithoutASeam(const qe::Image& img)
{
    const int seam = RowsApart(img, img.width - 1, 0);
    int around = 0;
    for (int k = 1; k <= 3; ++k) {
        around = std::max(around, RowsApart(img, img.width - 1 - k, img.width - k));
        around = std::max(around, RowsApart(img, k - 1, k));
    }
    if (seam <= 4 + 2 * around) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the join of the last column to the first differs in " << seam
                                         << " rows, the columns beside it in at most " << around;
}

class ThemeKits : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* res = std::getenv("QUOREL_RESOURCES");
        const char* src = std::getenv("QUOREL_SOURCE");
        if (!res || !src) GTEST_SKIP() << "QUOREL_RESOURCES / QUOREL_SOURCE not set";
        res_ = res;
        src_ = src;
        std::string error;
        ASSERT_TRUE(qe::Backend::installPlatform(error)) << error;
    }
    ::testing::AssertionResult Load(const std::string& rel, qe::Image& img)
    {
        const fs::path p = fs::path(res_) / rel;
        if (!fs::exists(p)) return ::testing::AssertionFailure() << rel << " is not in the built resources";
        std::string error;
        if (!qe::TextureCache::decodeFile(p.string(), img, error) || img.empty())
            return ::testing::AssertionFailure() << rel << " does not decode: " << error;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Sized(const std::string& rel, int w, int h)
    {
        qe::Image img;
        if (auto r = Load(rel, img); !r) return r;
        if (img.width != w || img.height != h)
            return ::testing::AssertionFailure()
                   << rel << " is " << img.width << " x " << img.height << ", not " << w << " x " << h;
        return ::testing::AssertionSuccess();
    }
    // The tile names of a built tile set, in order.
    std::vector<std::string> TileNames(const std::string& theme)
    {
        pugi::xml_document tsx;
        std::vector<std::string> out;
        if (!tsx.load_file((fs::path(res_) / "ress/scene/tiles" / (theme + ".tsx")).c_str())) return out;
        for (auto p : tsx.select_nodes("//tile/properties/property[@name='name']"))
            out.push_back(p.node().attribute("value").value());
        return out;
    }
    std::string res_, src_;
};

TEST_F(ThemeKits, EveryThemeHasItsTilesSceneryPiecesAndBackdrops)
{
    for (const Theme& t : Themes()) {
        SCOPED_TRACE(t.name);
        const auto tiles = TileNames(t.name);
        ASSERT_FALSE(tiles.empty()) << "no tile set ress/scene/tiles/" << t.name << ".tsx";
        const std::set<std::string> named(tiles.begin(), tiles.end());
        for (const char* n :
             {"ground_top_left", "ground_top", "ground_top_right", "ground_fill", "ground_left", "ground_right",
              "ground_bottom", "ground_single", "platform_left", "platform_mid", "platform_right", "ledge_left",
              "ledge_mid", "ledge_right", "wall", "wall_top", "spikes", "pit_top", "pit_fill"})
            EXPECT_TRUE(named.count(n)) << "the tile set has no " << n;

        const std::string scenery = std::string("ress/scene/scenery/") + t.name + "_";
        for (const char* p : {"ground", "ground_col", "ground_end_l", "ground_end_r", "pit", "platform", "gate"})
            EXPECT_TRUE(Sized(scenery + p + ".png", PieceSizes().at(p).w, PieceSizes().at(p).h));
        for (const auto& p : t.extraPieces)
            EXPECT_TRUE(Sized(scenery + p + ".png", PieceSizes().at(p).w, PieceSizes().at(p).h));
        qe::Image ledge;
        EXPECT_TRUE(Load(scenery + "ledge.png", ledge));
        if (!ledge.empty()) {
            EXPECT_EQ(ledge.height, 32);
            EXPECT_GE(ledge.width, 160);
            EXPECT_LE(ledge.width, 320);
        }
        int decorations = 0;
        for (const auto& n : tiles)
            if (n.rfind("deco_", 0) == 0) {
                EXPECT_TRUE(Sized(scenery + n + ".png", 32, 32));
                ++decorations;
            }
        EXPECT_GE(decorations, 4) << "props to vary the levels by";

        for (const auto& look : t.looks) {
            SCOPED_TRACE(look.empty() ? "own look" : look);
            qe::Image far, mid, near;
            ASSERT_TRUE(Load("ress/scene/bg/" + BackdropName(t, look, "far") + ".png", far));
            ASSERT_TRUE(Load("ress/scene/bg/" + BackdropName(t, look, "mid") + ".png", mid));
            ASSERT_TRUE(Load("ress/scene/bg/" + BackdropName(t, look, "near") + ".png", near));
            EXPECT_EQ(far.width, 960);
            EXPECT_EQ(far.height, 640);
            EXPECT_EQ(mid.width, 1440);
            EXPECT_EQ(mid.height, 420);
            EXPECT_EQ(near.width, 1920);
            EXPECT_EQ(near.height, 260);
            int seeThrough = 0;
            for (int y = 0; y < far.height; y += 4)
                for (int x = 0; x < far.width; x += 4) seeThrough += far.pixel(x, y).a != 255;
            EXPECT_EQ(seeThrough, 0) << "the far layer is the sky: nothing shows through it";
            for (const qe::Image* layer : {&mid, &near}) {
                int clear = 0;
                for (int x = 0; x < layer->width; ++x) clear += layer->pixel(x, 0).a == 0;
                EXPECT_GE(clear, layer->width / 2) << "clear above the skyline, so the layer behind shows";
            }
        }
    }
}

// No two worlds look alike where the hero walks: the ground pieces' mean colours differ.
TEST_F(ThemeKits, NoTwoThemesGroundsLookAlike)
{
    struct Mean {
        double r, g, b;
    };
    std::vector<std::pair<std::string, Mean>> means;
    for (const Theme& t : Themes()) {
        qe::Image img;
        ASSERT_TRUE(Load(std::string("ress/scene/scenery/") + t.name + "_ground.png", img));
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const auto c = img.pixel(x, y);
                r += c.r, g += c.g, b += c.b;
            }
        const double n = double(img.width) * img.height;
        means.push_back({t.name, Mean{r / n, g / n, b / n}});
    }
    for (size_t i = 0; i < means.size(); ++i)
        for (size_t j = i + 1; j < means.size(); ++j) {
            const auto &a = means[i].second, &b = means[j].second;
            const double apart = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
            EXPECT_GT(apart, 40.0) << means[i].first << " and " << means[j].first << " have grounds of one colour";
        }
}

TEST_F(ThemeKits, BackdropsDrawnToRepeatDoSoWithoutASeam)
{
    int layers = 0;
    for (const Theme& t : Themes()) {
        if (!t.drawnToRepeat) continue;
        for (const auto& look : t.looks)
            for (const char* depth : {"far", "mid", "near"}) {
                const std::string name = BackdropName(t, look, depth);
                qe::Image img;
                ASSERT_TRUE(Load("ress/scene/bg/" + name + ".png", img));
                EXPECT_TRUE(RepeatsWithoutASeam(img)) << name;
                ++layers;
            }
    }
    EXPECT_EQ(layers, 24);
}

// The seam check sees a cut: each far layer laid end to end after losing its last third
// no longer joins.
TEST_F(ThemeKits, ABackdropCutShortShowsItsSeam)
{
    for (const Theme& t : Themes()) {
        if (!t.drawnToRepeat) continue;
        qe::Image img;
        ASSERT_TRUE(Load("ress/scene/bg/" + BackdropName(t, "", "far") + ".png", img));
        ASSERT_TRUE(RepeatsWithoutASeam(img));
        qe::Image cut;
        cut.width = img.width * 2 / 3;
        cut.height = img.height;
        cut.pixels.resize(size_t(cut.width) * cut.height * 4);
        for (int y = 0; y < cut.height; ++y)
            for (int x = 0; x < cut.width; ++x) cut.setPixel(x, y, img.pixel(x, y));
        EXPECT_FALSE(RepeatsWithoutASeam(cut)) << t.name;
    }
}

// The hub's map pages: a picture for each, and on it the trail runs through the places
// where the layout puts the level buttons (the picture is drawn to the layout).
TEST_F(ThemeKits, EveryMapPageHasItsPictureWithTheTrailThroughItsLevels)
{
    const fs::path file = fs::path(src_) / "content/ress/ui/map_main.ccbi";
    const std::string text = ReadAll(file);
    qe::LayoutDocument doc;
    std::string error;
    ASSERT_TRUE(qe::parseLayout(text.data(), text.size(), file.string(), doc, error)) << error;
    const qe::LayoutNodeDesc* pages = nullptr;
    std::vector<const qe::LayoutNodeDesc*> todo{&doc.root};
    while (!todo.empty() && !pages) {
        const qe::LayoutNodeDesc* n = todo.back();
        todo.pop_back();
        if (n->id == "map_pages") pages = n;
        for (const auto& c : n->children) todo.push_back(&c);
    }
    ASSERT_NE(pages, nullptr) << "the map layout has no map_pages";

    int pictures = 0;
    for (const auto& page : pages->children) {
        const qe::LayoutNodeDesc* sprite = nullptr;
        std::vector<qe::Vec2> levels;
        for (const auto& c : page.children) {
            if (c.kind == qe::LayoutKind::Sprite && c.file.rfind("hub/map_bg_", 0) == 0) sprite = &c;
            if (c.kind == qe::LayoutKind::Button) levels.push_back(c.position);
        }
        if (!sprite) continue;
        ++pictures;
        SCOPED_TRACE(sprite->file);
        qe::Image img;
        ASSERT_TRUE(Load("ress/ui/" + sprite->file, img));
        EXPECT_EQ(img.width, 1136);
        EXPECT_EQ(img.height, 480);
        ASSERT_EQ(levels.size(), 5u);
        // Layout y runs up, the picture's down; the sprite is centred on its position.
        const float left = sprite->position.x - img.width / 2.f, top = sprite->position.y + img.height / 2.f;
        auto at = [&](float x, float y) { return qe::Vec2{x - left, top - y}; };
        // Between two levels, across the line joining them: the trail's fill along the
        // line and its ink edges 6 to 14 pixels to either side (the buttons sit within a
        // pixel or two of the trail's bends).
        for (size_t i = 0; i + 1 < levels.size(); ++i) {
            const qe::Vec2 a = at(levels[i].x, levels[i].y), b = at(levels[i + 1].x, levels[i + 1].y);
            const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            const float nx = -dy / len, ny = dx / len;
            for (float s : {0.3f, 0.5f, 0.7f}) {
                const float cx = a.x + dx * s, cy = a.y + dy * s;
                auto pixel = [&](float t) {
                    return img.pixel(int(std::lround(cx + nx * t)), int(std::lround(cy + ny * t)));
                };
                bool fill = true, inkBefore = false, inkAfter = false;
                for (int t = -5; t <= 5; ++t) fill = fill && !Ink(pixel(float(t)));
                for (int t = 6; t <= 14; ++t) {
                    inkAfter = inkAfter || Ink(pixel(float(t)));
                    inkBefore = inkBefore || Ink(pixel(float(-t)));
                }
                EXPECT_TRUE(fill && inkBefore && inkAfter)
                    << "no trail from level " << i + 1 << " to " << i + 2 << " at " << cx << ", " << cy;
            }
        }
    }
    EXPECT_EQ(pictures, 6);
}

TEST_F(ThemeKits, EachNewThemeHasMusicOfItsOwnThatLoops)
{
    std::string why;
    auto mixer = soundtest::OpenMixer(why);
    if (!mixer) GTEST_SKIP() << "no audio device opens, even on the dummy driver: " << why;
    std::map<std::string, std::string> bytes; // track -> file
    std::set<std::string> tracks;
    for (const Theme& t : Themes()) tracks.insert(t.music);
    for (const auto& name : tracks) bytes[name] = ReadAll(fs::path(res_) / "ress/sound" / (name + ".mp3"));
    int checked = 0;
    for (const Theme& t : Themes()) {
        if (!t.drawnToRepeat) continue;
        SCOPED_TRACE(t.music);
        const fs::path file = fs::path(res_) / "ress/sound" / (std::string(t.music) + ".mp3");
        const auto d = soundtest::Decode(file.string());
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_GE(d.Seconds(), 20.0);
        EXPECT_LE(d.Seconds(), 40.0);
        EXPECT_GT(soundtest::Db(soundtest::Peak(d.mono)), -6.f);
        // Across the loop point no 5 ms stretch falls silent.
        const size_t window = static_cast<size_t>(d.rate / 200);
        const long reach = d.rate / 20;
        float quietest = 1;
        for (long at = -reach; at < reach; at += static_cast<long>(window) / 2)
            quietest = std::min(quietest, soundtest::LoopRms(d.mono, at, window));
        EXPECT_GT(soundtest::Db(quietest), -50.f);
        for (const auto& [other, content] : bytes) {
            if (other == t.music) continue;
            EXPECT_NE(content, bytes[t.music]) << t.music << " is a copy of " << other;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

} // namespace
