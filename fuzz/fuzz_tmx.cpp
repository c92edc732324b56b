// The tile-map reader on arbitrary bytes: it must refuse or accept, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/tilemap/TMXMapInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qe::TMXMapInfo info;
    // Any external tileset resolves to the same input, so tileset parsing is reached too.
    std::string self(reinterpret_cast<const char*>(data), size);
    info.setFileReader([&self](const std::string&, std::string& out) {
        out = self;
        return true;
    });
    std::string error;
    if (info.parseXml(reinterpret_cast<const char*>(data), size, "fuzz.tmx", error)) {
        std::string json = info.toJson();
        for (const auto& layer : info.getLayers())
            for (uint32_t t : layer.tiles) (void)info.tilesetForGid(t);
        (void)json;
    }
    return 0;
}
