#pragma once

#include <memory>
#include <string>

// Exclusive locks on folders, so that two runs never write into one folder
// at once. They are the system's file locks (flock; on Windows LockFileEx) on
// a lock file named after the folder's identity, in one place that every run
// of every user finds (/run/lock, else the temporary folder), never in the
// folder itself. The system drops a lock when its process ends, however.
namespace platform {

class FolderLock;

struct FolderLockResult {
    // Held while the handle lives; empty when the lock was not taken.
    std::shared_ptr<FolderLock> lock;
    // Why not: another process holds it (holderPid its id when known, else
    // 0), or the lock could not be asked for (error says why).
    bool heldElsewhere = false;
    long holderPid = 0;
    std::string error;
};

// Takes the lock of the folder dir. With wait, waits until the process that
// holds it lets it go; otherwise says at once who holds it. A folder that this
// process holds already is shared: its lock goes with the last handle.
FolderLockResult lockFolder(const std::string& dir, bool wait);

// The reason to tell for a lock not taken, "another run holds this folder,
// <dir> (process <pid>)" or "<dir>: cannot lock it: <error>".
std::string folderLockProblem(const std::string& dir, const FolderLockResult& result);

} // namespace platform
