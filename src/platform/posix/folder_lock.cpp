#include "platform/folderlock_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kPidWidth = 24;

// One place for every run of every user: /run/lock where it is open to all
// and sticky, as Debian makes it (it is emptied at each boot), else /tmp,
// which is that everywhere. Not TMPDIR: users and sessions differ in it.
std::string lockFolder()
{
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 01777) == 01777)
        return "/run/lock/";
    return "/tmp/";
}

// Opens the lock file, making it open to every user, so that root and the
// others can lock the same file. In a sticky folder another user's file is
// opened without O_CREAT, which the system may refuse for files of others
// there (protected_regular); one that we may not write is still locked.
int openLockFile(const std::string& path)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno == ELOOP)
            return fd;
        if (errno == EACCES)
            return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (errno != ENOENT)
            return -1;
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666); // past the umask
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

long holderOf(int fd)
{
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    return got > 0 ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

SystemLock::~SystemLock()
{
    if (valid())
        ::close(static_cast<int>(m_handle));
}

SystemLock& SystemLock::operator=(SystemLock&& other) noexcept
{
    if (this != &other) {
        if (valid())
            ::close(static_cast<int>(m_handle));
        m_handle = other.m_handle;
        other.m_handle = kNone;
    }
    return *this;
}

SystemLockAttempt takeSystemLock(const std::string& name, bool wait)
{
    SystemLockAttempt attempt;
    const int fd = openLockFile(lockFolder() + name);
    if (fd < 0) {
        attempt.error = std::strerror(errno);
        return attempt;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {}
    if (locked != 0) {
        const int error = errno;
        attempt.heldElsewhere = error == EWOULDBLOCK;
        if (attempt.heldElsewhere)
            attempt.holderPid = holderOf(fd);
        else
            attempt.error = std::strerror(error);
        ::close(fd);
        return attempt;
    }
    // Who holds it, for the runs that find it taken: written over the last
    // holder's in one write of a fixed width, so that a run that looks at
    // once never finds the file empty. Best effort: a file of another user's
    // may be locked, not written.
    std::string pid = std::to_string(::getpid());
    pid.resize(kPidWidth - 1, ' ');
    pid += '\n';
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    attempt.lock = SystemLock(fd);
    return attempt;
}

} // namespace platform
