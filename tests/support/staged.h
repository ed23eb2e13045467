#pragma once

// The programs of the build tree that a rights test starts: as root, the
// rights runner copies them to a folder that the unprivileged user can reach
// (see rights_runner.cpp), and the test starts those copies.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// built's copy in the runner's staging folder when there is one; else built.
inline std::string stagedPath(const std::string& built)
{
    const char* folder = std::getenv("MOSSVANE_RIGHTS_STAGED");
    if (folder == nullptr || *folder == '\0')
        return built;
    const std::filesystem::path copy = std::filesystem::path(folder) / std::filesystem::path(built).filename();
    std::error_code ec;
    return std::filesystem::exists(copy, ec) ? copy.string() : built;
}

} // namespace testsupport
