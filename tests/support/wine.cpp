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

unsigned ansiCodePage()
{
#ifdef _WIN32
    return GetACP();
#else
    return 0;
#endif
}

} // namespace testsupport
