// Bitmap fonts as Hiero and AngelCode BMFont write them: the shared fixtures (copied
// unchanged from public projects) and the quirks those exporters are known for.
#include <gtest/gtest.h>

#include "engine/ui/BMFont.h"
#include "support/SharedFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string realDir()
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    std::string dir = d ? std::string(d) + "/real/bmfont/" : std::string();
    return !dir.empty() && std::filesystem::is_directory(dir) ? dir : std::string();
}

struct Row {
    const char* file;
    const char* face;
    int size, lineHeight, base, scaleW, scaleH;
    std::vector<std::string> pages;
    size_t glyphs, kernings;
    uint32_t sampleId;
    std::vector<int> sample; // x, y, width, height, xoffset, yoffset, xadvance, page
    uint32_t highestId;
};

} // namespace

TEST(RealBMFont, EachFileReadsAsItsExporterWroteIt)
{
    const std::string dir = realDir();
    if (dir.empty()) GTEST_SKIP() << missingSharedFixture("real/bmfont/");
    // clang-format off
    const Row rows[] = {
        // Hiero: "chars count=309" above 310 char lines, no kernings line at all.
        {"vis-ui/default.fnt", "Vis Open Sans", 15, 21, 16, 256, 256, {"default.png"}, 310, 0, 'A',
         {170, 107, 11, 12, 1, 5, 10, 0}, 0x2325},
        {"vis-ui/font-small.fnt", "Vis Open Sans", 12, 18, 13, 256, 128, {"font-small.png"}, 310, 555, 'A',
         {17, 84, 9, 11, 1, 3, 8, 0}, 0x2325},
        // BMFont with CR LF and a second page nothing uses.
        {"bmfont_rs-textonly/medium.txt", "Arial", 32, 32, 26, 256, 256, {"sheet_0.png", "sheet_1.png"}, 191, 91, 'A',
         {230, 74, 19, 20, -1, 6, 18, 0}, 255},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        qe::BMFontData font;
        std::string error;
        ASSERT_TRUE(qe::readBMFontFile(dir + row.file, font, error)) << error;
        EXPECT_EQ(font.face, row.face);
        EXPECT_EQ(std::vector<int>({font.size, font.lineHeight, font.base, font.scaleW, font.scaleH}),
                  std::vector<int>({row.size, row.lineHeight, row.base, row.scaleW, row.scaleH}));
        EXPECT_EQ(font.pages, row.pages);
        EXPECT_EQ(font.glyphs.size(), row.glyphs);
        EXPECT_EQ(font.kernings.size(), row.kernings);
        const qe::BMFontGlyph* g = font.glyph(row.sampleId);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(std::vector<int>({g->x, g->y, g->width, g->height, g->xOffset, g->yOffset, g->xAdvance, g->page}),
                  row.sample);
        EXPECT_NE(font.glyph(row.highestId), nullptr);
    }
}

TEST(RealBMFont, ExporterQuirksAreRead)
{
    // CR LF, padded columns and trailing spaces, an empty and unquoted value, the quote
    // glyph written as letter=""", a raw tab inside quotes, a count that is wrong, id 65
    // twice (the later line wins), a blank line and kernings count=0 last, no final newline.
    const std::string text =
        "info face=\"Odd\tFace\" size=-16 charset= unicode=1 padding=1,0,0,0 spacing=0,0 \r\n"
        "common lineHeight=18 base=14 scaleW=64 scaleH=32 pages=2 packed=0   \r\n"
        "page id=0 file=\"odd_0.png\"\r\n"
        "page id=1 file=odd_1.png\r\n"
        "chars count=2\r\n"
        "char id=34   x=0     y=0     width=3     height=4     xoffset=0     yoffset=1    xadvance=4     "
        "page=0  chnl=0 "
        "letter=\"\"\"\r\n"
        "char id=65   x=4     y=0     width=8     height=9     xoffset=0     yoffset=1    xadvance=9     "
        "page=0  chnl=0 "
        "letter=\"A\"\r\n"
        "char id=65   x=12    y=0     width=8     height=9     xoffset=1     yoffset=1    xadvance=10    "
        "page=0  chnl=0 \r\n"
        "char id=9    x=0     y=0     width=0     height=0     xoffset=0     yoffset=0    xadvance=8     "
        "page=0  chnl=0 "
        "letter=\"\t\"\r\n"
        "\r\n"
        "kernings count=0";
    qe::BMFontData font;
    std::string error;
    ASSERT_TRUE(qe::parseBMFont(text.data(), text.size(), "odd.fnt", font, error)) << error;
    EXPECT_EQ(font.face, "Odd\tFace");
    EXPECT_EQ(font.size, -16);
    EXPECT_EQ(font.paddingUp, 1);
    EXPECT_EQ(font.pages, (std::vector<std::string>{"odd_0.png", "odd_1.png"}));
    EXPECT_EQ(font.glyphs.size(), 3u);
    ASSERT_NE(font.glyph('"'), nullptr);
    EXPECT_EQ(font.glyph('"')->xAdvance, 4);
    ASSERT_NE(font.glyph('A'), nullptr);
    EXPECT_EQ(font.glyph('A')->x, 12);
    EXPECT_EQ(font.glyph('A')->xAdvance, 10);
    ASSERT_NE(font.glyph('\t'), nullptr);
    EXPECT_TRUE(font.kernings.empty());
}
