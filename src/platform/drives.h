#pragma once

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

} // namespace platform
