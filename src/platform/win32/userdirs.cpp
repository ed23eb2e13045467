#include "platform/userdirs.h"

#include "platform/filesystem.h"

#include "platform/win32/windows_api.h"

#include <cstdlib>

namespace platform {

std::string userConfigDirectory()
{
    const char* appData = std::getenv("APPDATA");
    if (!appData || !*appData)
        return {};
    return withSeparator(appData);
}

bool isWritableDirectory(const std::string& dir)
{
    if (!isDirectory(dir))
        return false;
    // Folder rights on Windows are only known by trying: a probe file that
    // goes again when its handle is closed.
    const std::string probe = withSeparator(dir) + "~mossvane-probe-" + std::to_string(GetCurrentProcessId());
    const HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(h);
    return true;
}

bool createPrivateDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    // Below the user's profile a new folder inherits rights for its owner.
    const std::string path = withSeparator(dir);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!isSeparator(path[i]) || i == 0 || path[i - 1] == ':')
            continue;
        const std::string level = path.substr(0, i);
        if (isDirectory(level))
            continue;
        if (!CreateDirectoryA(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return isDirectory(path);
}

} // namespace platform
