/*
 * Looks in the program's own folder for a compressor and describes it in the same form as the
 * game's tool.
 */
#include "jobs/builtin_tool.h"

#include "platform/filesystem.h"
#include "platform/selfpath.h"

namespace jobs {

std::optional<gamedir::GameTool> findBuiltinTool(const std::string& programDir)
{
    if (programDir.empty())
        return std::nullopt;
    const std::string path = platform::withSeparator(programDir) + kBuiltinToolName;
    if (!platform::isExecutableFile(path))
        return std::nullopt;
    gamedir::GameTool tool{path, platform::withSeparator(programDir)};
    // The mark lets compressCommandLine pass a thread count and keep the tool's error output.
    tool.builtin = true;
    return tool;
}

std::optional<gamedir::GameTool> findBuiltinTool()
{
    return findBuiltinTool(platform::programDirectory());
}

} // namespace jobs
