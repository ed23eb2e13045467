/*
 * Converts between the tests' UTF-8 byte strings and the wide strings that Windows paths use, and
 * asks the system about Wine and its code page. The caption comparison sends both names through
 * the same conversion as paths. Outside Windows, bytes pass unchanged and the queries return fixed
 * values.
 */
#include "support/wine.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

namespace testsupport {

bool runningUnderWine()
{
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' has no such function.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

std::filesystem::path fileSystemPath(const std::string& bytes)
{
#ifdef _WIN32
    const int size = static_cast<int>(bytes.size());
    // The first call has no buffer and only returns how many UTF-16 units are needed; the second
    // fills a string of that size. Passing the byte count instead of -1 keeps a terminating null
    // out of the length, so the two bytes of "é" give 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), length);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(bytes);
#endif
}

std::string pathBytes(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::wstring wide = path.wstring();
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
#else
    return path.string();
#endif
}

int windowsCaptionOrder(const std::string& a, const std::string& b)
{
#ifdef _WIN32
    const std::wstring left = fileSystemPath(a).wstring();
    const std::wstring right = fileSystemPath(b).wstring();
    return lstrcmpW(left.c_str(), right.c_str());
#else
    static_cast<void>(a);
    static_cast<void>(b);
    return 0;
#endif
}

unsigned ansiCodePage()
{
#ifdef _WIN32
    return GetACP();
#else
    return 0;
#endif
}

} // namespace testsupport
