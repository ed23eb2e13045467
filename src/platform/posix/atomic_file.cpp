#include "platform/atomicfile.h"
#include "platform/locked_file.h"
#include "platform/tempname.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now so that a late write error shows.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads straight into content, which starts at the size the file claims (it
// may still grow or shrink; a sparse giant is not taken at its word): a large
// file then costs no copy.
bool readAll(int fd, std::string& content, std::size_t maxBytes, std::size_t expected = 0)
{
    constexpr std::size_t kMostAtFirst = std::size_t{256} << 20;
    content.clear();
    // One byte more than expected, so that the end shows without a regrowth.
    content.resize(std::max<std::size_t>(std::min({expected, maxBytes, kMostAtFirst}) + 1, 16384));
    std::size_t size = 0;
    for (;;) {
        if (size == content.size())
            content.resize(size + std::max<std::size_t>(size / 2, 16384));
        const ssize_t n = ::read(fd, content.data() + size, content.size() - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            content.clear();
            return false;
        }
        if (n == 0) {
            content.resize(size);
            return true;
        }
        if (static_cast<std::size_t>(n) > maxBytes - size) {
            content.clear();
            return false;
        }
        size += static_cast<std::size_t>(n);
    }
}

// Renaming over a symbolic link would replace the link itself; write through
// to the file it names instead.
std::string resolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // Best effort: some file systems refuse fsync on a folder.
    ::close(fd);
}

struct Place {
    std::string folder;
    std::string tempPrefix; // "<folder>/.<name>.tmp", the name as temporaryBase gives it
    std::string tempStem;   // ".<name>.tmp"
};

Place placeOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    Place place;
    place.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    place.tempStem = "." + temporaryBase(slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp";
    place.tempPrefix = place.folder + "/" + place.tempStem;
    return place;
}

// Our temporary names are the stem, the writer's process id, "-" and digits.
// The writer's id; 0 when the name is none of ours.
long writerOfTemporary(std::string_view name, std::string_view stem)
{
    if (!name.starts_with(stem))
        return 0;
    name.remove_prefix(stem.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size())
        return 0;
    long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            if (i != dash)
                return 0;
        } else if (i < dash && pid < 100000000) {
            pid = pid * 10 + (name[i] - '0');
        }
    }
    return pid > 0 ? pid : 0;
}

// The temporaries that this process is writing now, for a signal handler to
// remove: fixed slots, written and read without locks or allocation. A slot
// is Free, being Filled, or Ready; the handler reads only Ready ones.
enum SlotState { kFree, kFilling, kReady };
struct LiveTemporary {
    std::atomic<int> state{kFree};
    char path[4096] = {};
};
LiveTemporary g_live[32];

// Notes the temporary for the handler while the object lives.
class LiveNote {
public:
    explicit LiveNote(const std::string& temp)
    {
        if (temp.size() >= sizeof g_live[0].path)
            return;
        for (LiveTemporary& slot : g_live) {
            int expected = kFree;
            if (!slot.state.compare_exchange_strong(expected, kFilling))
                continue;
            std::memcpy(slot.path, temp.c_str(), temp.size() + 1);
            slot.state.store(kReady);
            m_slot = &slot;
            return;
        }
    }
    ~LiveNote()
    {
        if (m_slot)
            m_slot->state.store(kFree);
    }
    LiveNote(const LiveNote&) = delete;
    LiveNote& operator=(const LiveNote&) = delete;

private:
    LiveTemporary* m_slot = nullptr;
};

void removeLiveTemporaries()
{
    for (LiveTemporary& slot : g_live) {
        if (slot.state.load() == kReady)
            ::unlink(slot.path);
    }
}

extern "C" void removeAndStop(int sig)
{
    removeLiveTemporaries();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Removes place's temporaries: all of them, or with onlyStale those whose
// writers have ended.
void removeTemporariesOf(const Place& place, bool onlyStale)
{
    DIR* dir = ::opendir(place.folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const long writer = writerOfTemporary(entry->d_name, place.tempStem);
        if (writer != 0 && (!onlyStale || (::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH)))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

void removeStaleTemporariesOf(const Place& place)
{
    removeTemporariesOf(place, true);
}

// Runs under the lock, so no write of ours is using them.
void removeLeftTemporaries(const Place& place)
{
    removeTemporariesOf(place, false);
}

// Opens the target for reading and writing, creating it when missing, and
// locks it. A writer that renamed a new file into place while we waited has
// left us holding the old one; open again then.
int openLocked(const std::string& target, bool& created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = false;
        int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            created = fd >= 0;
        }
        if (fd < 0)
            return -1;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return -1;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
        struct stat now {};
        if (locked == 0 && ::stat(target.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            return fd;
        ::close(fd);
        if (locked != 0)
            return -1;
    }
    return -1;
}

bool writeInPlace(int fd, std::string_view content)
{
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
}

// A new file of our temporary name beside the target, open for writing; -1
// when none can be made there. O_EXCL with our own unique name rather than
// mkstemp, so that a new file gets the permissions the umask allows instead
// of 0600.
int openTemporary(const Place& place, std::string& temp)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = place.tempPrefix + std::to_string(::getpid()) + "-" + std::to_string(temporaryStamp(attempt));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

using Replaced = detail::LockedFile::Replaced;

Replaced replaceThroughTemporary(const std::string& target, const Place& place, const struct stat& old,
                                 std::string_view content)
{
    std::string temp;
    const int raw = openTemporary(place, temp);
    if (raw < 0)
        return Replaced::NoTemporary;

    Fd fd(raw);
    const auto discard = [&](Replaced result) {
        ::unlink(temp.c_str());
        return result;
    };
    struct stat made {};
    if (::fstat(fd.get(), &made) != 0)
        return discard(Replaced::Failed);
    // Root's new file would belong to root; a file that cannot keep its owner
    // and group is better written in place.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
        return discard(Replaced::NoTemporary);
    if (!writeAll(fd.get(), content) || ::fsync(fd.get()) != 0 || ::fchmod(fd.get(), old.st_mode & 07777) != 0)
        return discard(Replaced::Failed);
    if (!fd.close())
        return discard(Replaced::Failed);
    // In a sticky folder another user's file may be written but not replaced.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return discard(Replaced::NoTemporary);
    syncFolder(place.folder);
    return Replaced::Yes;
}

} // namespace

ReadResult readWholeFile(const std::string& path, std::string& content, std::size_t maxBytes)
{
    content.clear();
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (raw < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ReadResult::Failed;
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return ReadResult::Failed;
    return readAll(fd.get(), content, maxBytes, static_cast<std::size_t>(st.st_size)) ? ReadResult::Ok
                                                                                      : ReadResult::Failed;
}

FileReader::FileReader(const std::string& path)
{
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (raw < 0) {
        m_state = errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
        return;
    }
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_handle = fd.release();
    m_state = ReadResult::Ok;
}

FileReader::~FileReader()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

std::optional<std::size_t> FileReader::read(void* into, std::size_t count)
{
    if (m_handle < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(static_cast<int>(m_handle), static_cast<char*>(into) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool FileReader::rewind()
{
    return m_handle >= 0 && ::lseek(static_cast<int>(m_handle), 0, SEEK_SET) == 0;
}

namespace {

// editFileLocked's steps on an open descriptor of the target (a link's
// target, not the link).
class PosixLockedFile final : public detail::LockedFile {
public:
    explicit PosixLockedFile(std::string target) : m_target(std::move(target)) {}

    // Opens and locks the target; false when it cannot. Made first, so that
    // nothing can throw between the opening and its owner.
    bool lock()
    {
        const int fd = openLocked(m_target, m_created);
        if (fd < 0)
            return false;
        m_fd.emplace(fd);
        return true;
    }

    bool read(std::string& content) override
    {
        return ::fstat(m_fd->get(), &m_old) == 0 && readAll(m_fd->get(), content, kNoSizeLimit);
    }

    Replaced replace(std::string_view content) override
    {
        const Place place = placeOf(m_target);
        removeLeftTemporaries(place);
        return replaceThroughTemporary(m_target, place, m_old, content);
    }

    bool writeInPlace(std::string_view content) override { return platform::writeInPlace(m_fd->get(), content); }

    void discardIfMade() override
    {
        if (m_created)
            ::unlink(m_target.c_str());
    }

private:
    const std::string m_target;
    std::optional<Fd> m_fd;
    bool m_created = false;
    struct stat m_old {};
};

} // namespace

std::unique_ptr<detail::LockedFile> detail::LockedFile::open(const std::string& path)
{
    auto file = std::make_unique<PosixLockedFile>(resolveTarget(path));
    if (!file->lock())
        return nullptr;
    return file;
}

std::optional<std::string> publishFile(const std::string& from, const std::string& to, const CopyCheck& check)
{
    const auto systemReason = [] { return std::string(std::strerror(errno)); };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        return systemReason();
    Fd source(in);
    struct stat st {};
    if (::fstat(source.get(), &st) != 0)
        return systemReason();
    if (!S_ISREG(st.st_mode))
        return std::string("not a regular file");
    // Another name of the very same file: it is there already.
    struct stat there {};
    if (::stat(to.c_str(), &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
        return std::nullopt;
    const Place place = placeOf(to);
    removeStaleTemporariesOf(place);
    std::string temp;
    const int out = openTemporary(place, temp);
    if (out < 0)
        return systemReason();
    ::close(out); // the name is ours now
    // Within one file system the copy is a second link to the file itself:
    // from stays where it is whatever ends the program, until the copy has
    // replaced to. Elsewhere the bytes are copied.
    const bool linked = ::unlink(temp.c_str()) == 0 && ::link(from.c_str(), temp.c_str()) == 0;
    const LiveNote live(temp);
    const auto discard = [&](std::string why) -> std::optional<std::string> {
        ::unlink(temp.c_str());
        return why;
    };
    if (!linked) {
        const int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0)
            return systemReason();
        Fd target(raw);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return discard(systemReason());
            if (n == 0)
                break;
            if (!writeAll(target.get(), std::string_view(buffer, static_cast<std::size_t>(n))))
                return discard(systemReason());
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::fchmod(target.get(), st.st_mode & 07777) != 0 || ::futimens(target.get(), times) != 0
            || ::fsync(target.get()) != 0 || !target.close())
            return discard(systemReason());
    }
    if (check) {
        if (auto refused = check(temp))
            return discard(std::move(*refused));
    }
    if (::rename(temp.c_str(), to.c_str()) != 0)
        return discard(systemReason());
    syncFolder(place.folder);
    ::unlink(from.c_str());
    return std::nullopt;
}

WriteResult writeNewFile(const std::string& path, const std::function<bool(const PieceWriter& put)>& content,
                         bool replace, const std::function<bool(const std::string& temporary)>& check)
{
    const Place place = placeOf(path);
    removeStaleTemporariesOf(place);
    std::string temp;
    const int raw = openTemporary(place, temp);
    if (raw < 0)
        return WriteResult::Failed;
    const LiveNote live(temp);
    Fd fd(raw);
    const auto discard = [&](WriteResult result) {
        // The caller may ask the system why the write failed.
        const int reason = errno;
        ::unlink(temp.c_str());
        errno = reason;
        return result;
    };
    bool written = false;
    try {
        written = content([&](std::string_view piece) { return writeAll(fd.get(), piece); });
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (!written || ::fsync(fd.get()) != 0 || !fd.close())
        return discard(WriteResult::Failed);
    if (check && !check(temp))
        return discard(WriteResult::Refused);
    if (replace) {
        if (::rename(temp.c_str(), path.c_str()) != 0)
            return discard(WriteResult::Failed);
    } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return discard(WriteResult::Exists);
        if (errno != EINVAL && errno != ENOSYS)
            return discard(WriteResult::Failed);
        // A file system that cannot rename without replacing: a second link
        // is refused as well when the name is taken.
        if (::link(temp.c_str(), path.c_str()) != 0)
            return discard(errno == EEXIST ? WriteResult::Exists : WriteResult::Failed);
        ::unlink(temp.c_str());
    }
    syncFolder(place.folder);
    return WriteResult::Ok;
}

void removeStaleTemporaries(const std::string& target)
{
    removeStaleTemporariesOf(placeOf(target));
}

void removeTemporariesWhenStopped()
{
    struct sigaction action {};
    action.sa_handler = removeAndStop;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
        sigaddset(&action.sa_mask, sig);
    for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
        ::sigaction(sig, &action, nullptr);
}

} // namespace platform
