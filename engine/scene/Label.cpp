/*
 * Turns text into a texture for the sprite underneath and renders again only after a change. The
 * setters compare, store and raise contentDirty_; updateContent, reached from visit and
 * getContentSize, clears the flag, finds a font file, has the platform render the text, multiplies
 * in the text colour and passes the pixels to the texture. Several changes before the next draw
 * therefore cost one render. With empty text, or when rendering fails, the content size becomes
 * the requested dimensions.
 */
#include "engine/scene/Label.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sys/stat.h>

namespace qe {
namespace {

bool fileExists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a font file counts, while a directory of that name
    // does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values, which plain char can give for bytes above
    // 127; hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length test must come first, or the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// A font file name is looked up first; anything else is mapped by the words in it. "Courier Bold"
// holds "courier" and "bold", so DejaVuSansMono-Bold.ttf is tried in each directory, and after
// that plain DejaVuSans.ttf.
std::string Label::resolveFontPath(const std::string& fontName)
{
    const std::string l = lower(fontName);
    if (endsWith(l, ".ttf") || endsWith(l, ".otf") || endsWith(l, ".ttc")) {
        // The lowercase copy serves only for matching. The lookup takes the name as given, because
        // file names can be case-sensitive.
        const std::string full = FileUtils::instance().fullPathForFilename(fontName);
        if (!full.empty()) return full;
        // A missing font file falls back to the system font, as a name would.
    }
    static const char* kDirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/",
                                  "/usr/share/fonts/dejavu/"};
    const bool bold = l.find("bold") != std::string::npos;
    const bool mono = l.find("mono") != std::string::npos || l.find("courier") != std::string::npos;
    std::string file = mono ? "DejaVuSansMono" : "DejaVuSans";
    if (bold) file += "-Bold";
    file += ".ttf";
    for (const char* dir : kDirs) {
        const std::string p = std::string(dir) + file;
        if (fileExists(p)) return p;
    }
    // Last resort: some text in the wrong weight or width is preferred to none.
    for (const char* dir : kDirs) {
        const std::string p = std::string(dir) + "DejaVuSans.ttf";
        if (fileExists(p)) return p;
    }
    return "";
}

Label* Label::create() { return makeAutoreleased<Label>(); }

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign)
{
    auto* l = new Label();
    if (!l->initWithSystemFont(text, font, fontSize, dimensions, hAlign, vAlign)) {
        // Nothing else holds the label yet and it is not in the autorelease pool, so it is deleted
        // directly.
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign)
{
    // No separate path is needed, since resolveFontPath tells a font file from a name by its
    // ending.
    return createWithSystemFont(text, fontFile, fontSize, dimensions, hAlign, vAlign);
}

bool Label::init()
{
    if (!Sprite::init()) return false;
    contentDirty_ = true;
    return true;
}

bool Label::initWithSystemFont(const std::string& text, const std::string& font, float fontSize, const Size& dimensions,
                               TextHAlignment hAlign, TextVAlignment vAlign)
{
    // The qualified call runs this class's init even when a subclass overrides it.
    if (!Label::init()) return false;
    text_ = text;
    fontName_ = font;
    fontSize_ = fontSize;
    dimensions_ = dimensions;
    hAlign_ = hAlign;
    vAlign_ = vAlign;
    contentDirty_ = true;
    return true;
}

void Label::setString(const std::string& text)
{
    // Setting the same text every frame costs a comparison, not a render.
    if (text == text_) return;
    text_ = text;
    contentDirty_ = true;
}

void Label::setSystemFontName(const std::string& font)
{
    if (font == fontName_) return;
    fontName_ = font;
    contentDirty_ = true;
}

void Label::setSystemFontSize(float size)
{
    if (size == fontSize_) return;
    fontSize_ = size;
    contentDirty_ = true;
}

void Label::setHorizontalAlignment(TextHAlignment a)
{
    if (a == hAlign_) return;
    hAlign_ = a;
    contentDirty_ = true;
}

void Label::setVerticalAlignment(TextVAlignment a)
{
    if (a == vAlign_) return;
    vAlign_ = a;
    contentDirty_ = true;
}

void Label::setDimensions(float width, float height)
{
    if (Size(width, height) == dimensions_) return;
    dimensions_ = {width, height};
    contentDirty_ = true;
}

void Label::setTextColor(const Color4B& color)
{
    if (color == textColor_) return;
    textColor_ = color;
    // The colour is multiplied into the pixels, so a change needs a new render; changing the node
    // colour does not.
    contentDirty_ = true;
}

const Size& Label::getContentSize() const
{
    // The size is known only once the text is rendered, so asking for it may make the texture.
    const_cast<Label*>(this)->updateContent();
    return contentSize_;
}

void Label::updateContent()
{
    if (!contentDirty_) return;
    // Cleared before the work, so a failed render is not tried again on each frame but waits for
    // the next change. It also stops a size query made further down from starting over.
    contentDirty_ = false;
    if (text_.empty()) {
        if (texture_) {
            texture_->release();
            texture_ = nullptr;
        }
        rect_ = Rect();
        setContentSize(dimensions_);
        return;
    }
    Platform* p = platform();
    TextRequest req;
    req.fontPath = resolveFontPath(fontName_);
    req.fontSize = fontSize_;
    req.text = text_;
    req.hAlign = hAlign_;
    req.vAlign = vAlign_;
    req.dimensions = dimensions_;
    Image image;
    std::string error;
    if (!p) {
        error = "no font renderer (no backend installed)";
    } else if (req.fontPath.empty()) {
        error = "no font file for \"" + fontName_ + "\" on this machine";
    }
    // p is not null when renderText is reached: a missing platform has set error above, and the
    // first test then decides.
    if (!error.empty() || !p->renderText(req, image, error)) {
        static std::set<std::string> reported;
        // The set holds font name and error together, so a repeated failure is logged once and a
        // different one still shows up.
        if (reported.insert(fontName_ + ": " + error).second) log("Label: %s: %s", fontName_.c_str(), error.c_str());
        setContentSize(dimensions_);
        return;
    }
    // Text colour is baked in; the node colour and opacity still tint it when drawn.
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        // Four bytes per pixel, each scaled by its channel: 200 with a colour value of 128 gives
        // 25600 / 255 = 100, and 255 leaves the byte as it was.
        image.pixels[i] = uint8_t(unsigned(image.pixels[i]) * textColor_.r / 255);
        image.pixels[i + 1] = uint8_t(unsigned(image.pixels[i + 1]) * textColor_.g / 255);
        image.pixels[i + 2] = uint8_t(unsigned(image.pixels[i + 2]) * textColor_.b / 255);
        image.pixels[i + 3] = uint8_t(unsigned(image.pixels[i + 3]) * textColor_.a / 255);
    }
    ++renderCount_;
    // Taken before the image is moved from below.
    const Rect full(0, 0, float(image.width), float(image.height));
    // A count of 1 means that this label is the sole holder and may replace the pixels in place.
    // If others hold the texture, they keep the old picture and the label gets a new one.
    if (texture_ && texture_->referenceCount() == 1) {
        texture_->updateImage(std::move(image));
    } else {
        Texture2D* t = Texture2D::createWithImage(std::move(image));
        if (!t) {
            setContentSize(dimensions_);
            return;
        }
        t->retain();
        if (texture_) texture_->release();
        texture_ = t;
    }
    setTextureRect(full);
}

void Label::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                  Color3B parentColor)
{
    // Must come before the sprite's visit, which needs the texture, rect and size of the current
    // text.
    updateContent();
    Sprite::visit(renderer, parentTransform, parentOpacity, parentColor);
}

} // namespace qe
