#include "platform/userdirs.h"

#include "platform/filesystem.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <cstdlib>

namespace platform {

namespace {

bool isSlash(char c)
{
    return c == '\\' || c == '/';
}

bool isDriveLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the root that an absolute path starts with: "C:\", or the
// "\\server\share\" of a share, each also behind "\\?\"; 0 when the path is
// relative, "C:x" and "\x" included, which the current folder completes.
std::size_t rootLength(const std::string& path)
{
    std::size_t start = 0;
    bool share = path.size() > 2 && isSlash(path[0]) && isSlash(path[1]);
    if (path.compare(0, 4, "\\\\?\\") == 0) {
        start = 4;
        share = path.compare(4, 4, "UNC\\") == 0;
        if (share)
            start = 8;
    } else if (share) {
        start = 2;
    }
    if (!share) {
        const bool drive = path.size() >= start + 3 && isDriveLetter(path[start]) && path[start + 1] == ':'
            && isSlash(path[start + 2]);
        return drive ? start + 3 : 0;
    }
    // Server and share, each a name of its own.
    std::size_t end = start;
    for (int part = 0; part < 2; ++part) {
        const std::size_t from = end;
        while (end < path.size() && !isSlash(path[end]))
            ++end;
        if (end == from || end == path.size())
            return 0;
        ++end;
    }
    return end;
}

} // namespace

std::string userConfigDirectory()
{
    // A relative value would put the folder below whatever folder is current.
    const char* appData = std::getenv("APPDATA");
    if (!appData || rootLength(withSeparator(appData)) == 0)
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
    const HANDLE h = CreateFileW(win32::widePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(h);
    return true;
}

bool isWritableFile(const std::string& path)
{
    const std::wstring wide = win32::widePath(path);
    const DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    // The rights themselves, as for a user who may only read a file that an
    // administrator left: opening changes nothing in the file.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool createPrivateDirectories(const std::string& dir)
{
    // Below the user's profile a new folder inherits rights for its owner.
    const std::string path = withSeparator(dir);
    const std::size_t root = rootLength(path);
    if (root == 0)
        return false;
    for (std::size_t i = root; i < path.size(); ++i) {
        if (!isSlash(path[i]))
            continue;
        const std::string level = path.substr(0, i);
        if (isDirectory(level))
            continue;
        if (!CreateDirectoryW(win32::widePath(level).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return isDirectory(path);
}

} // namespace platform
