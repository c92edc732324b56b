// The settings store's file reader over arbitrary bytes: parse, load (setting a broken file
// aside), typed reads, and a write that must give back what was read.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"

namespace {

// Kept for the whole run (never destroyed) so the exit handler can still remove it.
const std::string& WorkDir()
{
    static const std::string* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorel_fuzz_settings_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        qe::setLogSink([](const std::string&) {});
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return new std::string(tmpl);
    }();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value parsed;
    std::string error;
    bool ok = qe::UserDefault::parse(text, parsed, error);

    const std::string& dir = WorkDir();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(e.path(), ec);
    {
        std::ofstream out(dir + "/settings.json", std::ios::binary);
        out << text;
    }
    qe::FileUtils::instance().setWritablePath(dir);
    auto& ud = qe::UserDefault::instance();
    ud.reload();
    int ssid = ud.getIntegerForKey("ssid", 0);
    bool music = ud.getBoolForKey("music_on", true);
    std::string list = ud.getStringForKey("guide_list", "");
    volatile float f = ud.getFloatForKey("ssid", 0.f);
    (void)f;
    if (ok != std::filesystem::exists(dir + "/settings.json", ec)) std::abort();

    // What was read survives a write and a new start.
    ud.setIntegerForKey("ssid", ssid);
    if (!ud.flush(error)) std::abort();
    ud.reload();
    if (ud.getIntegerForKey("ssid", -1) != ssid || ud.getBoolForKey("music_on", true) != music ||
        ud.getStringForKey("guide_list", "") != list)
        std::abort();
    return 0;
}
