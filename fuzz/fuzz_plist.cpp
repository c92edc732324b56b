// Property lists are outside input; the reader must refuse, never crash.
#include "engine/base/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qe::PlistValue value;
    std::string error;
    if (!qe::parsePropertyList(reinterpret_cast<const char*>(data), size, "fuzz.plist", value, error) && error.empty())
        std::abort(); // a refusal always says why
    (void)value["scene"]["Texture"]["folderPath"][0].asString();
    return 0;
}
