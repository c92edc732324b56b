#include "Install.h"

#include <filesystem>
#include <system_error>

std::string InstalledResources(const std::string& executable)
{
    if (executable.empty()) return "";
    const std::filesystem::path exe(executable);
    return (exe.parent_path().parent_path() / "share" / "quorel" / "resources").lexically_normal().string();
}

std::string DefaultResources(const std::string& built)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::string installed = InstalledResources(self.string());
        // The tables mark a resource folder; a bare share/quorel of something else does not.
        if (std::filesystem::is_directory(installed + "/data", ec)) return installed;
    }
    return built;
}
