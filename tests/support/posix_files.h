#pragma once

// What the tests need of a POSIX file system beyond std::filesystem: owners,
// the super-user and named pipes. The program itself needs none of it.
#ifndef _WIN32

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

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

inline bool makeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

inline bool setOwner(const std::string& path, const Owner& owner)
{
    return ::chown(path.c_str(), owner.user, owner.group) == 0;
}

} // namespace testsupport

#endif
