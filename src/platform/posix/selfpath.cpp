#include "platform/selfpath.h"

#include "platform/filesystem.h"

#include <sys/types.h>
#include <unistd.h>

namespace platform {

std::string programPath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // A program file replaced while it runs (an update, a rebuild) reads back
    // with this mark; its folder is still the right one.
    constexpr std::string_view deleted = " (deleted)";
    if (buffer.size() > deleted.size() && buffer.ends_with(deleted))
        buffer.resize(buffer.size() - deleted.size());
    return buffer;
}

std::string programDirectory()
{
    const std::string path = programPath();
    const std::size_t slash = path.rfind(kSeparator);
    if (slash == std::string::npos)
        return withSeparator(currentDirectory());
    return path.substr(0, slash + 1);
}

} // namespace platform
