#pragma once

#include "platform/drives.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The Linux mount table (/proc/self/mounts) as text. Nothing here reads a
// file: both builds compile it and test it.
namespace platform {

// One line of the table: what is mounted, where, and its file system type.
struct MountEntry {
    std::string source;
    std::string point;
    std::string type;
};

// The table's lines, its escapes (\ooo for blank, tab, newline and
// backslash) undone; lines of fewer than three fields are left out.
std::vector<MountEntry> splitMountTable(std::string_view table);

// What the mount table does not tell about its devices, keyed by the device
// as the table names it ("/dev/sdb1").
struct DeviceFacts {
    std::map<std::string, std::string> labels;
    std::set<std::string> removable;
};

// The drives of a mount table in the form of /proc/self/mounts: "/" first,
// then every mount point a user browses, in table order. Kernel and container
// plumbing (proc, sysfs, cgroup, devpts, mounts below /proc, /sys, /dev and
// /run, snap images) is left out; tmpfs and ramfs count only when mounted
// below /media, /run/media or /mnt, as a RAM disk. A mount point mounted over
// again shows once, with what was mounted last. Network mounts carry their
// source (server:/share) as the label.
std::vector<Drive> parseMountTable(std::string_view table, const DeviceFacts& facts = {});

} // namespace platform
