/*
 * Feeds atlas and skeleton text to the engine's readers and checks both what they accept and the
 * exact message for what they refuse. The atlas tests parse strings held in memory under a made-up
 * path, so page images are touched only where a test writes real files and calls checkPages after
 * parse. The skeleton tests start from the small skeleton, atlas and page image that SkeletonFiles
 * writes to a folder before each test. Refusals are matched on text, so rewording an engine
 * message, or shifting the file, line or key it names, fails a test here.
 */
#include "SkeletonFiles.h"

#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace qe;

namespace {

// The path names no file that has to exist: it supplies the prefix of error messages and the
// folder that page names are resolved against, which is how "hero.png" becomes "art/hero.png".
bool parseAtlas(Atlas& atlas, const std::string& text, std::string& error)
{
    return atlas.parse(text.data(), text.size(), "art/hero.atlas", error);
}

} // namespace

// One set of expectations runs over both spellings, so the two texts must keep describing the same
// page and regions. The new form folds xy and size into bounds, and offset and orig into offsets,
// with the offset first: "1, 2, 12, 6" is offset 1, 2 and original size 12 x 6.
TEST(Atlas, ReadsTheOldAndTheNewFieldNames)
{
    // The leading newline is part of the case: a blank line before the first page must not count
    // as an empty page.
    const std::string oldFormat =
        "\nhero.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Nearest\nrepeat: xy\n"
        "head\n  rotate: true\n  xy: 10, 2\n  size: 8, 4\n  orig: 12, 6\n  offset: 1, 2\n  index: 3\n"
        "gun\n  rotate: false\n  xy: 0, 16\n  size: 16, 8\n  orig: 16, 8\n  offset: 0, 0\n  index: -1\n";
    // Here gun leaves out rotate, offsets and index, so it also covers the defaults; the old form
    // spells all of them out.
    const std::string newFormat = "hero.png\n  size: 64, 32\n  filter: Linear, Nearest\n  repeat: xy\n  pma: true\n"
                                  "head\n  index: 3\n  bounds: 10, 2, 8, 4\n  offsets: 1, 2, 12, 6\n  rotate: 90\n"
                                  "gun\n  bounds: 0, 16, 16, 8\n";
    for (const std::string* text : {&oldFormat, &newFormat}) {
        Atlas atlas;
        std::string error;
        ASSERT_TRUE(parseAtlas(atlas, *text, error)) << error;
        ASSERT_EQ(atlas.getPages().size(), 1u);
        const AtlasPage& page = atlas.getPages()[0];
        EXPECT_EQ(page.imagePath, "art/hero.png");
        EXPECT_EQ(page.width, 64);
        EXPECT_EQ(page.minFilter, Texture2D::Filter::Linear);
        EXPECT_EQ(page.magFilter, Texture2D::Filter::Nearest);
        EXPECT_TRUE(page.repeatX && page.repeatY);
        const AtlasRegion* head = atlas.findRegion("head");
        ASSERT_NE(head, nullptr);
        // "rotate: true" and "rotate: 90" must both end up as 90 degrees.
        EXPECT_EQ(head->degrees, 90);
        // The size stays that of the upright image, 8 x 4, although the rotated region takes up 4
        // x 8 on the page.
        EXPECT_EQ(head->width, 8);
        EXPECT_EQ(head->originalWidth, 12);
        EXPECT_EQ(head->offsetY, 2);
        EXPECT_EQ(head->index, 3);
        // Stored turned a quarter counter-clockwise in a 4 x 8 rectangle at (10, 2): the
        // image's bottom-left sits at the stored bottom-right.
        EXPECT_FLOAT_EQ(head->uv[0].x, 14.f / 64.f);
        // The stored rectangle ends at 10 + 4 = 14 across and 2 + 8 = 10 down. Texture v grows
        // downwards from the top of the page, so 10 / 32 is its lower edge.
        EXPECT_FLOAT_EQ(head->uv[0].y, 10.f / 32.f);
        EXPECT_FLOAT_EQ(head->uv[3].x, 10.f / 64.f);
        EXPECT_FLOAT_EQ(head->uv[3].y, 10.f / 32.f);
        const AtlasRegion* gun = atlas.findRegion("gun");
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->originalWidth, 16); // orig defaults to size
        EXPECT_FLOAT_EQ(gun->uv[0].x, 0.f);
        // For an upright region uv[0] is the bottom-left corner and uv[2] the top-right one: gun
        // starts 16 down and is 8 high, so its bottom is at 24 and its top at 16.
        EXPECT_FLOAT_EQ(gun->uv[0].y, 24.f / 32.f);
        EXPECT_FLOAT_EQ(gun->uv[2].x, 16.f / 64.f);
        EXPECT_FLOAT_EQ(gun->uv[2].y, 16.f / 32.f);
    }
}

// The blank line is what makes "b.png" a page image; "x", which follows the page fields directly,
// is a region name. Regions refer to their page by a zero-based index, so y on the second page has
// page 1.
TEST(Atlas, TwoPagesSeparatedByABlankLine)
{
    Atlas atlas;
    std::string error;
    ASSERT_TRUE(
        parseAtlas(atlas, "a.png\nsize: 4,4\nx\n bounds: 0,0,4,4\n\nb.png\nsize: 8,8\ny\n bounds: 4,4,4,4\n", error))
        << error;
    ASSERT_EQ(atlas.getPages().size(), 2u);
    EXPECT_EQ(atlas.findRegion("y")->page, 1);
    EXPECT_EQ(atlas.getPages()[1].imagePath, "art/b.png");
}

TEST(Atlas, BrokenAtlasesNameFileAndLine)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // In the "lies outside" case the region starts at 2 and is 4 long, so it ends at 6 on a page
    // of 4. The entries that give no line number check the wording alone.
    const Case cases[] = {
        {"", "art/hero.atlas: no pages"},
        {"size: 4,4\n", "art/hero.atlas:1: expected a page image name"},
        {"a.png\nformat: RGBA8888\nr\n", "art/hero.atlas:3: region 'r' has no size"},
        {"a.png\nsize: 4,4\nr\n size: 1,1\n split: 1,1\n", "art/hero.atlas:5: bad split"},
        {"a.png\nsize: 4,4\nr\n size: 1,1\n pad: 1,1,x,1\n", "art/hero.atlas:5: bad pad"},
        {"a.png\nsize: 0,4\n", "art/hero.atlas:2: bad page size"},
        {"a.png\nsize: 4,4\nr\n xy: 0,0\n", "region 'r' has no size"},
        {"a.png\nsize: 4,4\nr\n xy: 2,2\n size: 4,4\n", "art/hero.atlas:3: region 'r' lies outside its page"},
        {"a.png\nsize: 4,4\nr\n rotate: 45\n size: 1,1\n", "art/hero.atlas:4: bad rotate value '45'"},
        {"a.png\nsize: 4,4\nr\n xy: one, 2\n", "art/hero.atlas:4: bad xy"},
        {"a.png\nsize: 4,4\nfilter: Blurry,Linear\n", "art/hero.atlas:3: bad filter"},
        {"../../secret.png\nsize: 4,4\n",
         "art/hero.atlas:1: page image \"../../secret.png\" leaves the atlas's folder"},
        {"/etc/a.png\nsize: 4,4\n", "leaves the atlas's folder"},
    };
    for (const Case& c : cases) {
        Atlas atlas;
        std::string error;
        EXPECT_FALSE(parseAtlas(atlas, c.text, error)) << c.text;
        // The reason is looked for anywhere in the message, so an entry may hold just the part
        // that matters to it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        // A refused parse leaves no regions behind, even when some lines before the fault were
        // good.
        EXPECT_TRUE(atlas.getRegions().empty());
    }
}

// The frames stand in the text as 2, 0, 1 with another region in between, so neither file order
// nor adjacency can produce the expected result. The text also mixes in tabs, uneven spaces around
// commas and a field called "custom", none of which may stop the parse.
TEST(Atlas, FramesComeByIndexAndNinePatchesKeepSplitAndPad)
{
    Atlas atlas;
    std::string error;
    ASSERT_TRUE(parseAtlas(atlas,
                           "run.png\n\tsize:16,4\n\tpma:true\nrun\n\tbounds:8,0,4,4\n\tindex:2\nrun\n\tbounds:0,0,4,4\n"
                           "\tindex:0\nbox\n\tbounds:12,0,4,4\n\tsplit:1, 1,1 ,2\n\tpad:0,0,1,1\n\tcustom: 7\n"
                           "run\n\tbounds:4,0,4,4\n\tindex:1\n",
                           error))
        << error;
    EXPECT_TRUE(atlas.getPages()[0].premultipliedAlpha);
    std::vector<const AtlasRegion*> frames = atlas.findFrames("run");
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[size_t(i)]->index, i);
        // The frame with index i was placed at x = 4 * i (0, 4 and 8), so x shows that each index
        // kept its own rectangle.
        EXPECT_EQ(frames[size_t(i)]->x, 4 * i);
    }
    // Compares pointers: both lookups must return the same region object, not equal copies.
    EXPECT_EQ(atlas.findRegion("run", 1), frames[1]);
    EXPECT_EQ(atlas.findRegion("run", 3), nullptr);
    const AtlasRegion* box = atlas.findRegion("box");
    ASSERT_TRUE(box->hasSplit && box->hasPad);
    EXPECT_EQ(std::vector<int>(box->split, box->split + 4), std::vector<int>({1, 1, 1, 2}));
    EXPECT_EQ(std::vector<int>(box->pad, box->pad + 4), std::vector<int>({0, 0, 1, 1}));
    EXPECT_FALSE(frames[0]->hasSplit);
}

// Parsing and checking are separate steps. parse accepts every text here, including those whose
// page size is unknown or wrong, and checkPages then compares the pages with the image files and
// places the regions of a page that gave no size.
TEST(Atlas, APageWithoutASizeIsCheckedAgainstItsImage)
{
    std::string error;
    GameEnvironment env;
    ASSERT_TRUE(env.open("atlas_pages", GameEnvironment::Resources::Folder, error)) << error;
    const std::string dir = env.folder().string();
    Image img;
    // Every case below depends on this 8 x 4 size: a region at x = 4 and 4 wide ends exactly at 8
    // and fits, while one at x = 6 ends at 10 and does not. On the page that claims 16 x 16 the
    // same region would fit, so there the wrong size is what gets reported.
    img.allocate(8, 4, {255, 255, 255, 255});
    ASSERT_TRUE(platform()->savePng(img, dir + "/p.png", error)) << error;
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // checkPages looks for them.
    std::ofstream(dir + "/p.etc1") << "not an image";
    struct Case {
        const char* text;
        const char* refusal; // nullptr: the page reads
    } cases[] = {
        {"p.png\nformat: RGBA8888\nr\n  xy: 4, 0\n  size: 4, 4\n", nullptr},
        {"p.png\nformat: RGBA8888\nr\n  xy: 6, 0\n  size: 4, 4\n",
         "x.atlas:3: region 'r' lies outside its page 'p.png' (8 x 4)"},
        {"p.png\nsize: 16, 16\nr\n  xy: 6, 0\n  size: 4, 4\n",
         "x.atlas:1: page image 'p.png' is 8 x 4, the atlas says 16 x 16"},
        {"p.etc1\nsize: 8, 4\nr\n  xy: 0, 0\n  size: 4, 4\n",
         "x.atlas:1: page image 'p.etc1' is not a PNG or JPEG image"},
        {"\ngone.png\nr\n  xy: 0, 0\n  size: 4, 4\n", "x.atlas:2: page image 'gone.png' not found"},
    };
    for (const Case& c : cases) {
        Atlas atlas;
        ASSERT_TRUE(atlas.parse(c.text, std::strlen(c.text), dir + "/x.atlas", error)) << error;
        // Cleared so that the text matched below can come from checkPages alone.
        error.clear();
        const bool ok = atlas.checkPages(error);
        EXPECT_EQ(ok, c.refusal == nullptr) << c.text << " -> " << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        } else {
            EXPECT_EQ(atlas.getPages()[0].width, 8);
            // x = 4 on a page 8 wide gives 4 / 8 = 0.5.
            EXPECT_FLOAT_EQ(atlas.getRegions()[0].uv[0].x, 0.5f); // placed once the size is known
        }
    }
}

// The expected values are those of kTestSkeletonJson times two, so an edit there must be carried
// over here. Lengths, positions and attachment sizes double (arm x 20 becomes 40, box2 width 10
// becomes 20); angles and times do not.
TEST_F(SkeletonFiles, DataIsReadAtItsScale)
{
    RefPtr<SkeletonData> data(load(2.f));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getBones().size(), 4u);
    const BoneData& arm = data->getBones()[size_t(data->findBoneIndex("arm"))];
    EXPECT_EQ(data->getBones()[size_t(arm.parent)].name, "body");
    EXPECT_FLOAT_EQ(arm.x, 40.f);      // positions scale
    EXPECT_FLOAT_EQ(arm.length, 20.f); // lengths scale
    EXPECT_FLOAT_EQ(arm.rotation, -90.f);
    const Skin* skin = data->getDefaultSkin();
    ASSERT_NE(skin, nullptr);
    const RegionAttachment* box2 = skin->find(data->findSlotIndex("body_slot"), "box2");
    ASSERT_NE(box2, nullptr);
    EXPECT_EQ(box2->path, "box"); // "name" picks the region
    EXPECT_FLOAT_EQ(box2->width, 20.f);
    EXPECT_NE(box2->texture, nullptr);
    const Animation* attack = data->findAnimation("attack");
    ASSERT_NE(attack, nullptr);
    // The latest key sets the duration: the root's translation ends at 0.5, after the event at
    // 0.25.
    EXPECT_FLOAT_EQ(attack->duration, 0.5f);
    ASSERT_EQ(attack->events.size(), 1u);
    EXPECT_EQ(attack->events[0].name(), "onfire");
    EXPECT_EQ(attack->events[0].intValue, 3);          // key overrides
    EXPECT_EQ(attack->events[0].stringValue, "bang");  // default kept
    EXPECT_FLOAT_EQ(attack->bones[0].keys[1].a, 20.f); // translations scale
    EXPECT_FLOAT_EQ(data->findAnimation("walk")->duration, 1.f);
}

// Each text is as small as its fault allows, usually a single bone "a", so that no other check can
// fire first. The atlas is a good one, which leaves the JSON as the cause of every refusal.
TEST_F(SkeletonFiles, BrokenSkeletonsAreRefusedWithTheReason)
{
    std::string atlasError;
    RefPtr<Atlas> atlas(Atlas::createFromFile((dir / "test.atlas").string(), atlasError, false));
    ASSERT_TRUE(atlas) << atlasError;
    struct Case {
        const char* json;
        const char* reason;
    };
    // Positions in brackets count from zero, so bones[1] is the second bone and "rotate key 1" the
    // second key, whose 0.5 comes after 1. The unfinished object is 11 characters long, hence the
    // error at column 12, just past its end.
    const Case cases[] = {
        {"{\"bones\": [", "hero.json: not valid JSON: * Line 1, Column 12"},
        {"[]", "hero.json: top level: not a JSON object"},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
         "hero.json: not valid JSON"},
        {"{}", "hero.json: bones: missing or empty"},
        {R"({"bones":[{"name":"a"},{"name":"b","parent":"c"}]})", "bones[1] 'b': parent 'c' is not defined before it"},
        {R"({"bones":[{"name":"a"},{"name":"a","parent":"a"}]})", "bones[1] 'a': name used twice"},
        {R"({"bones":[{"name":"a","x":"left"}]})", "bones[0] 'a': 'x' is not a number"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"z"}]})", "slots[0] 's': bone 'z' does not exist"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a","color":"red"}]})",
         "'color' is not an RRGGBBAA colour"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"x":{"path":"nope"}}}}})",
         "skin 'default' slot 's' attachment 'x': region 'nope' is not in the atlas"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a","attachment":"q"}]})",
         "slot 's': setup attachment 'q' is not in the default skin"},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"bones":{"a":{"rotate":[{"time":1},{"time":0.5}]}}}}})",
         "animation 'x' bone 'a' rotate key 1: key times go backwards"},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"bones":{"b":{}}}}})", "animation 'x' bone 'b': no such bone"},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"events":[{"time":0,"name":"boom"}]}}})",
         "event 'boom' is not declared in 'events'"},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"bones":{"a":{"rotate":[{"curve":[2,0,0,1]}]}}}}})",
         "curve control x values must lie in 0..1"},
    };
    for (const Case& c : cases) {
        std::string error;
        SkeletonData* d = SkeletonData::createFromJson(c.json, atlas.get(), 1.f, "ress/actor/hero.json", error);
        EXPECT_EQ(d, nullptr) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
        // rfind with position 0 matches at the start only, so every message has to open with the
        // full path and not merely contain it.
        EXPECT_EQ(error.rfind("ress/actor/hero.json: ", 0), 0u) << error;
    }
}

TEST_F(SkeletonFiles, MissingFilesAreNamed)
{
    std::string error;
    EXPECT_EQ(SkeletonData::createFromFiles((dir / "test.json").string(), (dir / "gone.atlas").string(), 1.f, error),
              nullptr);
    // The first call finds its JSON but no atlas; the page image is still in place, so it plays no
    // part in this refusal.
    EXPECT_NE(error.find("gone.atlas: atlas file not found"), std::string::npos) << error;
    std::filesystem::remove(dir / "test.png");
    EXPECT_EQ(SkeletonData::createFromFiles((dir / "test.json").string(), (dir / "test.atlas").string(), 1.f, error),
              nullptr);
    EXPECT_NE(error.find("test.atlas:2: page image 'test.png' cannot be loaded (" + (dir / "test.png").string() + ")"),
              std::string::npos)
        << error;
}
