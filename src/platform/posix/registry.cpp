#include "platform/registry.h"
#include "platform/atomicfile.h"
#include "platform/wine_registry.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace wine {

std::string prefixDirectory()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".wine").string();
    return {};
}

std::string nativePath(const std::string& prefix, const std::string& windowsPath)
{
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (prefix.empty() || windowsPath.size() < 2 || !isLetter(windowsPath[0]) || windowsPath[1] != ':')
        return {};

    const fs::path devices = fs::path(prefix) / "dosdevices";
    std::string drive{static_cast<char>(windowsPath[0] | 0x20), ':'};
    const fs::path link = devices / drive;
    std::error_code ec;
    fs::path base;
    const auto status = fs::symlink_status(link, ec);
    if (!ec && fs::is_symlink(status)) {
        const fs::path target = fs::read_symlink(link, ec);
        if (ec)
            return {};
        base = target.is_absolute() ? target : (devices / target).lexically_normal();
    } else if (!ec && fs::is_directory(status)) {
        base = link;
    } else {
        return {};
    }
    // A link to a missing medium or to a device maps no folder.
    if (!fs::is_directory(base, ec))
        return {};

    std::string result = base.string();
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 2; i <= windowsPath.size(); ++i) {
        if (i == windowsPath.size() || windowsPath[i] == '\\' || windowsPath[i] == '/') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(windowsPath[i]);
        }
    }
    // Windows resolves "." and ".." before it looks at the drive, and ".."
    // at a drive's root stays there.
    const bool endsInDots = !parts.empty() && (parts.back() == "." || parts.back() == "..");
    std::vector<std::string> resolved;
    for (std::string& name : parts) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (!resolved.empty())
                resolved.pop_back();
            continue;
        }
        resolved.push_back(std::move(name));
    }
    // Windows names ignore letter case, the Linux file system does not: take
    // the spelling the folder really has.
    for (const std::string& name : resolved) {
        const fs::path dir(result);
        std::string chosen = name;
        if (!fs::exists(dir / name, ec)) {
            for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const std::string entry = it->path().filename().string();
                if (sameName(entry, name)) {
                    chosen = entry;
                    break;
                }
            }
        }
        if (result.empty() || result.back() != '/')
            result.push_back('/');
        result += chosen;
    }
    const char last = windowsPath.back();
    const bool endsAsDirectory = windowsPath.size() == 2 || last == '\\' || last == '/' || endsInDots;
    if (endsAsDirectory && (result.empty() || result.back() != '/'))
        result.push_back('/');
    return result;
}

} // namespace wine

std::optional<RegistryValue> readLocalMachineValue(const std::string& keyPath, const std::string& valueName)
{
    const std::string prefix = wine::prefixDirectory();
    if (prefix.empty())
        return std::nullopt;
    // Only a regular file, opened without blocking: a pipe in its place
    // would hang the start, a link to a device would be read without end.
    std::string content;
    if (readWholeFile((fs::path(prefix) / "system.reg").string(), content, wine::kMaxRegistryFileSize)
        != ReadResult::Ok)
        return std::nullopt;
    return wine::findValue32(content, keyPath, valueName);
}

std::string nativePathFromWindowsPath(const std::string& windowsPath)
{
    return wine::nativePath(wine::prefixDirectory(), windowsPath);
}

} // namespace platform
