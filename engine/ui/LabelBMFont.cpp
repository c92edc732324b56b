/*
 * Lays a string out as textured quads from a bitmap font and draws them as triangles. init finds
 * the parsed font and its page textures in a cache keyed by full path, or loads them, and must
 * succeed before any layout, which reads the font through font_. A change of text or alignment
 * rebuilds quads, indices and content size in node space. draw only transforms those quads into
 * world_, applies the visit colour and opacity, and submits them.
 */
#include "engine/ui/LabelBMFont.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <algorithm>
#include <map>
#include <set>

namespace qe {

struct LabelBMFont::Shared {
    BMFontData font;
    // In the order of font.pages, since a glyph's page number indexes this list.
    std::vector<RefPtr<Texture2D>> pages;
    std::set<uint32_t> reported; // characters asked for that the font lacks, logged once
};

namespace {

// Keyed by full path. The value type is erased, and init casts it back to Shared, so nothing else
// may be stored here.
std::map<std::string, std::shared_ptr<void>>& fontCache()
{
    static std::map<std::string, std::shared_ptr<void>> cache;
    return cache;
}

// Next code point of UTF-8 text; invalid bytes come out as themselves.
uint32_t nextCodePoint(const std::string& s, size_t& i)
{
    // The caller must ensure i < s.size().
    unsigned char c = s[i++];
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits:
    // C3 A9 gives extra 1, 3 from the lead, then (3 << 6) | 0x29 = 0xE9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra ? c & (0x3F >> extra) : c;
    for (int k = 0; k < extra; ++k) {
        // On a cut sequence i stays at the byte that broke it, so a newline there still ends its
        // line.
        if (i >= s.size() || (s[i] & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (s[i++] & 0x3F);
    }
    return cp;
}

} // namespace

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, TextHAlignment align)
{
    return makeAutoreleased<LabelBMFont>(text, fntFile, align);
}

// Drops only the cache's references: living labels keep their font through shared_, and the next
// init reads the file again.
void LabelBMFont::purgeCache() { fontCache().clear(); }

bool LabelBMFont::init(const std::string& text, const std::string& fntFile, TextHAlignment align)
{
    if (!Node::init()) return false;
    const std::string full = FileUtils::instance().fullPathForFilename(fntFile);
    if (full.empty()) {
        log("%s: bitmap font not found", fntFile.c_str());
        return false;
    }
    auto& cache = fontCache();
    auto it = cache.find(full);
    if (it != cache.end()) {
        shared_ = std::static_pointer_cast<Shared>(it->second);
    } else {
        auto shared = std::make_shared<Shared>();
        std::string error;
        if (!readBMFontFile(full, shared->font, error)) {
            log("%s", error.c_str());
            return false;
        }
        // Page names are relative to the font file. Without a slash, npos + 1 wraps to 0 and dir
        // is empty.
        const std::string dir = full.substr(0, full.find_last_of('/') + 1);
        for (const auto& page : shared->font.pages) {
            Texture2D* t = TextureCache::getInstance().addImage(dir + page);
            if (!t) {
                log("%s: page image %s cannot be loaded", full.c_str(), page.c_str());
                return false;
            }
            shared->pages.emplace_back(t);
        }
        // Stored only after every page has loaded, so a failed load is tried again by the next
        // label.
        cache[full] = shared;
        shared_ = shared;
    }
    font_ = &shared_->font;
    fntFile_ = fntFile;
    align_ = align;
    setAnchorPoint({0.5f, 0.5f});
    setString(text);
    return true;
}

LabelBMFont::~LabelBMFont() = default;

void LabelBMFont::setString(const std::string& text)
{
    // The quad count lets a first, empty text through, so that it still gets a content size.
    if (text == text_ && quadCount_ > 0) return;
    text_ = text;
    layout();
}

void LabelBMFont::setAlignment(TextHAlignment align)
{
    align_ = align;
    layout();
}

void LabelBMFont::layout()
{
    local_.clear();
    pages_.clear();
    // Room for a short text from the first layout on: a label shown again with a longer
    // number (a damage number's copy) does not grow its lists then.
    constexpr size_t kGlyphs = 16;
    // Bytes are an upper bound for glyphs, as each code point takes at least one.
    const size_t glyphs = std::max(kGlyphs, text_.size());
    if (local_.capacity() < glyphs * 4) {
        local_.reserve(glyphs * 4);
        pages_.reserve(glyphs);
        world_.reserve(glyphs * 4);
        indices_.reserve(glyphs * 6);
    }
    const BMFontData& f = *font_;
    // First pass: glyph positions per line with the pen at y = 0 for the top line.
    std::vector<Line>& lines = lines_;
    lines.clear();
    size_t lineStart = 0;
    float pen = 0.f, lineWidth = 0.f;
    int lineNo = 0;
    uint32_t prev = 0;
    size_t i = 0;
    auto endLine = [&] {
        // Lines hold quad ranges, last exclusive, not character positions.
        lines.push_back({lineStart, local_.size() / 4, lineWidth});
        lineStart = local_.size() / 4;
        pen = lineWidth = 0.f;
        prev = 0;
        ++lineNo;
    };
    while (i < text_.size()) {
        uint32_t cp = nextCodePoint(text_, i);
        if (cp == '\n') {
            endLine();
            continue;
        }
        const BMFontGlyph* g = f.glyph(cp);
        if (!g) {
            reportMissing(cp);
            // The pen and prev stay put, so the neighbours close up and kern with each other.
            continue;
        }
        pen += float(f.kerning(prev, cp));
        prev = cp;
        // y points up and yOffset down: on the second line, with line height 32 and yOffset 4, top
        // is -36.
        const float top = -float(lineNo * f.lineHeight + g->yOffset);
        const float x0 = pen + float(g->xOffset), x1 = x0 + float(g->width);
        const float y1 = top, y0 = top - float(g->height);
        const float tw = float(f.scaleW), th = float(f.scaleH);
        const float u0 = float(g->x) / tw, u1 = float(g->x + g->width) / tw;
        const float v0 = float(g->y) / th, v1 = float(g->y + g->height) / th;
        // A blank glyph such as a space adds no quad but still advances the pen; pages_ keeps one
        // entry per quad.
        if (g->width > 0 && g->height > 0) {
            local_.push_back({{x0, y0}, {u0, v1}, {}});
            local_.push_back({{x1, y0}, {u1, v1}, {}});
            local_.push_back({{x1, y1}, {u1, v0}, {}});
            local_.push_back({{x0, y1}, {u0, v0}, {}});
            pages_.push_back(g->page);
        }
        pen += float(g->xAdvance);
        // A glyph may reach past its advance, so its right edge counts too.
        lineWidth = std::max(lineWidth, std::max(pen, x1));
    }
    // The last line has no newline to close it; an empty text thus measures one line high and 0
    // wide.
    endLine();
    float width = 0.f;
    for (const auto& l : lines) width = std::max(width, l.width);
    const float height = float(lines.size()) * float(f.lineHeight);
    // Align lines, then lift everything so that the block's bottom-left is the origin.
    for (const auto& l : lines) {
        // With a block 100 wide, a line of 60 moves by 20 when centred and by 40 when
        // right-aligned.
        float dx = align_ == TextHAlignment::Left     ? 0.f
                   : align_ == TextHAlignment::Center ? (width - l.width) * 0.5f
                                                      : width - l.width;
        for (size_t q = l.first; q < l.last; ++q)
            for (int k = 0; k < 4; ++k) {
                local_[q * 4 + size_t(k)].position.x += dx;
                local_[q * 4 + size_t(k)].position.y += height;
            }
    }
    quadCount_ = pages_.size();
    world_.resize(local_.size());
    indices_.resize(quadCount_ * 6);
    for (size_t q = 0; q < quadCount_; ++q) {
        // Indices count from the start of the whole vertex array, which lets draw pass any run of
        // them with all of world_.
        const int b = int(q * 4);
        int* ix = &indices_[q * 6];
        ix[0] = b, ix[1] = b + 1, ix[2] = b + 2, ix[3] = b, ix[4] = b + 2, ix[5] = b + 3;
    }
    setContentSize({width, height});
}

void LabelBMFont::reportMissing(uint32_t cp)
{
    // A dropped character changes what the text says (a clock without separators); say
    // so once per font and character, not at every frame's setString.
    if (!shared_->reported.insert(cp).second) return;
    if (cp > 0x20 && cp < 0x7F)
        log("%s: no glyph for U+%04X '%c'", fntFile_.c_str(), unsigned(cp), char(cp));
    else
        log("%s: no glyph for U+%04X", fntFile_.c_str(), unsigned(cp));
}

void LabelBMFont::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!renderer || !renderer->drawsAnything() || visitOpacity_ == 0 || quadCount_ == 0) return;
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    for (size_t k = 0; k < local_.size(); ++k) world_[k] = {world.apply(local_[k].position), local_[k].texCoord, c};
    // One call per run of glyphs on the same page.
    size_t q = 0;
    while (q < quadCount_) {
        // Pages 0, 0, 1 make two calls, of 12 and 6 indices; text order is kept.
        size_t end = q;
        while (end < quadCount_ && pages_[end] == pages_[q]) ++end;
        renderer->drawTriangles(shared_->pages[size_t(pages_[q])].get(), world_.data(), world_.size(), &indices_[q * 6],
                                (end - q) * 6, BlendFunc::alphaNonPremultiplied());
        q = end;
    }
}

} // namespace qe
