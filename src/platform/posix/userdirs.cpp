#include "platform/userdirs.h"

#include "platform/filesystem.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string userConfigDirectory()
{
    // A relative value is invalid by the XDG rule and is ignored, as an
    // empty one is.
    const std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return withSeparator(xdg);
    const std::string home = environment("HOME");
    if (home.empty() || home.front() != '/')
        return {};
    return withSeparator(home) + ".config/";
}

bool isWritableDirectory(const std::string& dir)
{
    return isDirectory(dir) && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool isWritableFile(const std::string& path)
{
    return isFile(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool createPrivateDirectories(const std::string& dir)
{
    if (dir.empty() || dir.front() != '/')
        return false;
    // Each level in turn from the top; a level made meanwhile by someone else
    // is as good as one made here.
    std::string path = withSeparator(dir);
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (isDirectory(level))
            continue;
        if (::mkdir(level.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    return isDirectory(path);
}

} // namespace platform
