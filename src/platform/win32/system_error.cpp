#include "platform/error.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

namespace platform {

std::string lastSystemErrorText()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? win32::fromWide(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // The conversion may have asked the system for something and changed it.
    SetLastError(code);
    // The system's text ends in a full stop and a line break.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

} // namespace platform
