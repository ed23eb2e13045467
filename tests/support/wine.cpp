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
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(bytes);
#endif
}

int windowsCaptionOrder(const std::string& a, const std::string& b)
{
#ifdef _WIN32
    return lstrcmpA(a.c_str(), b.c_str());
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
