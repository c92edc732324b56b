// check-content [--resources DIR]: the game's start-up check of its content, without the
// game: the tables, the preload list, the sections, the actors' files, the effects and the
// dialogs. One line per fault on standard error; exit 1 when there is any.
#include <cstdio>
#include <filesystem>
#include <string>

#include "AppDelegate.h"
#include "ToolCommand.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"

namespace {

int RunCheckContent(const std::vector<std::string>& args)
{
    std::string resources = QUOREL_DEFAULT_RESOURCES;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--resources" && i + 1 < args.size()) {
            resources = args[++i];
        } else {
            std::fprintf(stderr, "usage: quorel-tool check-content [--resources DIR]\n");
            return 2;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(resources, ec)) {
        std::fprintf(stderr, "check-content: --resources %s is not a folder\n", resources.c_str());
        return 2;
    }
    // Pictures are decoded as the game decodes them.
    std::string error;
    if (!qe::Backend::installPlatform(error))
        std::fprintf(stderr, "check-content: pictures are checked by their headers only: %s\n", error.c_str());
    qe::FileUtils::instance().setResourceRoot(resources);
    const std::vector<std::string> faults = AppDelegate::CheckContent();
    for (const std::string& f : faults) std::fprintf(stderr, "check-content: %s\n", f.c_str());
    if (!faults.empty()) return 1;
    std::printf("check-content: %s is sound\n", resources.c_str());
    return 0;
}

} // namespace

static ToolRegistrar reg{"check-content", "[--resources DIR]",
                         "the game's start-up check of its content; one line per fault, exit 1 when there is any",
                         &RunCheckContent};
