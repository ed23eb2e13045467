#include "platform/selfpath.h"

#include "platform/filesystem.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

namespace platform {

std::string programPath()
{
    // The wide form, since the 8-bit one cannot give a path longer than
    // MAX_PATH; a full buffer means the name was cut.
    std::wstring buffer(1024, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0)
            return {};
        if (got < buffer.size()) {
            buffer.resize(got);
            return win32::fromWide(buffer);
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string programDirectory()
{
    const std::string path = programPath();
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    if (cut == 0)
        return currentDirectory();
    return path.substr(0, cut);
}

} // namespace platform
