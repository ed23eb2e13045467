#include "support/standin.h"

#include "support/staged.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

std::string standinToolPath()
{
    return stagedPath(MOSSVANE_STANDIN_PATH);
}

std::string standin32ToolPath()
{
    return MOSSVANE_STANDIN32_PATH;
}

std::string installTool(const std::string& from, const std::string& dir, const std::string& relative, bool executable)
{
    const fs::path tool = fs::path(dir) / relative;
    fs::create_directories(tool.parent_path());
    fs::copy_file(from, tool, fs::copy_options::overwrite_existing);
    const fs::perms execute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Replaces whatever rights the copy brought along: 0640 here, 0751 once execute is added.
    fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (executable)
        fs::permissions(tool, execute, fs::perm_options::add);
    return tool.string();
}

std::string installStandinTool(const std::string& dir)
{
    return installTool(standinToolPath(), dir, "System/ucc.exe");
}

std::string installStandinTool32(const std::string& dir)
{
    return installTool(standin32ToolPath(), dir, "System/ucc.exe");
}

std::string standinContent(const std::string& words)
{
    std::string content = "STANDIN " + words + "\n";
    for (int i = 0; i < 64; ++i)
        content += "Unreal package bytes that compress well. ";
    return content;
}

} // namespace testsupport
