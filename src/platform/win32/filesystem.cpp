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

std::optional<FileStamp> fileStamp(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // Attributes only, sharing everything, so that no program that holds the
    // file is disturbed; the backup flag lets a folder be asked too.
    const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    const bool hasChangeTime = ok && GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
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

std::optional<std::string> latin1FromFileName(const std::string& name)
{
    if (name.empty())
        return std::string();
    const int size = static_cast<int>(name.size());
    const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, text.data(), wide) != wide)
        return std::nullopt;
    std::string latin1;
    for (const wchar_t c : text) {
        if (static_cast<unsigned>(c) > 0xFF)
            return std::nullopt;
        latin1.push_back(static_cast<char>(c));
    }
    return latin1;
}

std::optional<std::string> fileNameFromLatin1(const std::string& latin1)
{
    if (latin1.empty())
        return std::string();
    std::wstring text;
    for (const char c : latin1)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    const int size = static_cast<int>(text.size());
    BOOL lost = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lost);
    if (bytes <= 0 || lost)
        return std::nullopt;
    std::string name(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, name.data(), bytes, nullptr, &lost) != bytes
        || lost)
        return std::nullopt;
    return name;
}

} // namespace platform
