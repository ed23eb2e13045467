#include "platform/selfpath.h"

#include "platform/filesystem.h"

#include "platform/win32/windows_api.h"

namespace platform {

std::string programPath()
{
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD got = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0)
            return {};
        // A full buffer means the name was cut.
        if (got < buffer.size()) {
            buffer.resize(got);
            return buffer;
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
