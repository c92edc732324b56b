/*
 * Feeds font descriptions in text form to the parser, straight from memory. One test reads back
 * the fields of a sound description; the other damages that same text in one place at a time and
 * checks that the message says what is wrong.
 */
#include <gtest/gtest.h>

#include "engine/ui/BMFont.h"

#include <string>

namespace {

const char* kFont =
    R"(info face="Score Font" size=32 bold=1 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=1,2,3,4 spacing=2,2
common lineHeight=36 base=29 scaleW=128 scaleH=64 pages=1 packed=0
page id=0 file="score_0.png"
chars count=3
char id=48 x=0 y=0 width=20 height=30 xoffset=1 yoffset=3 xadvance=22 page=0 chnl=15
char id=49   x=20 y=0 width=12 height=30 xoffset=-1 yoffset=3 xadvance=14 page=0 chnl=15
char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=9 page=0 chnl=15
kernings count=1
kerning first=49 second=48 amount=-2
)";

// Passes "score.fnt" as the name to report; no file of that name is opened.
bool parse(const std::string& text, qe::BMFontData& out, std::string& error)
{
    return qe::parseBMFont(text.data(), text.size(), "score.fnt", out, error);
}

TEST(BMFont, ReadsHeaderGlyphsAndKerning)
{
    qe::BMFontData font;
    std::string error;
    ASSERT_TRUE(parse(kFont, font, error)) << error;
    EXPECT_EQ(font.face, "Score Font");
    EXPECT_EQ(font.size, 32);
    EXPECT_EQ(font.lineHeight, 36);
    EXPECT_EQ(font.base, 29);
    EXPECT_EQ(font.scaleW, 128);
    // The four padding values differ, so a mix-up of sides shows: right is the second and left the
    // fourth.
    EXPECT_EQ(font.paddingRight, 2);
    EXPECT_EQ(font.paddingLeft, 4);
    EXPECT_EQ(font.spacingX, 2);
    ASSERT_EQ(font.pages.size(), 1u);
    EXPECT_EQ(font.pages[0], "score_0.png");
    ASSERT_EQ(font.glyphs.size(), 3u);
    const qe::BMFontGlyph* one = font.glyph('1');
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->x, 20);
    EXPECT_EQ(one->width, 12);
    EXPECT_EQ(one->xOffset, -1);
    EXPECT_EQ(one->xAdvance, 14);
    EXPECT_EQ(font.glyph('7'), nullptr);
    EXPECT_EQ(font.kerning('1', '0'), -2);
    // Kerning depends on the order of the pair: 1 then 0 is listed, 0 then 1 is not and gives 0.
    EXPECT_EQ(font.kerning('0', '1'), 0);
}

TEST(BMFont, RefusesBadInputNamingFileAndLine)
{
    std::string base = kFont;
    // The text to replace must occur in the font: if find fails, std::string::replace throws
    // out_of_range. Only the first match is changed.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = base;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* expect;
    } cases[] = {
        {"no common", "info face=\"x\"\n", "score.fnt: no common line"},
        {"glyph outside page", replace("x=20 y=0 width=12", "x=120 y=0 width=12"), "score.fnt:6: char 49 lies outside"},
        {"page out of range", replace("page id=0", "page id=1"), "score.fnt:3: id=1"},
        {"missing page", replace("page id=0 file=\"score_0.png\"", ""), "page 0 is not given"},
        {"char before common", "char id=1 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n",
         "char before common"},
        {"bad number", replace("xadvance=22", "xadvance=2x"), "score.fnt:5: xadvance=2x"},
        {"missing field", replace("xadvance=22 ", ""), "char lacks xadvance"},
        {"open quote", replace("file=\"score_0.png\"", "file=\"score_0.png"), "score.fnt:3: unterminated quote"},
        {"bare word", replace("bold=1", "bold"), "\"bold\" has no value"},
        {"unknown line", base + "glyph id=3\n", "unknown line \"glyph\""},
        {"page escapes folder", replace("score_0.png", "../secret.png"), "leaves the font's folder"},
        {"packed", replace("packed=0", "packed=1"), "packed channels"},
        {"binary", std::string("info face=\"a\0b\"\n", 16), "binary data"},
    };
    // The expected texts are parts of the message, not the whole of it. For the glyph outside the
    // page, x 120 plus width 12 is 132, past the 128 of scaleW. The binary case gives its length
    // of 16 explicitly, since the string would otherwise end at the zero byte.
    for (const auto& c : cases) {
        qe::BMFontData font;
        std::string error;
        EXPECT_FALSE(parse(c.text, font, error)) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
