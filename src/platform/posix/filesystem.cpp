/*
 * Answers questions about paths and folders through direct POSIX calls. The queries built on stat
 * follow symbolic links, so a link counts as what it points to and a dangling one as missing.
 * Failures come back as false, an empty value or PathKind::Missing, never as an exception of their
 * own. Times are single counts of nanoseconds since the epoch, so a value read by modificationTime
 * can be handed to setModificationTime unchanged.
 */
#include "platform/filesystem.h"

#include "platform/collate.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the folder on every way out, early returns included.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// Whatever exists and is not a folder passes, so a device or a named pipe does too; pathKind
// reports those as Other.
bool isFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    // Folders usually carry execute permission as well, so access alone would let them through.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathKind pathKind(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool canCreateFileIn(const std::string& dir)
{
    // Creating a real file also finds what permission bits do not show, such as a read-only mount.
    // mkostemp writes the name it chose over the six X, so the unlink removes exactly that file.
    std::string probe = withSeparator(dir) + ".mossvane-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::optional<std::int64_t> fileSizeShared(const std::string& path)
{
    // O_NONBLOCK so that a named pipe cannot hang the caller in open().
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> modificationTime(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Widened to 64 bits before multiplying: 1 s and 500000000 ns give 1500000000.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool setModificationTime(const std::string& path, std::int64_t time)
{
    struct timespec times[2]{};
    // Leaves the access time as it is; only the second entry, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time / 1000000000);
    // The reverse of modificationTime: 1500000000 splits into 1 s and 500000000 ns.
    times[1].tv_nsec = static_cast<long>(time % 1000000000);
    return !path.empty() && ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    // Device and inode together identify the file, so another file put in place under the same
    // path gives a different stamp.
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.file = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    // The change time, not the modification time: setModificationTime can set the latter back, but
    // doing so moves the change time on.
    stamp.changeTime = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// Entries come in the order the system returns them, unsorted. A folder that cannot be opened
// gives no value, unlike an empty one.
std::optional<std::vector<DirEntry>> enumerateDirectory(const std::string& dir)
{
    DirHandle d(::opendir(dir.c_str()));
    if (!d)
        return std::nullopt;
    // Windows reports no "." and ".." at a drive root; "/" behaves the same.
    const bool root = isRootDirectory(dir);
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e)
            break;
        if (root && isDotOrDotDot(e->d_name))
            continue;
        DirEntry entry;
        entry.name = e->d_name;
        if (e->d_type == DT_DIR) {
            entry.isDirectory = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            // A link to a folder is entered like a folder.
            struct stat st {};
            // Some file systems report no type, so the entry itself is asked. The flags of 0 make
            // fstatat follow a link; a dangling one fails and is listed as no folder.
            entry.isDirectory = ::fstatat(::dirfd(d.get()), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::string> findChildIgnoringCase(const std::string& dir, const std::string& name)
{
    const std::string base = withSeparator(dir);
    struct stat st {};
    // The exact spelling wins over one that differs in case, and spares reading the folder. lstat
    // does not follow links, so a dangling link is found too.
    if (::lstat((base + name).c_str(), &st) == 0)
        return base + name;
    DirHandle d(::opendir(base.c_str()));
    if (!d)
        return std::nullopt;
    while (const dirent* e = ::readdir(d.get())) {
        // With several names that differ only in case, the first one readdir returns is taken, and
        // its spelling on disk is what the caller gets.
        if (equalsIgnoringCase(e->d_name, name))
            return base + e->d_name;
    }
    return std::nullopt;
}

bool setCurrentDirectory(const std::string& dir)
{
    return !dir.empty() && ::chdir(dir.c_str()) == 0;
}

// The result ends with a separator, or is empty when the folder cannot be determined.
std::string currentDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            // getcwd fills only part of the buffer, so the text is cut at its terminator.
            buffer.resize(buffer.find('\0'));
            return withSeparator(buffer);
        }
        if (errno != ERANGE)
            return {};
        // ERANGE means the path did not fit: 256 bytes become 512, then 1024, until it does.
        buffer.resize(buffer.size() * 2);
    }
}

// Removes a symbolic link itself, not its target, and fails for a folder.
bool deleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::optional<std::string> fileNameAsText(const std::string& name)
{
    std::size_t i = 0;
    while (i < name.size()) {
        // decode moves i past the character it read, which is what ends the loop. One invalid
        // sequence rejects the whole name, since Linux file names may hold bytes that are not
        // UTF-8.
        if (!utf8::decode(name, i))
            return std::nullopt;
    }
    return name;
}

} // namespace platform
