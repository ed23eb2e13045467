#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DriveKind { Removable, Fixed, Network, CdRom, RamDisk };

struct Drive {
    std::string root;  // ends in the separator: "/", "/media/usb/", "c:\"
    std::string name;  // what the drive box shows first: "/" or the mount point, "c:"
    std::string label; // volume label or network name; may be empty
    DriveKind kind = DriveKind::Fixed;
};

// The drives a user browses. On Linux "/" first, then the mounted file systems
// (pseudo file systems left out), in the order of the mount table.
std::vector<Drive> listDrives();

// The index of the drive that holds path: the one with the longest root that
// is a prefix of it. 0 when none matches.
std::size_t driveIndexOf(const std::vector<Drive>& drives, const std::string& path);

#ifndef _WIN32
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
#endif

} // namespace platform
