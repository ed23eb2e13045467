#include "platform/filesystem.h"

#include "platform/win32/windows_api.h"

namespace platform {

bool isFile(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isExecutableFile(const std::string& path)
{
    return isFile(path);
}

bool isDirectory(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

PathKind pathKind(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

bool canCreateFileIn(const std::string& dir)
{
    char probe[MAX_PATH + 1] = {};
    // Makes the file, under a name no other file has.
    if (GetTempFileNameA(withSeparator(dir).c_str(), "mvp", 0, probe) == 0)
        return false;
    DeleteFileA(probe);
    return true;
}

std::optional<std::int64_t> fileSizeShared(const std::string& path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, which is
    // what we want.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(h, &size) != 0;
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(size.QuadPart);
}

std::optional<std::int64_t> modificationTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32)
                                     | data.ftLastWriteTime.dwLowDateTime);
}

std::optional<std::vector<DirEntry>> enumerateDirectory(const std::string& dir)
{
    const std::string pattern = withSeparator(dir) + "*.*";
    WIN32_FIND_DATAA data{};
    const HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty drive root has no entry at all, not even "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::vector<DirEntry>{};
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    do {
        entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return entries;
}

std::optional<std::string> findChildIgnoringCase(const std::string& dir, const std::string& name)
{
    // Windows file systems ignore letter case themselves.
    const std::string path = withSeparator(dir) + name;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return path;
}

bool setCurrentDirectory(const std::string& dir)
{
    return !dir.empty() && SetCurrentDirectoryA(dir.c_str()) != 0;
}

std::string currentDirectory()
{
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0)
        return {};
    std::string buffer(needed, '\0');
    const DWORD got = GetCurrentDirectoryA(needed, buffer.data());
    if (got == 0 || got >= needed)
        return {};
    buffer.resize(got);
    return withSeparator(buffer);
}

bool deleteFile(const std::string& path)
{
    return DeleteFileA(path.c_str()) != 0;
}

} // namespace platform
