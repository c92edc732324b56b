#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Types.h"
#include "engine/ui/BMFont.h"

#include <memory>
#include <string>
#include <vector>

namespace qe {

class Texture2D;

// Text drawn from a bitmap font (.fnt with its page images). Fonts are read once per
// file and shared. Characters the font lacks are skipped and logged, once per font and
// character.
class LabelBMFont : public Node {
public:
    // nullptr, with a log line naming the file and the fault, when the font cannot be used.
    static LabelBMFont* create(const std::string& text, const std::string& fntFile,
                               TextHAlignment align = TextHAlignment::Left);
    using Node::init;
    bool init(const std::string& text, const std::string& fntFile, TextHAlignment align);
    ~LabelBMFont() override;
    const char* getTraceName() const override { return "LabelBMFont"; }

    const std::string& getString() const { return text_; }
    void setString(const std::string& text);
    void setAlignment(TextHAlignment align);
    const std::string& getFntFile() const { return fntFile_; }
    const BMFontData& getFont() const { return *font_; }
    // Glyph quads laid out for the current text (4 vertices each, local space).
    size_t getQuadCount() const { return quadCount_; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

    // Drops the shared fonts (tests).
    static void purgeCache();

private:
    struct Shared;
    void layout();
    void reportMissing(uint32_t cp);

    std::shared_ptr<Shared> shared_;
    const BMFontData* font_ = nullptr;
    std::string fntFile_;
    std::string text_;
    TextHAlignment align_ = TextHAlignment::Left;
    std::vector<Vertex> local_; // per glyph: bl, br, tr, tl
    std::vector<int> pages_;    // page of each glyph
    // The lines of the last layout: kept so that a new text (a damage number) lays out
    // without allocating.
    struct Line {
        size_t first, last;
        float width;
    };
    std::vector<Line> lines_;
    std::vector<Vertex> world_; // scratch for drawing
    std::vector<int> indices_;
    size_t quadCount_ = 0;
};

} // namespace qe
