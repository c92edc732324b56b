/*
 * Finds the resource folder from the place of the running executable, and falls back to the built
 * path when that place cannot be read or holds no data folder.
 */
#include "Install.h"

#include <filesystem>
#include <system_error>

#ifndef QUOREL_INSTALLED_RESOURCES
#define QUOREL_INSTALLED_RESOURCES "../share/quorel/resources"
#endif

std::string InstalledResources(const std::string& executable, const std::string& relative)
{
    if (executable.empty()) return "";
    const std::filesystem::path exe(executable);
    // "/opt/bin/quorel" with "../share/quorel/resources" gives "/opt/share/quorel/resources".
    return (exe.parent_path() / relative).lexically_normal().string();
}

std::string DefaultResources(const std::string& built)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::string installed = InstalledResources(self.string(), QUOREL_INSTALLED_RESOURCES);
        // The tables mark a resource folder; a bare share/quorel of something else does not.
        if (std::filesystem::is_directory(installed + "/data", ec)) return installed;
    }
    return built;
}
