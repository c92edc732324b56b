// The HUD font's glyphs for the level clock, and what a label does with a character its
// font lacks.
#include "UiFixture.h"

#include "engine/render/Renderer.h"
#include "support/SoftwareStage.h"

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

// The clock as the HUD writes it and the same time with colons, drawn one above the other:
// the two rows are the same pixels (the picture is kept for looking at).
TEST_F(LabelGlyphs, TheClockDrawsLikeTheSameTimeWithColons)
{
    std::string error;
    auto backend = OpenSoftwareStage(240, 100, error);
    ASSERT_TRUE(backend) << error;
    qe::Director* director = qe::Director::getInstance();
    qe::Scene* scene = qe::Scene::create();
    director->runWithScene(scene);
    qe::LabelBMFont* clock = qe::LabelBMFont::create("01`02`05", kHudFont);
    qe::LabelBMFont* colons = qe::LabelBMFont::create("01:02:05", kHudFont);
    ASSERT_TRUE(clock && colons);
    clock->setPosition(120, 75);
    colons->setPosition(120, 25);
    scene->addChild(clock);
    scene->addChild(colons);
    director->mainLoop(1.f / 60.f);
    qe::Image img;
    ASSERT_TRUE(director->getRenderer()->readPixels(img));
    int differ = 0, drawn = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < img.width; ++x) {
            const qe::Color4B top = img.pixel(x, y), bottom = img.pixel(x, y + 50);
            if (top.r != bottom.r || top.g != bottom.g || top.b != bottom.b) ++differ;
            if (top.r + top.g + top.b > 150) ++drawn;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(drawn, 300) << "the clock drew almost nothing";
    if (const char* out = std::getenv("QUOREL_BINARY_DIR"))
        director->getRenderer()->saveScreenshot(std::string(out) + "/hud_clock.png", error);
    director->setRenderer(nullptr);
    director->setView(nullptr);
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
