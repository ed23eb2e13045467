#pragma once

// The system's half of folderlock.h: one lock file, locked or not.
#include <cstdint>
#include <string>

namespace platform {

// An open, locked lock file; closing it lets the lock go.
class SystemLock {
public:
    SystemLock() = default;
    explicit SystemLock(std::intptr_t handle) : m_handle(handle) {}
    ~SystemLock();
    SystemLock(SystemLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = kNone; }
    SystemLock& operator=(SystemLock&& other) noexcept;
    SystemLock(const SystemLock&) = delete;
    SystemLock& operator=(const SystemLock&) = delete;

    bool valid() const { return m_handle != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;
};

struct SystemLockAttempt {
    SystemLock lock;
    bool heldElsewhere = false;
    long holderPid = 0;
    std::string error;
};

// Locks the lock file called name in the place for lock files, making it when
// missing, and writes this process's id into it.
SystemLockAttempt takeSystemLock(const std::string& name, bool wait);

} // namespace platform
