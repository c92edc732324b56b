// Bitmap-font descriptions are outside input; the reader must refuse, never crash.
#include "engine/ui/BMFont.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qe::BMFontData font;
    std::string error;
    bool ok = qe::parseBMFont(reinterpret_cast<const char*>(data), size, "fuzz.fnt", font, error);
    if (!ok && error.empty()) std::abort(); // a refusal always says why
    if (ok) {
        for (const auto& [id, g] : font.glyphs)
            if (g.x + g.width > font.scaleW || g.y + g.height > font.scaleH || size_t(g.page) >= font.pages.size())
                std::abort(); // accepted glyphs always fit their page
    }
    return 0;
}
