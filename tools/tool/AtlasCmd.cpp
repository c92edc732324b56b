// atlas FILE [--text-only]: prints a texture atlas as the reader sees it, as one JSON
// object. The page images' headers are read too (size, readability) unless --text-only.
#include <cstdio>
#include <string>

#include "ToolCommand.h"
#include "engine/base/Ref.h"
#include "engine/skeleton/Atlas.h"
#include "engine/tilemap/Value.h"

namespace {

// Appended piece by piece: GCC 12 mistakes a literal in front of a temporary for overlap.
std::string pair(int a, int b)
{
    // The count comes first in this constructor, so the string starts as one bracket; pair(3, 4)
    // gives [3,4]. Negative numbers pass through unchanged, since std::to_string writes the sign.
    std::string out(1, '[');
    out += std::to_string(a);
    out += ',';
    out += std::to_string(b);
    out += ']';
    return out;
}

// Builds the whole object in one string. For each page it walks the full region list and keeps the
// regions whose page index matches, so regions are grouped by page yet hold their relative order.
// A region whose index matches no page is left out.
std::string atlasJson(const qe::Atlas& atlas)
{
    std::string out = "{\"pages\":[";
    const auto& pages = atlas.getPages();
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p) out += ',';
        out += "{\"file\":";
        qe::appendJsonString(out, pages[p].name);
        out += ",\"size\":" + pair(pages[p].width, pages[p].height) + ",\"regions\":[";
        // The loop index cannot decide the comma because regions of other pages are skipped: with
        // page indexes 0, 1, 1 the first region written for page 1 is the second in the list.
        bool first = true;
        for (const qe::AtlasRegion& r : atlas.getRegions()) {
            if (r.page != int(p)) continue;
            if (!first) out += ',';
            first = false;
            out += "{\"name\":";
            qe::appendJsonString(out, r.name);
            out += ",\"xy\":" + pair(r.x, r.y) + ",\"size\":" + pair(r.width, r.height) +
                   ",\"orig\":" + pair(r.originalWidth, r.originalHeight) +
                   ",\"offset\":" + pair(r.offsetX, r.offsetY) + ",\"rotate\":" + std::to_string(r.degrees) +
                   ",\"index\":" + std::to_string(r.index) + "}";
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

int RunAtlas(const std::vector<std::string>& args)
{
    bool textOnly = args.size() == 2 && args[1] == "--text-only";
    if (args.empty() || args.size() > 2 || (args.size() == 2 && !textOnly)) {
        std::fprintf(stderr, "usage: quorel-tool atlas FILE.atlas [--text-only]\n");
        return 2;
    }
    std::string error;
    qe::Atlas* atlas = qe::Atlas::createFromFile(args[0], error, false);
    if (!atlas) {
        std::fprintf(stderr, "atlas: %s\n", error.c_str());
        return 1;
    }
    // The order matters: this reference must be taken before the pool is drained, so that the
    // atlas outlives the drain and can still be checked and printed. The release at the end
    // balances it.
    atlas->retain();
    qe::AutoreleasePool::instance().drain();
    int rc = 0;
    // With --text-only the check is not called at all. When the check fails, no JSON goes to
    // standard output, only the reason to standard error.
    if (!textOnly && !atlas->checkPages(error)) {
        std::fprintf(stderr, "atlas: %s\n", error.c_str());
        rc = 1;
    } else {
        std::printf("%s\n", atlasJson(*atlas).c_str());
    }
    atlas->release();
    return rc;
}

} // namespace

// Internal linkage lets other command sources name their registrar reg as well.
static ToolRegistrar reg{"atlas", "FILE.atlas [--text-only]",
                         "print a texture atlas's pages and regions (in file order) as JSON; checks the page images "
                         "unless --text-only",
                         &RunAtlas};
