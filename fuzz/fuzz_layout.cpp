// Layout files come from content authors; the reader must refuse, never crash.
#include "engine/ui/LayoutDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qe::LayoutDocument doc;
    std::string error;
    bool ok = qe::parseLayout(reinterpret_cast<const char*>(data), size, "fuzz.ccbi", doc, error);
    if (!ok && error.empty()) std::abort(); // a refusal always says why
    if (ok) {
        // Every accepted track can be sampled anywhere.
        for (const auto& t : doc.timelines)
            for (const auto& track : t.tracks) {
                float v[3];
                qe::sampleTrack(track, t.length * 0.5f, v);
            }
    }
    return 0;
}
