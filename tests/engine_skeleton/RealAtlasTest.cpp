// Atlases as libGDX TexturePacker, the GUI packers and Skin Composer write them, read
// from the shared fixtures (files copied unchanged from public projects).
#include "engine/backend/Backend.h"
#include "engine/skeleton/Atlas.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qe;

namespace {

// Returns the fixture folder with its trailing slash, so callers can append a relative name
// directly. An unset variable and a folder that does not exist both give an empty string, which
// the tests take as the signal to skip, not fail.
std::string realDir()
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    std::string dir = d ? std::string(d) + "/real/atlas/" : std::string();
    return !dir.empty() && std::filesystem::is_directory(dir) ? dir : std::string();
}

// Reads in binary so that line ends and UTF-8 names reach the parser byte for byte. A file that
// cannot be opened gives an empty string and no error of its own.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Holds one region's numbers as the atlas states them. It serves as the expected sample in the
// table and again for the values read back.
struct Rect4 {
    const char* name;
    int x, y, w, h, origW, origH, offX, offY, degrees;
};

// One atlas file and what reading it must give. The counts cover the whole file, whereas the
// sample looks closely at one region picked by name.
struct Row {
    const char* file;
    size_t pages, regions, splits, stripped; // stripped: regions with a non-zero offset and orig > size
    int pageW, pageH;                        // of the first page once its image is read (0: no image)
    Rect4 sample;
    const char* refusal; // what checkPages says when the page images cannot be used, else nullptr
};

// clang-format off
const Row kRows[] = {
    {"gdx-skins-kenney-pixel/skin.atlas", 1, 30, 17, 9, 256, 32, {"check-off", 55, 17, 14, 14, 18, 14, 2, 0, 0}, nullptr},
    {"gdx-liftoff/lights.atlas", 1, 7, 0, 0, 512, 512, {"light7", 2, 254, 246, 247, 246, 247, 0, 0, 0}, nullptr},
    {"gdx-liftoff/ui-skin/skin.atlas", 1, 94, 0, 0, 2048, 512, {"button-big-up", 339, 188, 60, 62, 60, 62, 0, 0, 0},
     nullptr},
    {"libgdx-tests-textonly/pack.atlas", 1, 5, 0, 2, 0, 0,
     {"badlogicsmall-rotated", 42, 98, 32, 32, 256, 256, 32, 32, 90}, "pack.atlas:2: page image 'pack1.png' not found"},
    {"libgdx-tests-textonly/testAtlas.atlas", 1, 12, 0, 0, 0, 0, {"purple", 153, 17, 16, 42, 16, 42, 0, 0, 0},
     "testAtlas.atlas:1: page image 'testAtlas.png' not found"},
    {"libgdx-tests-textonly/compressed.atlas", 1, 4, 0, 0, 0, 0, {"frame1", 2, 570, 420, 282, 420, 282, 0, 0, 0},
     "compressed.atlas:2: page image 'compressed.etc1' is not a PNG or JPEG image"},
    {"libgdx-tests-textonly/yoba.atlas", 8, 62, 0, 13, 0, 0, {"1320833123097", 1206, 22, 202, 180, 202, 201, 0, 21, 0},
     "yoba.atlas:2: page image 'yoba.png' not found"},
};
// clang-format on

} // namespace

// Parses each atlas, compares counts and the sample, and only then asks for the page images. Rows
// whose images cannot be used are therefore still checked in full as text.
TEST(RealAtlas, EachFileReadsAsItsPackerWroteIt)
{
    const std::string dir = realDir();
    if (dir.empty()) GTEST_SKIP() << missingSharedFixture("real/atlas/");
    std::string error;
    // checkPages reads image files, so the platform is installed before the loop. The other test
    // here only parses and does without it.
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.file);
        const std::string text = slurp(dir + row.file);
        ASSERT_FALSE(text.empty());
        Atlas atlas;
        // The atlas is given its real path, since the page images are looked for next to it.
        ASSERT_TRUE(atlas.parse(text.data(), text.size(), dir + row.file, error)) << error;
        EXPECT_EQ(atlas.getPages().size(), row.pages);
        EXPECT_EQ(atlas.getRegions().size(), row.regions);
        size_t splits = 0, stripped = 0;
        for (const AtlasRegion& r : atlas.getRegions()) {
            splits += r.hasSplit;
            // Needs an offset as well as a larger original. The sample "check-off" counts: it is
            // 14 wide out of 18, with an offset of 2. A region trimmed only on the sides opposite
            // its offset corner has offset 0, 0 and is left out, so the table's numbers must be
            // counted by this same rule.
            stripped += (r.offsetX || r.offsetY) && (r.originalWidth > r.width || r.originalHeight > r.height);
        }
        EXPECT_EQ(splits, row.splits);
        EXPECT_EQ(stripped, row.stripped);
        const AtlasRegion* r = atlas.findRegion(row.sample.name);
        ASSERT_NE(r, nullptr) << row.sample.name;
        const Rect4 got{row.sample.name,   r->x,       r->y,       r->width,  r->height, r->originalWidth,
                        r->originalHeight, r->offsetX, r->offsetY, r->degrees};
        // Comparing the nine numbers as one vector makes a failure print them all together. The
        // name is not among them, because findRegion has already matched it.
        EXPECT_EQ(std::vector<int>({got.x, got.y, got.w, got.h, got.origW, got.origH, got.offX, got.offY, got.degrees}),
                  std::vector<int>({row.sample.x, row.sample.y, row.sample.w, row.sample.h, row.sample.origW,
                                    row.sample.origH, row.sample.offX, row.sample.offY, row.sample.degrees}));
        std::string pageError;
        const bool pagesOk = atlas.checkPages(pageError);
        // A row with a refusal has 0 x 0 as its page size in the table, and that size is never
        // compared.
        if (row.refusal) {
            EXPECT_FALSE(pagesOk);
            EXPECT_NE(pageError.find(row.refusal), std::string::npos) << pageError;
        } else {
            ASSERT_TRUE(pagesOk) << pageError;
            // Read only after checkPages has succeeded, when the size is known to agree with the
            // image even if the atlas text gave none.
            EXPECT_EQ(atlas.getPages()[0].width, row.pageW);
            EXPECT_EQ(atlas.getPages()[0].height, row.pageH);
            // Every region now has texture coordinates inside its page.
            for (const AtlasRegion& reg : atlas.getRegions())
                for (const Vec2& uv : reg.uv) EXPECT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1) << reg.name;
        }
    }
}

// Parses from memory under bare file names, with no folder, since no page image is opened here.
TEST(RealAtlas, NamesKeepSpacesDigitsAndUtf8AndNinePatchesKeepTheirBorders)
{
    const std::string dir = realDir();
    if (dir.empty()) GTEST_SKIP() << missingSharedFixture("real/atlas/");
    std::string error;
    Atlas yoba;
    std::string text = slurp(dir + "libgdx-tests-textonly/yoba.atlas");
    ASSERT_TRUE(yoba.parse(text.data(), text.size(), "yoba.atlas", error)) << error;
    // The name is spelled as UTF-8 bytes, so the match does not depend on how the compiler reads
    // this source. It contains a space, which must not end the name early.
    const AtlasRegion* cyr =
        yoba.findRegion("\xD0\xB9\xD0\xBE\xD0\xB1\xD0\xB0 \xD0\xBF\xD0\xB8\xD1\x87\xD0\xB0\xD0\xBB\xD1\x8C");
    ASSERT_NE(cyr, nullptr);
    EXPECT_EQ(cyr->width, 1023);
    ASSERT_NE(yoba.findRegion("anugleeph yoba"), nullptr);
    // Pages count from zero, so this region is on the second page, and index 7 below is the last
    // of the eight.
    EXPECT_EQ(yoba.findRegion("anugleeph yoba")->page, 1);
    // name is the page's name as the atlas writes it, without the folder that imagePath adds.
    EXPECT_EQ(yoba.getPages()[7].name, "yoba8.png");

    Atlas kenney;
    text = slurp(dir + "gdx-skins-kenney-pixel/skin.atlas");
    ASSERT_TRUE(kenney.parse(text.data(), text.size(), "skin.atlas", error)) << error;
    const AtlasRegion* base = kenney.findRegion("base");
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->hasSplit);
    // The last border differs from the other three, so a reader that mixed up its place in the
    // order would be noticed.
    EXPECT_EQ(std::vector<int>(base->split, base->split + 4), std::vector<int>({3, 3, 3, 5}));
    EXPECT_EQ(kenney.getPages()[0].magFilter, Texture2D::Filter::Nearest);
}
