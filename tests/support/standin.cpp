#include "support/standin.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

std::string standinToolPath()
{
    return MOSSVANE_STANDIN_PATH;
}

std::string installStandinTool(const std::string& dir)
{
    const fs::path system = fs::path(dir) / "System";
    fs::create_directories(system);
    const fs::path tool = system / "ucc.exe";
    fs::copy_file(standinToolPath(), tool, fs::copy_options::overwrite_existing);
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    return tool.string();
}

std::string standinContent(const std::string& words)
{
    std::string content = "STANDIN " + words + "\n";
    for (int i = 0; i < 64; ++i)
        content += "Unreal package bytes that compress well. ";
    return content;
}

} // namespace testsupport
