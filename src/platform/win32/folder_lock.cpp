/*
 * Gives one process at a time a named lock, held as an exclusive lock on one byte of a file in the
 * temporary folder. takeSystemLock opens the file, tries for the byte and, once it has it, writes
 * its process id at the start for others to read. The open handle is the lock: SystemLock owns it,
 * and closing it gives the byte back. The file itself stays behind.
 */
#include "platform/folderlock_system.h"

#include "platform/error.h"
#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

// The lock lies far past what the file holds, so that the id at its start
// stays readable to those who find the lock taken.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::string lockFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH is the size the buffer would have needed, not the length of a path.
    if (length == 0 || length > MAX_PATH)
        return {};
    return win32::fromWide(buffer, length);
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

SystemLock::~SystemLock()
{
    if (valid())
        CloseHandle(handleOf(m_handle));
}

SystemLock& SystemLock::operator=(SystemLock&& other) noexcept
{
    if (this != &other) {
        if (valid())
            CloseHandle(handleOf(m_handle));
        // The source is left at kNone, or both destructors would close the same handle.
        m_handle = other.m_handle;
        other.m_handle = kNone;
    }
    return *this;
}

SystemLockAttempt takeSystemLock(const std::string& name, bool wait)
{
    SystemLockAttempt attempt;
    const std::string folder = lockFolder();
    if (folder.empty()) {
        attempt.error = "no temporary folder";
        return attempt;
    }
    // OPEN_ALWAYS keeps the text of an existing file, and the sharing flags let others open it
    // while it is locked, so LockFileEx alone decides who wins.
    const HANDLE file = CreateFileW(win32::widePath(folder + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        attempt.error = lastSystemErrorText();
        return attempt;
    }
    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(file, flags, 0, 1, 0, &where)) {
        const DWORD error = GetLastError();
        attempt.heldElsewhere = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        if (attempt.heldElsewhere) {
            // The spare byte keeps the text terminated; "1234\r\n" gives 1234, an empty file 0.
            char text[32] = {};
            DWORD got = 0;
            if (ReadFile(file, text, sizeof text - 1, &got, nullptr))
                attempt.holderPid = std::strtol(text, nullptr, 10);
        } else {
            attempt.error = lastSystemErrorText();
        }
        // Closed only after the error text is taken, since closing may change the last error.
        CloseHandle(file);
        return attempt;
    }
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // The cut drops the rest of a longer earlier id: 42 written over 12345 would leave a 5 on a
    // second line.
    if (WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr))
        SetEndOfFile(file);
    attempt.lock = SystemLock(reinterpret_cast<std::intptr_t>(file));
    return attempt;
}

} // namespace platform
