/*
 * Converts text between UTF-8 and the system's UTF-16, and readies paths for the wide file
 * functions. Each conversion calls the system twice, first for the length and then to fill a
 * string of that size. widePath builds on toWide and adds the long-path prefix only where the
 * length calls for it.
 */
#include "platform/win32/widepath.h"

#include "platform/win32/windows_api.h"

#include <cwchar>

namespace platform::win32 {

namespace {

// CreateDirectory's own limit: room for an 8.3 name below the folder.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

bool hasPrefix(const std::wstring& path, const wchar_t* prefix)
{
    return path.compare(0, std::wcslen(prefix), prefix) == 0;
}

} // namespace

std::wstring toWide(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // With an explicit size no terminating NUL is counted or written. A failed call gives 0, and
    // so an empty result.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (needed > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), needed);
    return wide;
}

std::string fromWide(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = static_cast<int>(length);
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    if (needed > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

std::string fromWide(const std::wstring& text)
{
    return fromWide(text.data(), text.size());
}

std::wstring widePath(const std::string& path)
{
    std::wstring wide = toWide(path);
    // With MAX_PATH at 260 the limit is 248: 247 characters pass unchanged, 248 go on. A path that
    // has a prefix must not get a second one.
    if (wide.size() < kShortPathLimit || hasPrefix(wide, L"\\\\?\\") || hasPrefix(wide, L"\\\\.\\"))
        return wide;
    // The prefixed form is taken as it stands: no "." or "..", no "/", no
    // relative part. The full form gives that, as the short one is read.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // The first call counted the terminating NUL and this one does not, so success gives less than
    // needed.
    if (got == 0 || got >= needed)
        return wide;
    full.resize(got);
    // A share changes its two leading backslashes for the prefix: \\server\share\x becomes
    // \\?\UNC\server\share\x.
    if (hasPrefix(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace platform::win32
