/*
 * Reads files whole or piece by piece, and puts new content in place by writing a temporary file
 * in the target's folder, flushing it and renaming it over the target, so that a reader finds the
 * old content or the new. Edits through LockedFile also hold a byte lock on the target from
 * opening to destruction, which makes other such writers wait. Temporary names carry the writer's
 * process id, by which later calls tell leftovers of ended processes from files still in use. The
 * in-place write is the exception: it changes the target itself, under the same lock.
 */
#include "platform/atomicfile.h"
#include "platform/locked_file.h"
#include "platform/tempname.h"

#include "platform/error.h"
#include "platform/filesystem.h"

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <optional>

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

namespace platform {

namespace {

// Owns one file handle and closes it once; INVALID_HANDLE_VALUE means that it owns nothing. It
// suits handles from CreateFileW, but not calls that fail with null, since null counts as valid
// here.
class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_h; }
    // Gives up ownership without closing, so the caller must close the handle from then on.
    HANDLE release()
    {
        const HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h;
    }
    // Tells whether closing worked, which the destructor cannot do. With nothing left to close it
    // returns true, so a second call is harmless.
    bool close()
    {
        if (!valid())
            return true;
        const bool ok = CloseHandle(m_h) != 0;
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

// WriteFile takes a 32-bit count, so the data goes out in pieces of at most 0x40000000 bytes (1
// GiB): 2.5 GiB takes at least three calls. Empty data succeeds without any call.
bool writeAll(HANDLE h, std::string_view data)
{
    while (!data.empty()) {
        const DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
        DWORD written = 0;
        // A write that succeeds with zero bytes counts as a failure, or the loop would never end.
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

// Reads from the handle's current position to the end of the file. On a read error, or when the
// file holds more than maxBytes, content comes back empty rather than cut short.
bool readAll(HANDLE h, std::string& content, std::size_t maxBytes)
{
    content.clear();
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return false;
        }
        if (got == 0)
            return true;
        // The subtraction cannot wrap, since content never grows past maxBytes, while a sum could
        // overflow under a huge limit. With maxBytes 20000, a first read of 16384 leaves room for
        // 3616 bytes; one more byte than that fails.
        if (got > maxBytes - content.size()) {
            content.clear();
            return false;
        }
        content.append(buffer, got);
    }
}

// The lock is one byte far past any content, so that readers of the file are
// never stopped by it; only other writers that lock it wait.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Compares the volume serial number and file index behind h with those of whatever path names now.
// Asking for no access rights is enough for that query. A path that has gone, or cannot be asked,
// gives false.
bool sameFile(HANDLE h, const std::string& path)
{
    Handle again(CreateFileW(win32::widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return again.valid() && GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(again.get(), &b)
        && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

// Opens the file for reading and writing, creating it when missing, and
// locks it. A writer that moved a new file into place while we waited has
// left us holding the old one; open again then.
HANDLE openLocked(const std::string& path, bool& created)
{
    // The limit keeps a steady stream of other writers from holding us here forever; after 100
    // replaced files we give up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE raw = CreateFileW(win32::widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE)
            return INVALID_HANDLE_VALUE;
        // OPEN_ALWAYS reports an existing file through the last error even on success, so it must
        // be read before another system call changes it.
        created = GetLastError() != ERROR_ALREADY_EXISTS;
        OVERLAPPED where{};
        where.OffsetHigh = kLockOffsetHigh;
        // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the other holder lets go. The path
        // may name another file by then, hence the sameFile test after the lock and not before it.
        const bool locked = LockFileEx(raw, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) != 0;
        if (locked && sameFile(raw, path))
            return raw;
        // Closing also drops a lock we did get. Only a lock on an outdated file leads to another
        // round; a failed lock ends the search.
        CloseHandle(raw);
        if (!locked)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// "~<base>.<digits>-<digits>.tmp", as replaceThroughTemporary names them.
bool isOurTemporary(const std::string& name, const std::string& base)
{
    const std::string head = "~" + base + ".";
    const std::string tail = ".tmp";
    // At least one character must stand between head and tail, so the two cannot overlap and the
    // length of middle below cannot wrap.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0
        || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // For base "a.ini", the name "~a.ini.1234-56.tmp" leaves "1234-56" and is ours, while
    // "~a.ini.old.tmp" leaves "old", which has no dash, and is spared.
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const std::size_t dash = middle.find('-');
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    return dash != std::string::npos && digits(middle.substr(0, dash)) && digits(middle.substr(dash + 1));
}

// The writer's process id in one of our temporary names; 0 when none.
unsigned long writerOf(const std::string& name, const std::string& base)
{
    // For "a.ini" this is 7, the index of the first digit in "~a.ini.1234-56.tmp", which yields
    // 1234. Searching from there keeps a dash within the base from being taken for ours.
    const std::size_t start = 1 + base.size() + 1; // "~<base>."
    const std::size_t dash = name.find('-', start);
    if (dash == std::string::npos)
        return 0;
    return std::strtoul(name.substr(start, dash - start).c_str(), nullptr, 10);
}

// True when no process has that id any more.
bool hasEnded(unsigned long pid)
{
    // Without a known writer the file is kept, as if its writer were still running.
    if (pid == 0)
        return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // This error means that no process has the id. Any other, such as denied access, may come from
    // a living process, so its file stays.
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process object can outlive its process while someone holds a handle to it, so opening it
    // proves nothing. It is signalled once the process has ended; the zero timeout only asks and
    // does not wait.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Runs under the lock, so no write of ours is using them; with onlyStale,
// only those whose writers have ended go.
void removeLeftTemporaries(const std::string& prefix, const std::string& base, bool onlyStale = false)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(win32::widePath(prefix + "~" + base + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // The pattern also matches names that only look alike, and short names.
        const std::string name = win32::fromWide(found.cFileName, std::wcslen(found.cFileName));
        // publishFile, writeNewFile and removeStaleTemporaries hold no lock and pass onlyStale, so
        // that the temporaries of running processes survive.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isOurTemporary(name, base)
            && (!onlyStale || hasEnded(writerOf(name, base)))) {
            const std::wstring path = win32::widePath(prefix + name);
            // DeleteFileW refuses a read-only file, so the attributes are reset first. A file that
            // still cannot be deleted is passed over.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

using Replaced = detail::LockedFile::Replaced;

// A new file of our temporary name beside the target, open for writing;
// INVALID_HANDLE_VALUE when none can be made there.
HANDLE openTemporary(const std::string& prefix, const std::string& base, std::string& temp)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = prefix + "~" + base + "." + std::to_string(GetCurrentProcessId()) + "-"
            + std::to_string(temporaryStamp(attempt)) + ".tmp";
        // CREATE_NEW never opens an existing file, so a taken name leads to the next stamp, while
        // any other error ends the search. Share mode 0 keeps others from opening the file until
        // we close it.
        const HANDLE raw = CreateFileW(win32::widePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return raw;
    }
    return INVALID_HANDLE_VALUE;
}

// Gives Yes once the target is replaced, and Failed when writing, flushing or closing went wrong.
// NoTemporary covers two cases: no temporary could be made, or it was written whole but could not
// be moved over the target.
Replaced replaceThroughTemporary(const std::string& path, const std::string& prefix, const std::string& base,
                                 DWORD attributes, std::string_view content)
{
    std::string temp;
    Handle file(openTemporary(prefix, base, temp));
    if (!file.valid())
        return Replaced::NoTemporary;

    // The content must reach the disk before the rename, or a power cut could leave the target's
    // name on a file without its data.
    bool ok = writeAll(file.get(), content) && FlushFileBuffers(file.get()) != 0;
    // close() stands first so that it runs even after a failed write. The file was opened without
    // sharing, so it could be neither renamed nor deleted while open.
    ok = file.close() && ok;
    if (ok) {
        // Carry over what the user set on the old file (hidden, for one).
        const DWORD keep = attributes
            & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
               | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (keep)
            SetFileAttributesW(win32::widePath(temp).c_str(), keep);
        if (MoveFileExW(win32::widePath(temp).c_str(), win32::widePath(path).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Replaced::Yes;
    }
    SetFileAttributesW(win32::widePath(temp).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(win32::widePath(temp).c_str());
    return ok ? Replaced::NoTemporary : Replaced::Failed;
}

// Goes through the caller's handle and so keeps the same file and its lock. A failure after the
// cut leaves the file short, since the old content is gone by then.
bool writeInPlace(HANDLE h, std::string_view content)
{
    LARGE_INTEGER start{};
    // The pointer moves first because SetEndOfFile cuts at the current position, which stands at
    // the end after a read.
    return SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && SetEndOfFile(h) && writeAll(h, content)
        && FlushFileBuffers(h);
}

} // namespace

// Shares reading, writing and deleting, so that a reader does not stop a writer from renaming a
// new file into place. A missing folder counts as a missing file.
ReadResult readWholeFile(const std::string& path, std::string& content, std::size_t maxBytes)
{
    content.clear();
    Handle file(CreateFileW(win32::widePath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                              : ReadResult::Failed;
    }
    // Device names and pipes open like files, but reading them could block or never reach an end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return ReadResult::Failed;
    return readAll(file.get(), content, maxBytes) ? ReadResult::Ok : ReadResult::Failed;
}

FileReader::FileReader(const std::string& path)
{
    Handle file(CreateFileW(win32::widePath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        m_state = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                                 : ReadResult::Failed;
        return;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size))
        return;
    // The size is taken once, at opening, and does not follow later growth of the file.
    m_size = static_cast<std::uint64_t>(size.QuadPart);
    // The destructor closes the handle from now on; without release() the local owner would close
    // it on return. As an integer, INVALID_HANDLE_VALUE is -1, which the other methods test for.
    m_handle = reinterpret_cast<std::intptr_t>(file.release());
    m_state = ReadResult::Ok;
}

FileReader::~FileReader()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

// Keeps reading until count bytes are there or the file ends, so a result below count means the
// end of the file. After an error the position may have moved, and the bytes already read are not
// reported.
std::optional<std::size_t> FileReader::read(void* into, std::size_t count)
{
    if (m_handle == -1) {
        // Leaves a reason for a caller that asks the system why the read failed.
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < count) {
        const DWORD chunk = count - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count - done);
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), static_cast<char*>(into) + done, chunk, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool FileReader::rewind()
{
    LARGE_INTEGER start{};
    return m_handle != -1 && SetFilePointerEx(reinterpret_cast<HANDLE>(m_handle), start, nullptr, FILE_BEGIN);
}

namespace {

// editFileLocked's steps on a handle that locks the file.
class Win32LockedFile final : public detail::LockedFile {
public:
    Win32LockedFile(std::string path, DWORD attributes) : m_path(std::move(path)), m_attributes(attributes) {}

    // Opens and locks the file; false when it cannot. Made first, so that
    // nothing can throw between the opening and its owner.
    bool lock()
    {
        const HANDLE file = openLocked(m_path, m_created);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        m_file.emplace(file);
        return true;
    }

    // Reads on from the handle's position, which is the start just after lock(), so call it once
    // and before any writing.
    bool read(std::string& content) override
    {
        return GetFileType(m_file->get()) == FILE_TYPE_DISK && readAll(m_file->get(), content, kNoSizeLimit);
    }

    Replaced replace(std::string_view content) override
    {
        std::size_t cut = m_path.size();
        // Splits after the last separator: "dir/a.ini" gives cut 4, prefix "dir/" and base
        // "a.ini". Without a separator the prefix is empty.
        while (cut > 0 && !isSeparator(m_path[cut - 1]))
            --cut;
        const std::string prefix = m_path.substr(0, cut);
        const std::string base = m_path.substr(cut);
        removeLeftTemporaries(prefix, base);
        // For a file that was missing, m_attributes is INVALID_FILE_ATTRIBUTES, which has every
        // bit set; passing it on would make the new file hidden and system.
        return replaceThroughTemporary(m_path, prefix, base, m_created ? 0 : m_attributes, content);
    }

    bool writeInPlace(std::string_view content) override { return platform::writeInPlace(m_file->get(), content); }

    // Takes back the empty file that lock() made, for an edit that wrote nothing. It deletes
    // whatever the path names, so it must not follow a successful write, and the object is of no
    // further use after it.
    void discardIfMade() override
    {
        if (!m_created)
            return;
        m_file->close();
        DeleteFileW(win32::widePath(m_path).c_str());
    }

private:
    const std::string m_path;
    const DWORD m_attributes;
    // Empty until lock() succeeds. The other methods use it unchecked, which holds because open()
    // hands out locked objects only.
    std::optional<Handle> m_file;
    bool m_created = false;
};

} // namespace

std::unique_ptr<detail::LockedFile> detail::LockedFile::open(const std::string& path)
{
    // Asked before lock(), which creates a missing file and would hide that it was missing. The
    // object returned keeps the lock until it is destroyed.
    const DWORD attributes = GetFileAttributesW(win32::widePath(path).c_str());
    // The profile functions refuse a read-only file; so do we.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return nullptr;
    auto file = std::make_unique<Win32LockedFile>(path, attributes);
    if (!file->lock())
        return nullptr;
    return file;
}

// Moves from to to by way of a checked copy. An empty result means success; otherwise it holds the
// reason.
std::optional<std::string> publishFile(const std::string& from, const std::string& to, const CopyCheck& check)
{
    std::size_t cut = to.size();
    while (cut > 0 && !isSeparator(to[cut - 1]))
        --cut;
    removeLeftTemporaries(to.substr(0, cut), temporaryBase(to.substr(cut)), true);
    std::string temp;
    {
        // Reserves the name with an empty file and closes it at once, because CopyFileW must open
        // that file itself and this handle shares nothing.
        Handle made(openTemporary(to.substr(0, cut), temporaryBase(to.substr(cut)), temp));
        if (!made.valid())
            return lastSystemErrorText();
    }
    const std::wstring wideTemp = win32::widePath(temp);
    // The error text is made as the argument, before DeleteFileW runs and can change the last
    // error.
    const auto discard = [&](std::string why) -> std::optional<std::string> {
        DeleteFileW(wideTemp.c_str());
        return why;
    };
    // A copy keeps the source's times; MOVEFILE_COPY_ALLOWED would let the
    // target be seen half copied, so the copy is made under the temporary
    // name and renamed once whole.
    if (!CopyFileW(win32::widePath(from).c_str(), wideTemp.c_str(), FALSE))
        return discard(lastSystemErrorText());
    {
        // The copy may still sit in the system's cache; flushing it needs a handle with write
        // access.
        Handle flushed(
            CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!flushed.valid() || !FlushFileBuffers(flushed.get()))
            return discard(lastSystemErrorText());
    }
    if (check) {
        // The check sees the finished copy while the target is still untouched; a text from it
        // stops the move and becomes the result.
        if (auto refused = check(temp))
            return discard(std::move(*refused));
    }
    if (!MoveFileExW(wideTemp.c_str(), win32::widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(lastSystemErrorText());
    // Goes last, so that the content exists under one of the two names throughout. A source that
    // cannot be deleted does not change the result.
    DeleteFileW(win32::widePath(from).c_str());
    return std::nullopt;
}

// The callback content produces the file by calling put for each piece, and returns false to give
// up. The path is touched only by the final move, after check has accepted the finished temporary.
WriteResult writeNewFile(const std::string& path, const std::function<bool(const PieceWriter& put)>& content,
                         bool replace, const std::function<bool(const std::string& temporary)>& check)
{
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    removeLeftTemporaries(path.substr(0, cut), temporaryBase(path.substr(cut)), true);
    std::string temp;
    Handle file(openTemporary(path.substr(0, cut), temporaryBase(path.substr(cut)), temp));
    if (!file.valid())
        return WriteResult::Failed;
    bool ok = false;
    try {
        ok = content([&](std::string_view piece) { return writeAll(file.get(), piece); });
    } catch (...) {
        // The temporary shares nothing while open, so it must be closed before it can be deleted.
        file.close();
        DeleteFileW(win32::widePath(temp).c_str());
        throw;
    }
    ok = ok && FlushFileBuffers(file.get()) != 0;
    ok = file.close() && ok;
    if (ok && check && !check(temp)) {
        DeleteFileW(win32::widePath(temp).c_str());
        return WriteResult::Refused;
    }
    if (ok) {
        // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (MoveFileExW(win32::widePath(temp).c_str(), win32::widePath(path).c_str(), flags))
            return WriteResult::Ok;
    }
    // Saved here because DeleteFileW can overwrite it.
    const DWORD error = GetLastError();
    DeleteFileW(win32::widePath(temp).c_str());
    // The caller may ask the system why the write failed.
    SetLastError(error);
    // Exists needs ok as well: the same code left by a failed earlier step does not mean that the
    // target's name was taken.
    return ok && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? WriteResult::Exists
                                                                               : WriteResult::Failed;
}

void removeStaleTemporaries(const std::string& target)
{
    std::size_t cut = target.size();
    while (cut > 0 && !isSeparator(target[cut - 1]))
        --cut;
    removeLeftTemporaries(target.substr(0, cut), temporaryBase(target.substr(cut)), true);
}

// Nothing to arrange here: what a stopped process leaves behind is recognised by its process id on
// a later call.
void removeTemporariesWhenStopped() {}

} // namespace platform
