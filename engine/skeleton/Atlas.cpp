#include "engine/skeleton/Atlas.h"

#include "engine/base/FileUtils.h"
#include "engine/render/TextureCache.h"

#include <cerrno>
#include <cstdlib>

namespace qe {

namespace {

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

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

bool toInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || errno || v < -(1 << 24) || v > (1 << 24)) return false;
    out = int(v);
    return true;
}

bool parseFilter(const std::string& s, Texture2D::Filter& out)
{
    if (s == "Nearest") out = Texture2D::Filter::Nearest;
    else if (s.rfind("Linear", 0) == 0 || s.rfind("MipMap", 0) == 0) out = Texture2D::Filter::Linear;
    else return false;
    return true;
}

} // namespace

Atlas* Atlas::createFromFile(const std::string& path, std::string& error, bool loadTextures)
{
    std::string text, full;
    if (!FileUtils::instance().readTextFile(path, "atlas", text, full, error)) return nullptr;
    Atlas* atlas = new Atlas();
    if (!atlas->parse(text.data(), text.size(), full, error) || (loadTextures && !atlas->loadTextures(error))) {
        delete atlas;
        return nullptr;
    }
    atlas->autorelease();
    return atlas;
}

Atlas::~Atlas()
{
    for (auto& p : pages_)
        if (p.texture) p.texture->release();
}

bool Atlas::parse(const char* text, size_t size, const std::string& path, std::string& error)
{
    path_ = path;
    pages_.clear();
    regions_.clear();
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    enum class State { ExpectPage, PageFields, RegionFields } state = State::ExpectPage;
    int lineNo = 0;
    size_t pos = 0;
    AtlasRegion* region = nullptr;
    bool regionHasSize = false;
    bool pageHasSize = false;
    int regionLine = 0;
    auto failAt = [&](int line, const std::string& why) {
        error = path + ":" + std::to_string(line) + ": " + why;
        pages_.clear();
        regions_.clear();
        return false;
    };
    auto fail = [&](const std::string& why) {
        error = path + ":" + std::to_string(lineNo) + ": " + why;
        pages_.clear();
        regions_.clear();
        return false;
    };
    auto finishRegion = [&]() {
        if (!region) return true;
        if (!regionHasSize) return failAt(regionLine, "region '" + region->name + "' has no size");
        if (region->originalWidth == 0 && region->originalHeight == 0) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        const AtlasPage& page = pages_[size_t(region->page)];
        bool turned = region->degrees == 90 || region->degrees == 270;
        int pw = turned ? region->height : region->width;
        int ph = turned ? region->width : region->height;
        if (region->x < 0 || region->y < 0 || region->width < 0 || region->height < 0 || region->x + pw > page.width ||
            region->y + ph > page.height)
            return failAt(regionLine, "region '" + region->name + "' lies outside its page (" + std::to_string(page.width) + " x " +
                        std::to_string(page.height) + ")");
        // Stored corners, bottom-left first, counter-clockwise.
        float x0 = float(region->x) / float(page.width), x1 = float(region->x + pw) / float(page.width);
        float y0 = float(region->y) / float(page.height), y1 = float(region->y + ph) / float(page.height);
        Vec2 stored[4] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        int shift = region->degrees / 90;
        for (int i = 0; i < 4; ++i) region->uv[i] = stored[(i + shift) % 4];
        region = nullptr;
        return true;
    };

    while (pos <= size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        std::string line = trim(std::string(text + pos, end - pos));
        ++lineNo;
        pos = end + 1;
        if (end >= size && line.empty()) break;
        if (line.find('\0') != std::string::npos) return fail("not a text file");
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
            AtlasPage page;
            page.name = line;
            page.imagePath = dir + line;
            pages_.push_back(page);
            pageHasSize = false;
            state = State::PageFields;
            continue;
        }
        if (colon == std::string::npos) {
            if (!finishRegion()) return false;
            if (state == State::PageFields && !pageHasSize) return fail("page '" + pages_.back().name + "' has no size");
            regions_.push_back(AtlasRegion());
            region = &regions_.back();
            region->name = line;
            regionLine = lineNo;
            region->page = int(pages_.size()) - 1;
            regionHasSize = false;
            state = State::RegionFields;
            continue;
        }
        std::string key = trim(line.substr(0, colon));
        std::vector<std::string> v = splitValues(line.substr(colon + 1));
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
                pageHasSize = true;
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
            } // other page keys (scale, ...) do not change how we draw
            continue;
        }
        // region fields
        if (key == "rotate") {
            if (v[0] == "true") region->degrees = 90;
            else if (v[0] == "false") region->degrees = 0;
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
        } // split, pad and custom values are for nine-patches and tools
    }
    if (!finishRegion()) return false;
    if (pages_.empty()) {
        error = path + ": no pages (empty atlas)";
        return false;
    }
    if (state == State::PageFields && !pageHasSize) return fail("page '" + pages_.back().name + "' has no size");
    return true;
}

bool Atlas::loadTextures(std::string& error)
{
    for (auto& page : pages_) {
        if (page.texture) continue;
        Texture2D* t = TextureCache::getInstance().addImage(page.imagePath);
        if (!t) {
            error = path_ + ": page image " + page.imagePath + " cannot be loaded";
            return false;
        }
        t->retain();
        t->setFilter(page.magFilter);
        page.texture = t;
    }
    return true;
}

const AtlasRegion* Atlas::findRegion(const std::string& name) const
{
    for (const auto& r : regions_)
        if (r.name == name) return &r;
    return nullptr;
}

} // namespace qe
