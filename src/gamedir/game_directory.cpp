/*
 * Decides whether a folder holds the game and which tool in it to run, and derives a candidate
 * folder from the registry. findGameTool is the single test: gameToolPath and isGameDirectory only
 * narrow its result, and unrunnableGameTool asks it first, so they cannot disagree. The registry
 * path is built from text alone and is not tested here, so callers still have to pass it through
 * isGameDirectory.
 */
#include "gamedir/game_directory.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/registry.h"

#include <utility>

namespace gamedir {

namespace {

// A leading backslash means the path starts at the root key; the registry
// wants it without.
constexpr char kUninstallKey[] = "\\software\\microsoft\\windows\\currentversion\\uninstall\\unrealtournament";
constexpr char kUninstallValue[] = "UninstallString";

// Each tool runs from its own folder: the browser's current directory may be
// longer than Windows lets a child start in, and the game's server guides run
// ucc-bin from inside System as well.
std::string folderOf(const std::string& tool)
{
    return tool.substr(0, tool.size() - platform::fileNameOf(tool).size());
}

} // namespace

bool hasLineBreak(const std::string& path)
{
    return path.find_first_of("\r\n") != std::string::npos;
}

std::optional<GameTool> findGameTool(const std::string& dir)
{
    // The settings file could not keep such a path, so it is no game
    // directory for us.
    if (dir.empty() || hasLineBreak(dir))
        return std::nullopt;
    const std::string base = platform::withSeparator(dir);
    // Folder and file are resolved one after the other, because either may be spelled in another
    // letter case on disk; the second search has to start from the spelling that the first one
    // found.
    const auto find = [&base](const char* folder, const char* name) -> std::optional<std::string> {
        const auto found = platform::findChildIgnoringCase(base, folder);
        if (!found)
            return std::nullopt;
        return platform::findChildIgnoringCase(platform::withSeparator(*found), name);
    };
#ifndef _WIN32
    struct Native {
        const char* folder;
        const char* name;
    };
    static constexpr Native kNative[] = {
#if defined(__x86_64__)
        {"system64", "ucc-bin-amd64"},
#endif
        {"system", "ucc-bin"},
    };
    for (const Native& native : kNative) {
        const auto tool = find(native.folder, native.name);
        // A native build without execute permission does not end the search: the loop goes on to
        // the next candidate, and ucc.exe is still tried after the last.
        if (tool && platform::isExecutableFile(*tool))
            return GameTool{*tool, folderOf(*tool)};
    }
#endif
    const auto tool = find("system", "ucc.exe");
    // Being a file is enough here, unlike for the native builds: no execute permission is asked of
    // ucc.exe.
    if (!tool || !platform::isFile(*tool))
        return std::nullopt;
    return GameTool{*tool, folderOf(*tool)};
}

std::optional<std::string> unrunnableGameTool(const std::string& dir)
{
#ifdef _WIN32
    static_cast<void>(dir);
    return std::nullopt;
#else
    // A folder with any usable tool gives nothing, so a ucc-bin without its mode goes unreported
    // when ucc.exe is there to run.
    if (dir.empty() || hasLineBreak(dir) || findGameTool(dir))
        return std::nullopt;
    const std::string base = platform::withSeparator(dir);
    for (const auto& [folder, name] : {std::pair{"system64", "ucc-bin-amd64"}, std::pair{"system", "ucc-bin"}}) {
        const auto found = platform::findChildIgnoringCase(base, folder);
        if (!found)
            continue;
        const auto tool = platform::findChildIgnoringCase(platform::withSeparator(*found), name);
        if (tool && platform::isFile(*tool))
            return tool->substr(base.size());
    }
    return std::nullopt;
#endif
}

std::string unrunnableToolText(const std::string& relative)
{
    return "`" + relative + "` is there but cannot be run: make it executable (`chmod +x`).";
}

std::optional<std::string> gameToolPath(const std::string& dir)
{
    const auto tool = findGameTool(dir);
    if (!tool)
        return std::nullopt;
    return tool->path;
}

bool isGameDirectory(const std::string& dir)
{
    return gameToolPath(dir).has_value();
}

// "C:\UT\System\Setup.exe" is first cut after its last backslash to "C:\UT\System\", 13
// characters; dropping 8 leaves "C:\UT", and the added backslash gives "C:\UT\". The eight
// characters are counted, not compared with a folder name.
std::string gameDirectoryFromUninstallString(const std::string& uninstallString)
{
    const auto last = uninstallString.find_last_of("\\:");
    if (last == std::string::npos)
        return {};
    std::string dir = uninstallString.substr(0, last + 1);
    if (dir.size() >= 8)
        dir.resize(dir.size() - 8);
    if (dir.empty())
        return {};
    return dir + '\\';
}

std::string ReadUTDirFromRegistry()
{
    std::string keyPath = kUninstallKey;
    if (keyPath.front() == '\\')
        keyPath.erase(0, 1);
    const auto value = platform::readLocalMachineValue(keyPath, kUninstallValue);
    if (!value)
        return {};
    // A missing value is an ordinary empty result, but one of the wrong type is an error that the
    // caller has to handle.
    if (value->kind == platform::RegistryValue::Kind::Other)
        throw platform::AppError(std::string("Invalid data type for '") + kUninstallValue + "'");

    const std::string dir = gameDirectoryFromUninstallString(value->text);
    if (dir.empty())
        return {};
    std::string native = platform::nativePathFromWindowsPath(dir);
    // Tested on the converted path, since that is the text the caller gets; findGameTool would
    // refuse it for the same reason.
    if (hasLineBreak(native))
        return {};
    return native;
}

} // namespace gamedir
