#include "platform/folderlock.h"

#include "platform/filesystem.h"
#include "platform/folderlock_system.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

class FolderLock {
public:
    FolderLock(std::string key, SystemLock held) : m_key(std::move(key)), m_held(std::move(held)) {}
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    const std::string m_key;
    SystemLock m_held;
};

namespace {

// The locks this process holds, by folder identity: a second open of the
// lock file would wait for our own lock.
std::mutex& heldLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::weak_ptr<FolderLock>>& held()
{
    static std::map<std::string, std::weak_ptr<FolderLock>> locks;
    return locks;
}

} // namespace

FolderLock::~FolderLock()
{
    // The system's lock goes first: a thread that finds no entry then finds
    // the lock free too.
    m_held = SystemLock();
    const std::lock_guard guard(heldLock());
    const auto it = held().find(m_key);
    if (it != held().end() && it->second.expired())
        held().erase(it);
}

FolderLockResult lockFolder(const std::string& dir, bool wait)
{
    FolderLockResult result;
    const auto stamp = fileStamp(dir);
    if (!stamp || pathKind(dir) != PathKind::Folder) {
        result.error = "no such folder";
        return result;
    }
    char key[64];
    std::snprintf(key, sizeof key, "mossvane-%llx-%llx.lock", static_cast<unsigned long long>(stamp->device),
                  static_cast<unsigned long long>(stamp->file));
    {
        const std::lock_guard guard(heldLock());
        if (auto mine = held()[key].lock()) {
            result.lock = std::move(mine);
            return result;
        }
    }
    // Waiting happens outside our own table's lock: another thread of ours
    // may take other folders meanwhile.
    SystemLockAttempt attempt = takeSystemLock(key, wait);
    if (!attempt.lock.valid()) {
        result.heldElsewhere = attempt.heldElsewhere;
        result.holderPid = attempt.holderPid;
        result.error = std::move(attempt.error);
        return result;
    }
    // The faces ask from one thread (the window's, or the CLI's main one and
    // its one waiting thread, never at once); two threads of ours asking at
    // once for one folder would find it held by us.
    const std::lock_guard guard(heldLock());
    result.lock = std::make_shared<FolderLock>(key, std::move(attempt.lock));
    held()[key] = result.lock;
    return result;
}

std::string folderLockProblem(const std::string& dir, const FolderLockResult& result)
{
    if (result.heldElsewhere) {
        return "another run holds this folder, " + dir
            + (result.holderPid > 0 ? " (process " + std::to_string(result.holderPid) + ")" : std::string());
    }
    return dir + ": cannot lock it: " + result.error;
}

} // namespace platform
