// Request lines through the serve path: every request type, malformed bodies, in any
// order, against a real store and the shipped tables (QUOREL_RESOURCES).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "NetClient.h"
#include "engine/base/FileUtils.h"

namespace {

std::string gDir;
int gInputs = 0;

void Fresh()
{
    CNetClient::Destroy();
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    std::filesystem::create_directories(gDir, ec);
    CNetClient::SetStorePath(gDir + "/serverdata.db");
    // Every input starts logged in, so that the handlers behind the login are reached.
    CNetClient::ServeLine("{\"type\":0,\"body\":{\"n_ss_id\":42}}");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (gDir.empty()) {
        const char* resources = std::getenv("QUOREL_RESOURCES");
        qe::FileUtils::instance().setResourceRoot(resources ? resources : "resources");
        gDir = (std::filesystem::temp_directory_path() / ("quorel-fuzz-requests-" + std::to_string(getpid()))).string();
        Fresh();
    }
    // The store grows with every input; start over now and then.
    if (++gInputs % 2000 == 0) Fresh();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string out = CNetClient::ServeLine(text.substr(start, end - start));
        if (out.empty() || out[0] != '{') std::abort(); // every line gets a JSON answer
        start = end + 1;
    }
    return 0;
}
