/*
 * Answers questions about files and folders and makes small changes to them, turning the program's
 * UTF-8 paths into wide ones for the system. Nothing is cached: each answer is asked afresh and
 * may be outdated by the time it is used. File times are the system's own 64-bit counts, so a
 * value from modificationTime can go straight into setModificationTime.
 */
#include "platform/filesystem.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <cwchar>

namespace platform {

using win32::widePath;

namespace {

// An empty path counts as missing and is not passed on to the system.
DWORD attributesOf(const std::string& path)
{
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(widePath(path).c_str());
}

} // namespace

bool isFile(const std::string& path)
{
    const DWORD a = attributesOf(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so a missing path must be
    // ruled out before that bit means anything.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isExecutableFile(const std::string& path)
{
    // There is no execute permission bit to ask for as on POSIX, so any file will do.
    return isFile(path);
}

bool isDirectory(const std::string& path)
{
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

PathKind pathKind(const std::string& path)
{
    const DWORD a = attributesOf(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

bool canCreateFileIn(const std::string& dir)
{
    // Tries it with a real file, because a folder's attributes do not tell what its access rights
    // allow.
    wchar_t probe[MAX_PATH + 1] = {};
    // Makes the file, under a name no other file has.
    if (GetTempFileNameW(widePath(withSeparator(dir)).c_str(), L"mvp", 0, probe) == 0)
        return false;
    DeleteFileW(probe);
    return true;
}

std::optional<std::int64_t> fileSizeShared(const std::string& path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, which is
    // what we want.
    const HANDLE h = CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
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
    if (path.empty() || !GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    // Widened before the shift, since a 32-bit value cannot be shifted by 32. High part 1 and low
    // part 5 give 4294967301.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32)
                                     | data.ftLastWriteTime.dwLowDateTime);
}

bool setModificationTime(const std::string& path, std::int64_t time)
{
    if (path.empty())
        return false;
    // The right to write attributes is enough to set times, and the backup flag lets folders be
    // opened too.
    const HANDLE file = CreateFileW(widePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time) & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32);
    // The null pointers leave the creation and access times as they are.
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    return set;
}

std::optional<FileStamp> fileStamp(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // Attributes only, sharing everything, so that no program that holds the
    // file is disturbed; the backup flag lets a folder be asked too.
    const HANDLE h = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    // The change time also moves when only attributes change, which the last write time does not
    // show. Where it cannot be had, the last write time stands in for it.
    const bool hasChangeTime = ok && GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    // The file index is unique only within its volume, so it identifies a file together with
    // device.
    stamp.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.changeTime = hasChangeTime
        ? static_cast<std::int64_t>(basic.ChangeTime.QuadPart)
        : static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32)
                                    | info.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

std::optional<std::vector<DirEntry>> enumerateDirectory(const std::string& dir)
{
    // This pattern matches all names, also those without a dot.
    const std::string pattern = withSeparator(dir) + "*.*";
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(widePath(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty drive root has no entry at all, not even "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::vector<DirEntry>{};
        // Any other error gives no list at all, so callers can tell a folder that cannot be read
        // from an empty one.
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    do {
        // Entries go in as the system reports them, "." and ".." included.
        entries.push_back({win32::fromWide(data.cFileName, std::wcslen(data.cFileName)),
                           (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return entries;
}

std::optional<std::string> findChildIgnoringCase(const std::string& dir, const std::string& name)
{
    // Windows file systems ignore letter case themselves.
    const std::string path = withSeparator(dir) + name;
    if (attributesOf(path) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    // Carries the letter case the caller gave, not the one stored on disk.
    return path;
}

bool setCurrentDirectory(const std::string& dir)
{
    // The prefixed form would come back from GetCurrentDirectory as it is.
    return !dir.empty() && SetCurrentDirectoryW(win32::toWide(dir).c_str()) != 0;
}

std::string currentDirectory()
{
    // This length counts the closing NUL, while the second call's result does not: "C:\data" gives
    // 8, then 7.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return {};
    std::wstring buffer(needed, L'\0');
    const DWORD got = GetCurrentDirectoryW(needed, buffer.data());
    // A result of needed or more means that the folder changed to a longer one between the calls,
    // and the buffer holds no path.
    if (got == 0 || got >= needed)
        return {};
    buffer.resize(got);
    return withSeparator(win32::fromWide(buffer));
}

bool deleteFile(const std::string& path)
{
    return DeleteFileW(widePath(path).c_str()) != 0;
}

std::optional<std::string> fileNameAsText(const std::string& name)
{
    // Names are already UTF-8 here, so there is nothing to convert and no failure to report.
    return name;
}

} // namespace platform
