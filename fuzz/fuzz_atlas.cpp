// The atlas reader on arbitrary text: refuse or accept, never crash; regions stay on their page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/skeleton/Atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qe::Atlas* atlas = new qe::Atlas();
    std::string error;
    if (atlas->parse(reinterpret_cast<const char*>(data), size, "fuzz.atlas", error)) {
        for (const auto& r : atlas->getRegions()) {
            if (r.page < 0 || size_t(r.page) >= atlas->getPages().size()) std::abort();
            for (const auto& uv : r.uv)
                if (uv.x < 0.f || uv.x > 1.f || uv.y < 0.f || uv.y > 1.f) std::abort();
        }
    }
    atlas->release();
    return 0;
}
