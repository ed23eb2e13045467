#pragma once

#include "support/tempdir.h"

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
// The program itself never needs a file's owner; only the tests look at it.
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

// True when this process writes into a folder whose rights forbid it, as root
// (or anyone holding CAP_DAC_OVERRIDE) does. Tests that rely on file rights
// skip themselves then.
inline bool ignoresFileRights()
{
    namespace fs = std::filesystem;
    TempDir temp;
    const std::string locked = temp.dir("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool wrote = static_cast<bool>(std::ofstream(locked + "probe"));
    fs::permissions(locked, fs::perms::owner_all);
    return wrote;
}

#ifndef _WIN32
struct Owner {
    unsigned user = 0;
    unsigned group = 0;
    bool operator==(const Owner&) const = default;
};

inline bool isSuperUser()
{
    return ::geteuid() == 0;
}

inline Owner ownerOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {~0u, ~0u};
    return {st.st_uid, st.st_gid};
}

inline bool setOwner(const std::string& path, const Owner& owner)
{
    return ::chown(path.c_str(), owner.user, owner.group) == 0;
}
#endif

} // namespace testsupport
