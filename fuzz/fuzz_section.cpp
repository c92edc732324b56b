// A level section's map, over arbitrary bytes, through the start-up check of the sections:
// its numbers' ranges, then the level's own reader building the section (the layout, the
// world and every object group). It must refuse with a message naming the section, or
// build, never crash, hang or abort in the physics.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CSVTable.h"
#include "ContentCheck.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace {

// A resource folder in front of the shipped ones, holding a sections table of one row
// whose map is the input, under a level id no table lists (the win rules of a shipped
// level would judge it against its own table row); kept for the whole run and removed at exit.
const std::string& Folder()
{
    static const std::string* dir = [] {
        const char* res = std::getenv("QUOREL_RESOURCES");
        if (!res) std::abort(); // the shipped tables and layouts are needed
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorel_fuzz_section_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        std::filesystem::create_directories(tmpl + "/data");
        std::filesystem::create_directories(tmpl + "/ress/scene");
        std::string table = "ID,scenes_ccbi,scenes_tmx,map_timeline,back_sound\r\nid,l,m,t,s\r\n"
                            "int,text,text,text,text\r\n901,scene_101_2,fuzz,run,beijing_1\r\n";
        Unscramble(reinterpret_cast<unsigned char*>(table.data()), table.size());
        std::ofstream(tmpl + "/data/scenes_small.csv", std::ios::binary) << table;
        qe::setLogSink([](const std::string&) {});
        std::string error;
        qe::Backend::installPlatform(error);
        qe::FileUtils& files = qe::FileUtils::instance();
        files.setResourceRoot(res);
        files.setSearchPaths({tmpl + "/"});
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return new std::string(tmpl);
    }();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = Folder();
    {
        std::ofstream out(dir + "/ress/scene/fuzz.tmx", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    // Every refusal names the section's row.
    for (const std::string& f : faults)
        if (f.find("data/scenes_small.csv: data row 1 ") == std::string::npos &&
            f.find("(data/scenes_small.csv data row 1)") == std::string::npos)
            std::abort();
    return 0;
}
