#include "platform/atomicfile.h"

// What both systems' halves share: the calls written over editFileLocked.
namespace platform {

bool replaceFileAtomically(const std::string& path, std::string_view content)
{
    return editFileLocked(path, [content](std::string& text) {
        text.assign(content);
        return true;
    });
}

} // namespace platform
