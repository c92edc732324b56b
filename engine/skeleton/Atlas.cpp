/*
 * Turns the text of a texture atlas into pages and regions and works out the regions' texture
 * coordinates. createFromFile() reads the text, parse() walks it line by line as a small state
 * machine, and placeRegions() checks the regions against their pages and fills in uv. Where the
 * text gives no page size, loadTextures() or checkPages() takes it from the image and runs
 * placeRegions() again. Regions refer to pages by their index in pages_. A page holds a reference
 * to its textures, which the destructor and a new parse() give back.
 */
#include "engine/skeleton/Atlas.h"

#include "engine/base/FileUtils.h"
#include "engine/render/TextureCache.h"

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qe {

namespace {

// Carriage returns count as blanks, so files with CRLF line ends read like those with LF.
std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The result has at least one element, which is why parse() may read v[0] unchecked: "" gives one
// empty string, and "1,,2" gives three with the middle one empty.
std::vector<std::string> splitValues(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        out.push_back(trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The whole string has to be a decimal number: "12px", "1.5" and "" are refused and leave out
// untouched. The limit of 16777216 either way keeps sums such as x + width in placeRegions()
// within an int.
bool toInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || errno || v < -(1 << 24) || v > (1 << 24)) return false;
    out = int(v);
    return true;
}

bool parseFilter(const std::string& s, Texture2D::Filter& out)
{
    // Mipmap modes fold into plain Linear, so even "MipMapNearestNearest" gives Linear.
    if (s == "Nearest")
        out = Texture2D::Filter::Nearest;
    else if (s.rfind("Linear", 0) == 0 || s.rfind("MipMap", 0) == 0)
        out = Texture2D::Filter::Linear;
    else
        return false;
    return true;
}

} // namespace

Atlas* Atlas::createFromFile(const std::string& path, std::string& error, bool loadTextures)
{
    std::string text, full;
    if (!FileUtils::instance().readTextFile(path, "atlas", text, full, error)) return nullptr;
    Atlas* atlas = new Atlas();
    if (!atlas->parse(text.data(), text.size(), full, error) || (loadTextures && !atlas->loadTextures(error))) {
        // Not autoreleased yet, so it is deleted directly; the destructor gives back textures of
        // pages loaded before the one that failed.
        delete atlas;
        return nullptr;
    }
    atlas->autorelease();
    return atlas;
}

Atlas::~Atlas()
{
    for (auto& p : pages_) {
        if (p.texture) p.texture->release();
        if (p.whiteTexture) p.whiteTexture->release();
    }
}

// The white copy is made once per page and shared by the page's regions. A failure is not
// remembered, so the next call tries again.
Texture2D* Atlas::getWhiteTexture(const AtlasRegion& region)
{
    AtlasPage& page = pages_[size_t(region.page)];
    if (page.whiteTexture || !page.texture) return page.whiteTexture;
    Image white = page.texture->getImage();
    if (white.empty()) return nullptr;
    // Premultiplied pages keep colour no brighter than alpha.
    for (size_t i = 0; i + 3 < white.pixels.size(); i += 4) {
        const uint8_t a = white.pixels[i + 3];
        // With alpha 128 the pixel becomes 128,128,128,128 on a premultiplied page and
        // 255,255,255,128 on another.
        const uint8_t v = page.premultipliedAlpha ? a : 255;
        white.pixels[i] = white.pixels[i + 1] = white.pixels[i + 2] = v;
    }
    page.whiteTexture = Texture2D::createWithImage(std::move(white));
    if (!page.whiteTexture) return nullptr;
    page.whiteTexture->retain();
    page.whiteTexture->setFilter(page.texture->getFilter());
    return page.whiteTexture;
}

// May be called again on a filled atlas, which is then rebuilt from nothing; pointers handed out
// earlier by findRegion() or findFrames() are invalid afterwards. On failure the atlas is left
// without pages and regions.
bool Atlas::parse(const char* text, size_t size, const std::string& path, std::string& error)
{
    path_ = path;
    for (auto& p : pages_) {
        if (p.texture) p.texture->release();
        if (p.whiteTexture) p.whiteTexture->release();
    }
    pages_.clear();
    regions_.clear();
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // A UTF-8 byte order mark is not blank to trim() and would end up in the first page's name.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }

    enum class State { ExpectPage, PageFields, RegionFields } state = State::ExpectPage;
    int lineNo = 0;
    size_t pos = 0;
    AtlasRegion* region = nullptr;
    bool regionHasSize = false;
    auto failAt = [&](int line, const std::string& why) {
        error = path + ":" + std::to_string(line) + ": " + why;
        // These pages have no textures yet, since parse() does not load them, so there is nothing
        // to release.
        pages_.clear();
        regions_.clear();
        return false;
    };
    auto fail = [&](const std::string& why) { return failAt(lineNo, why); };
    // Closes the region being read: at a blank line, at the next region's name and at the end of
    // the text. The size may come in either of two fields and in any position, so its absence
    // shows only now, and the message gives the region's own line.
    auto finishRegion = [&]() {
        if (!region) return true;
        if (!regionHasSize) return failAt(region->line, "region '" + region->name + "' has no size");
        if (region->originalWidth == 0 && region->originalHeight == 0) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        // The pointer leads into regions_, whose elements may move at the next push_back, so it is
        // dropped here and taken anew there.
        region = nullptr;
        return true;
    };

    while (pos <= size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        std::string line = trim(std::string(text + pos, end - pos));
        ++lineNo;
        pos = end + 1;
        // A final newline leaves an empty rest, which ends the loop. A last line without a newline
        // is still handled, after which pos is past size.
        if (end >= size && line.empty()) break;
        if (line.find('\0') != std::string::npos) return fail("not a text file");
        // Several blank lines in a row, or some at the start, change nothing more: the state is
        // ExpectPage already.
        if (line.empty()) {
            if (!finishRegion()) return false;
            state = State::ExpectPage;
            continue;
        }
        size_t colon = line.find(':');
        if (state == State::ExpectPage) {
            if (colon != std::string::npos && pages_.empty()) {
                return fail("expected a page image name, found '" + line + "'");
            } else if (colon != std::string::npos) {
                return fail("expected a page image name after the blank line, found '" + line + "'");
            }
            if (!FileUtils::staysInFolder(line)) return fail("page image \"" + line + "\" leaves the atlas's folder");
            AtlasPage page;
            page.name = line;
            page.imagePath = dir + line;
            page.line = lineNo;
            pages_.push_back(page);
            state = State::PageFields;
            continue;
        }
        // Within a page, a line without a colon is a region's name. The first one also ends the
        // page's own fields: a "size:" after it belongs to the region.
        if (colon == std::string::npos) {
            if (!finishRegion()) return false;
            regions_.push_back(AtlasRegion());
            region = &regions_.back();
            region->name = line;
            region->line = lineNo;
            region->page = int(pages_.size()) - 1;
            regionHasSize = false;
            state = State::RegionFields;
            continue;
        }
        std::string key = trim(line.substr(0, colon));
        std::vector<std::string> v = splitValues(line.substr(colon + 1));
        // Surplus values are ignored. On failure out may be partly filled, which does not matter
        // because the callers then fail the whole parse.
        auto ints = [&](size_t n, int* out) {
            if (v.size() < n) return false;
            for (size_t i = 0; i < n; ++i)
                if (!toInt(v[i], out[i])) return false;
            return true;
        };
        if (state == State::PageFields) {
            AtlasPage& page = pages_.back();
            if (key == "size") {
                int wh[2];
                if (!ints(2, wh) || wh[0] <= 0 || wh[1] <= 0) return fail("bad page size '" + line + "'");
                page.width = wh[0];
                page.height = wh[1];
                page.hasSize = true;
            } else if (key == "format") {
                page.format = v[0];
            } else if (key == "filter") {
                if (v.size() < 2 || !parseFilter(v[0], page.minFilter) || !parseFilter(v[1], page.magFilter))
                    return fail("bad filter '" + line + "'");
            } else if (key == "repeat") {
                page.repeatX = v[0].find('x') != std::string::npos;
                page.repeatY = v[0].find('y') != std::string::npos;
            } else if (key == "pma") {
                page.premultipliedAlpha = v[0] == "true";
            } // other page keys (scale, mask, ...) do not change how we draw
            continue;
        }
        // region fields
        if (key == "rotate") {
            // Besides true and false, a number of degrees must be 0, 90, 180 or 270, so 45 and 360
            // fail.
            if (v[0] == "true")
                region->degrees = 90;
            else if (v[0] == "false")
                region->degrees = 0;
            else if (!toInt(v[0], region->degrees) || region->degrees % 90 != 0 || region->degrees < 0 ||
                     region->degrees > 270)
                return fail("bad rotate value '" + v[0] + "'");
        } else if (key == "xy") {
            int xy[2];
            if (!ints(2, xy)) return fail("bad xy '" + line + "'");
            region->x = xy[0];
            region->y = xy[1];
        } else if (key == "size") {
            int wh[2];
            if (!ints(2, wh)) return fail("bad size '" + line + "'");
            region->width = wh[0];
            region->height = wh[1];
            regionHasSize = true;
        } else if (key == "bounds") {
            // The values of xy followed by those of size, so this field alone satisfies
            // finishRegion().
            int b[4];
            if (!ints(4, b)) return fail("bad bounds '" + line + "'");
            region->x = b[0];
            region->y = b[1];
            region->width = b[2];
            region->height = b[3];
            regionHasSize = true;
        } else if (key == "orig") {
            int wh[2];
            if (!ints(2, wh)) return fail("bad orig '" + line + "'");
            region->originalWidth = wh[0];
            region->originalHeight = wh[1];
        } else if (key == "offset") {
            int xy[2];
            if (!ints(2, xy)) return fail("bad offset '" + line + "'");
            region->offsetX = xy[0];
            region->offsetY = xy[1];
        } else if (key == "offsets") {
            int b[4];
            if (!ints(4, b)) return fail("bad offsets '" + line + "'");
            region->offsetX = b[0];
            region->offsetY = b[1];
            region->originalWidth = b[2];
            region->originalHeight = b[3];
        } else if (key == "index") {
            if (!toInt(v[0], region->index)) return fail("bad index '" + line + "'");
        } else if (key == "split") {
            if (!ints(4, region->split)) return fail("bad split '" + line + "'");
            region->hasSplit = true;
        } else if (key == "pad") {
            if (!ints(4, region->pad)) return fail("bad pad '" + line + "'");
            region->hasPad = true;
        } // other values are for tools
    }
    if (!finishRegion()) return false;
    if (pages_.empty()) {
        error = path + ": no pages (empty atlas)";
        return false;
    }
    return placeRegions(error);
}

// Checks each region of a page whose size is known against it and works out its
// texture coordinates; regions of pages still without a size wait for the image.
bool Atlas::placeRegions(std::string& error)
{
    // Works from the stored fields and overwrites uv, so it can run again once an image has given
    // its page a size.
    for (AtlasRegion& r : regions_) {
        const AtlasPage& page = pages_[size_t(r.page)];
        if (page.width <= 0 || page.height <= 0) continue;
        bool turned = r.degrees == 90 || r.degrees == 270;
        // A quarter turn swaps the sides on the page: a 30 x 50 region stored at 90 degrees takes
        // 50 across and 30 down.
        int pw = turned ? r.height : r.width;
        int ph = turned ? r.width : r.height;
        if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x + pw > page.width || r.y + ph > page.height) {
            error = path_ + ":" + std::to_string(r.line) + ": region '" + r.name + "' lies outside its page '" +
                    page.name + "' (" + std::to_string(page.width) + " x " + std::to_string(page.height) + ")";
            // Textures already loaded go with their pages.
            for (auto& p : pages_)
                if (p.texture) p.texture->release();
            pages_.clear();
            regions_.clear();
            return false;
        }
        // Stored corners, bottom-left first, counter-clockwise.
        float x0 = float(r.x) / float(page.width), x1 = float(r.x + pw) / float(page.width);
        float y0 = float(r.y) / float(page.height), y1 = float(r.y + ph) / float(page.height);
        Vec2 stored[4] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        // Each quarter turn moves on by one corner. At 90 degrees the image's bottom-left lies at
        // the rectangle's bottom-right, so uv[0] is stored[1] and uv[3] wraps round to stored[0].
        int shift = r.degrees / 90;
        for (int i = 0; i < 4; ++i) r.uv[i] = stored[(i + shift) % 4];
    }
    return true;
}

namespace {

// Page files named for a compressed texture format (.etc1, .ktx, ...) are not images we read.
bool hasImageExtension(const std::string& name)
{
    // What follows the last dot decides: "a.b.PNG" passes, "a.png.ktx" does not, and a name
    // without a dot is refused.
    size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

const char* kNotAnImage = " is not a PNG or JPEG image (compressed textures such as ETC1 are not read)";

uint32_t bigEndian32(const unsigned char* p)
{
    // Bytes 0, 0, 4, 0 give 1024. The casts come before the shifts, so a high first byte does not
    // run into an int's sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

bool Atlas::loadTextures(std::string& error)
{
    for (auto& page : pages_) {
        // After an image has failed, the pages before it keep their textures, and a new call goes
        // on with the rest.
        if (page.texture) continue;
        if (!hasImageExtension(page.name)) {
            error = path_ + ":" + std::to_string(page.line) + ": page image '" + page.name + "'" + kNotAnImage;
            return false;
        }
        Texture2D* t = TextureCache::getInstance().addImage(page.imagePath);
        if (!t) {
            error = path_ + ":" + std::to_string(page.line) + ": page image '" + page.name + "' cannot be loaded (" +
                    page.imagePath + ")";
            return false;
        }
        int w = t->getPixelsWide(), h = t->getPixelsHigh();
        if (page.hasSize && (w != page.width || h != page.height)) {
            error = path_ + ":" + std::to_string(page.line) + ": page image '" + page.name + "' is " +
                    std::to_string(w) + " x " + std::to_string(h) + ", the atlas says " + std::to_string(page.width) +
                    " x " + std::to_string(page.height);
            return false;
        }
        t->retain();
        t->setFilter(page.magFilter);
        page.texture = t;
        // Pages without a size in the text get one here, which lets placeRegions() below handle
        // the regions it passed over during parse().
        page.width = w;
        page.height = h;
    }
    return placeRegions(error);
}

bool Atlas::checkPages(std::string& error)
{
    for (auto& page : pages_) {
        std::string where = path_ + ":" + std::to_string(page.line) + ": page image '" + page.name + "'";
        if (!hasImageExtension(page.name)) {
            error = where + kNotAnImage;
            return false;
        }
        bool ok = false;
        std::vector<unsigned char> bytes = FileUtils::instance().getDataFromFile(page.imagePath, &ok);
        if (!ok) {
            error = where + " not found (looked for " + page.imagePath + ")";
            return false;
        }
        static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The PNG signature takes 8 bytes, then come a chunk's length and its name at 12, the
        // width at 16 and the height at 20, so 24 bytes cover what is read here.
        if (bytes.size() >= 24 && std::memcmp(bytes.data(), kPng, 8) == 0 && std::memcmp(&bytes[12], "IHDR", 4) == 0) {
            uint32_t w = bigEndian32(&bytes[16]), h = bigEndian32(&bytes[20]);
            // The upper limit of 65536 also lets both values fit the casts to int below.
            if (w == 0 || h == 0 || w > (1u << 16) || h > (1u << 16)) {
                error = where + " has a bad PNG size " + std::to_string(w) + " x " + std::to_string(h);
                return false;
            }
            if (page.hasSize && (int(w) != page.width || int(h) != page.height)) {
                error = where + " is " + std::to_string(w) + " x " + std::to_string(h) + ", the atlas says " +
                        std::to_string(page.width) + " x " + std::to_string(page.height);
                return false;
            }
            page.width = int(w);
            page.height = int(h);
        } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
            // The dimensions of a JPEG are not read here, so they have to come from the atlas.
            if (!page.hasSize) {
                error = where + " is a JPEG and the atlas gives no page size";
                return false;
            }
        } else {
            error = where + kNotAnImage;
            return false;
        }
    }
    return placeRegions(error);
}

const AtlasRegion* Atlas::findRegion(const std::string& name) const
{
    for (const auto& r : regions_)
        if (r.name == name) return &r;
    return nullptr;
}

const AtlasRegion* Atlas::findRegion(const std::string& name, int index) const
{
    for (const auto& r : regions_)
        if (r.name == name && r.index == index) return &r;
    return nullptr;
}

std::vector<const AtlasRegion*> Atlas::findFrames(const std::string& name) const
{
    std::vector<const AtlasRegion*> out;
    for (const auto& r : regions_)
        if (r.name == name) out.push_back(&r);
    // Stable, so regions with the same index stay in file order. Those without an index have -1
    // and come before frame 0.
    std::stable_sort(out.begin(), out.end(),
                     [](const AtlasRegion* a, const AtlasRegion* b) { return a->index < b->index; });
    return out;
}

} // namespace qe
