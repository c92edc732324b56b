#pragma once

#include "engine/scene/Sprite.h"
#include "engine/render/Types.h"

#include <string>

namespace qe {

// Text in a system font, drawn into a texture that is re-made only when the text,
// font, size, alignment or dimensions change. A font name ("Arial", "Helvetica") that is
// not a font file resolves to DejaVu Sans (Bold when the name says so); a .ttf or .otf
// path is found through FileUtils.
class Label : public Sprite {
public:
    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size(), TextHAlignment hAlign = TextHAlignment::Left,
                                       TextVAlignment vAlign = TextVAlignment::Top);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size(), TextHAlignment hAlign = TextHAlignment::Left,
                                TextVAlignment vAlign = TextVAlignment::Top);
    bool init() override;
    bool initWithSystemFont(const std::string& text, const std::string& font, float fontSize, const Size& dimensions,
                            TextHAlignment hAlign, TextVAlignment vAlign);
    const char* getTraceName() const override { return "Label"; }

    const std::string& getString() const { return text_; }
    void setString(const std::string& text);
    const std::string& getSystemFontName() const { return fontName_; }
    void setSystemFontName(const std::string& font);
    float getSystemFontSize() const { return fontSize_; }
    void setSystemFontSize(float size);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    void setHorizontalAlignment(TextHAlignment a);
    TextVAlignment getVerticalAlignment() const { return vAlign_; }
    void setVerticalAlignment(TextVAlignment a);
    const Size& getDimensions() const { return dimensions_; }
    void setDimensions(float width, float height);
    // The text colour (the node colour multiplies it as for any sprite).
    const Color4B& getTextColor() const { return textColor_; }
    void setTextColor(const Color4B& color);

    // Makes the texture now if anything changed (drawing and getContentSize do it too).
    void updateContent();
    const Size& getContentSize() const override;
    // How many times the texture was made; tests check that unchanged text is not redone.
    unsigned getRenderCount() const { return renderCount_; }

    // The font file a name resolves to ("" when none is on the machine).
    static std::string resolveFontPath(const std::string& fontName);

    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
               Color3B parentColor) override;

private:
    std::string text_;
    std::string fontName_ = "Arial";
    float fontSize_ = 24.f;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;
    Color4B textColor_{255, 255, 255, 255};
    bool contentDirty_ = true;
    unsigned renderCount_ = 0;
};

} // namespace qe
