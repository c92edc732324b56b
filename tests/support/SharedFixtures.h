#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Files other tools wrote, kept beside the project in ../shared/fixtures and named by
// QUOREL_SHARED_FIXTURES. A test that needs one and does not find it is skipped, saying
// which path it looked for.
inline std::string sharedFixture(const std::string& relative)
{
    const char* root = std::getenv("QUOREL_SHARED_FIXTURES");
    return std::string(root && *root ? root : "$QUOREL_SHARED_FIXTURES (unset)") + "/" + relative;
}

inline bool haveSharedFixture(const std::string& relative)
{
    const char* root = std::getenv("QUOREL_SHARED_FIXTURES");
    std::error_code ec;
    return root && *root && std::filesystem::exists(sharedFixture(relative), ec);
}

// The skip message: the path looked for, and where such files come from.
inline std::string missingSharedFixture(const std::string& relative)
{
    return "SKIPPED, shared fixture missing: " + sharedFixture(relative) +
           " (the files other tools wrote, ../shared/fixtures beside the project)";
}
