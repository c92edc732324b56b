// The loading screen's preload list (ress/kvbn.json) over arbitrary bytes: the list must
// parse or be refused, never abort the load.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataLoadManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace {

// A resource folder of its own, kept for the whole run and removed at exit.
const std::string& ResourceDir()
{
    static const std::string* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorel_fuzz_preload_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        std::filesystem::create_directories(tmpl + "/ress");
        qe::setLogSink([](const std::string&) {});
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ResourceDir(), ec);
        });
        return new std::string(tmpl);
    }();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = ResourceDir();
    {
        std::ofstream out(dir + "/ress/kvbn.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    qe::FileUtils::instance().setResourceRoot(dir);
    CDataLoadManager* loader = CDataLoadManager::GetMe();
    loader->mstrBasePath = dir + "/";
    for (const char* folder : {"ress/ui", "ress/map", ""}) {
        std::vector<std::string> files;
        const int rc = loader->ReadFromFile(loader->mstrBasePath + folder, files);
        if (rc != 1 && rc != -1) std::abort();
        if (rc == -1 && !files.empty()) std::abort();
    }
    return 0;
}
