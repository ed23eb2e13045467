/*
 * Turns mount table text into the list of drives to show. parseMountTable has splitMountTable cut
 * the text into entries, finds the source mounted at "/", then passes the entries through a chain
 * of filters and gives each survivor a kind and a label. The helpers decide from the type, the
 * mount point and the caller's DeviceFacts alone, so the result depends only on the arguments.
 * Table order matters: a later entry for the same place overrides an earlier one.
 */
#include "platform/mount_table.h"

#include <algorithm>
#include <array>
#include <initializer_list>

// The mount table as text: read alike by both builds, the Linux one from
// /proc/self/mounts.
namespace platform {

namespace {

// The table escapes blank, tab, newline and backslash as \ooo.
std::string decodeOctal(std::string_view field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash with three octal digits after it is an escape; any other backslash is
        // copied as it stands. "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            out.push_back(
                static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Compares whole path components: "/media/usb" lies below "/media", "/mediaserver" does not. The
// folder must come without a closing slash, or nothing below it would match.
bool isAtOrBelow(std::string_view point, std::string_view folder)
{
    return point == folder
        || (point.size() > folder.size() && point.starts_with(folder) && point[folder.size()] == '/');
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isPseudoType(std::string_view type)
{
    return oneOf(type,
                 {"proc",   "sysfs",     "devtmpfs", "devpts",          "cgroup",      "cgroup2",    "securityfs",
                  "pstore", "efivarfs",  "bpf",      "debugfs",         "tracefs",     "configfs",   "fusectl",
                  "mqueue", "hugetlbfs", "autofs",   "binfmt_misc",     "rpc_pipefs",  "nsfs",       "selinuxfs",
                  "nfsd",   "devfs",     "usbfs",    "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"});
}

bool isPlumbingPoint(std::string_view point)
{
    // Has to come before the loop, where "/run" would otherwise claim the sticks that desktops
    // mount below /run/media.
    if (isAtOrBelow(point, "/run/media"))
        return false;
    for (std::string_view folder :
         {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/docker", "/var/lib/containers"}) {
        if (isAtOrBelow(point, folder))
            return true;
    }
    return false;
}

bool isUserMountPoint(std::string_view point)
{
    return isAtOrBelow(point, "/media") || isAtOrBelow(point, "/run/media") || isAtOrBelow(point, "/mnt");
}

// The first match wins, so the order is part of the rule: a network share below /media stays
// Network, and a disc image type on a removable device is CdRom.
DriveKind kindOf(const MountEntry& m, const DeviceFacts& facts)
{
    if (oneOf(m.type,
              {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "sshfs", "fuse.sshfs", "9p", "afs", "ceph", "glusterfs",
               "fuse.glusterfs", "davfs", "fuse.davfs2", "fuse.rclone"}))
        return DriveKind::Network;
    if (oneOf(m.type, {"iso9660", "udf"}))
        return DriveKind::CdRom;
    if (oneOf(m.type, {"tmpfs", "ramfs"}))
        return DriveKind::RamDisk;
    if (facts.removable.count(m.source))
        return DriveKind::Removable;
    // Desktops mount sticks and card readers below /media or /run/media; below
    // /mnt only the file systems of sticks and cards make that guess safe.
    if (isAtOrBelow(m.point, "/media") || isAtOrBelow(m.point, "/run/media"))
        return DriveKind::Removable;
    if (isAtOrBelow(m.point, "/mnt")
        && oneOf(m.type, {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus"}))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

std::string labelOf(const std::string& device, const DeviceFacts& facts)
{
    const auto it = facts.labels.find(device);
    return it == facts.labels.end() ? std::string() : it->second;
}

} // namespace

std::vector<MountEntry> splitMountTable(std::string_view table)
{
    std::vector<MountEntry> mounts;
    while (!table.empty()) {
        const std::size_t nl = table.find('\n');
        std::string_view line = table.substr(0, nl);
        // A last line without a newline takes the rest of the table, which ends the loop.
        table.remove_prefix(nl == std::string_view::npos ? table.size() : nl + 1);

        std::array<std::string_view, 3> fields;
        std::size_t count = 0;
        while (count < fields.size()) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            // The last field of a line has no blank behind it; min turns the npos of that search
            // into the line's length.
            const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
            fields[count++] = line.substr(0, end);
            line.remove_prefix(end);
        }
        if (count < fields.size())
            continue;
        // Escapes are undone only after the split, since a decoded blank inside a mount point
        // would otherwise end its field early.
        mounts.push_back({decodeOctal(fields[0]), decodeOctal(fields[1]), std::string(fields[2])});
    }
    return mounts;
}

std::vector<Drive> parseMountTable(std::string_view table, const DeviceFacts& facts)
{
    const std::vector<MountEntry> mounts = splitMountTable(table);

    // Found in a pass of its own, because bind mounts of the root are recognised by this source.
    // When "/" is listed more than once, the last entry counts.
    std::string rootSource;
    for (const MountEntry& m : mounts) {
        if (m.point == "/")
            rootSource = m.source;
    }

    std::vector<Drive> drives;
    // Added even for an empty table, so the result always has at least one drive and "/" sits at
    // index 0. Its kind is Fixed whatever its type.
    drives.push_back({"/", "/", labelOf(rootSource, facts), DriveKind::Fixed});
    for (const MountEntry& m : mounts) {
        if (m.point.empty() || m.point.front() != '/' || m.point == "/")
            continue;
        if (isPseudoType(m.type) || isPlumbingPoint(m.point))
            continue;
        // Runs before kindOf, so RamDisk is only given to memory file systems mounted where users
        // mount things.
        if (oneOf(m.type, {"tmpfs", "ramfs"}) && !isUserMountPoint(m.point))
            continue;
        // Bind mounts of the root's own file system show the same folders again.
        if (!rootSource.empty() && m.source == rootSource)
            continue;

        Drive drive;
        drive.name = m.point;
        // The table's own separator, on either build.
        drive.root = m.point.back() == '/' ? m.point : m.point + '/';
        drive.kind = kindOf(m, facts);
        // The label map is keyed by device, so a share shows its source instead; a device without
        // an entry gets an empty label.
        drive.label = drive.kind == DriveKind::Network ? m.source : labelOf(m.source, facts);

        // The search starts past "/", which the loop never handles. An overriding mount takes the
        // earlier one's position, so the list keeps the order in which the places first appeared.
        const auto same = std::find_if(drives.begin() + 1, drives.end(),
                                       [&](const Drive& d) { return d.root == drive.root; });
        if (same != drives.end())
            *same = std::move(drive); // mounted over: only the last one is seen
        else
            drives.push_back(std::move(drive));
    }
    return drives;
}

} // namespace platform
