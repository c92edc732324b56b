// The HUD font's glyphs for the level clock, and what a label does with a character its
// font lacks.
#include "UiFixture.h"

#include <cstdlib>

namespace {

class LabelGlyphs : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        const char* res = std::getenv("QUOREL_RESOURCES");
        if (!res) GTEST_SKIP() << "QUOREL_RESOURCES not set";
        qe::FileUtils::instance().setResourceRoot(res);
    }
    static constexpr const char* kHudFont = "ress/fonts/scorefont02.fnt";
};

TEST_F(LabelGlyphs, TheHudFontDrawsTheClockSeparatorAsAColon)
{
    qe::LabelBMFont* clock = qe::LabelBMFont::create("01`02`05", kHudFont);
    qe::LabelBMFont* colons = qe::LabelBMFont::create("01:02:05", kHudFont);
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(colons, nullptr);
    EXPECT_EQ(clock->getQuadCount(), 8u) << "every character of the clock is drawn";
    EXPECT_EQ(clock->getContentSize(), colons->getContentSize());
    const qe::BMFontGlyph* quote = clock->getFont().glyph('`');
    const qe::BMFontGlyph* colon = clock->getFont().glyph(':');
    ASSERT_NE(quote, nullptr);
    ASSERT_NE(colon, nullptr);
    EXPECT_EQ(std::make_tuple(quote->x, quote->y, quote->width, quote->height, quote->xAdvance),
              std::make_tuple(colon->x, colon->y, colon->width, colon->height, colon->xAdvance));
    // The other HUD texts: the kill count and the percentage.
    for (const char* text : {"12/30", "100%", "x3", "+5 -2"}) {
        qe::LabelBMFont* label = qe::LabelBMFont::create(text, kHudFont);
        ASSERT_NE(label, nullptr);
    }
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

TEST_F(LabelGlyphs, AMissingGlyphIsLeftOutAndReportedOncePerFontAndCharacter)
{
    qe::LabelBMFont* label = qe::LabelBMFont::create("0A0", kHudFont);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getQuadCount(), 2u);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0], std::string(kHudFont) + ": no glyph for U+0041 'A'");
    // Every frame may set the same text again; another label of the font knows it too.
    for (int frame = 0; frame < 3; ++frame) label->setString(frame % 2 ? "A1" : "1A");
    qe::LabelBMFont::create("A", kHudFont);
    EXPECT_EQ(logs_.size(), 1u);
    label->setString("0\xC3\xA9"); // U+00E9
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_EQ(logs_[1], std::string(kHudFont) + ": no glyph for U+00E9");
}

} // namespace
