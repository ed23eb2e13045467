#pragma once

#include <string>

namespace platform {

// The first directory the browser lists is shown in lower case where paths
// ignore letter case. On a case-sensitive file system the lowered path would
// name another folder, so it stays as it is.
inline std::string caseForFirstListing(std::string path)
{
#ifdef _WIN32
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return path;
}

} // namespace platform
