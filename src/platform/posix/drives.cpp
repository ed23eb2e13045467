#include "platform/drives.h"
#include "platform/inttext.h"

#include "platform/atomicfile.h"
#include "platform/filesystem.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include <dirent.h>

namespace platform {

namespace {

struct Mount {
    std::string source;
    std::string point;
    std::string type;
};

// The table escapes blank, tab, newline and backslash as \ooo.
std::string decodeOctal(std::string_view field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            out.push_back(
                static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<Mount> splitTable(std::string_view table)
{
    std::vector<Mount> mounts;
    while (!table.empty()) {
        const std::size_t nl = table.find('\n');
        std::string_view line = table.substr(0, nl);
        table.remove_prefix(nl == std::string_view::npos ? table.size() : nl + 1);

        std::array<std::string_view, 3> fields;
        std::size_t count = 0;
        while (count < fields.size()) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
            fields[count++] = line.substr(0, end);
            line.remove_prefix(end);
        }
        if (count < fields.size())
            continue;
        mounts.push_back({decodeOctal(fields[0]), decodeOctal(fields[1]), std::string(fields[2])});
    }
    return mounts;
}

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

DriveKind kindOf(const Mount& m, const DeviceFacts& facts)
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

std::optional<std::string> realPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

// udev writes unusual bytes of a label into the link name as \xNN.
std::string decodeHexEscapes(std::string_view name)
{
    const auto hex = hexDigit;
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0
            && hex(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

bool readsOne(const std::string& path)
{
    std::string content;
    return readWholeFile(path, content) == ReadResult::Ok && content.starts_with('1');
}

DeviceFacts gatherFacts(const std::vector<Mount>& mounts)
{
    // Label of each device, by its real path.
    std::map<std::string, std::string> labelByDevice;
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::string byLabel = "/dev/disk/by-label/";
    if (std::unique_ptr<DIR, Closer> d(::opendir(byLabel.c_str())); d) {
        while (const dirent* e = ::readdir(d.get())) {
            if (e->d_name[0] == '.')
                continue;
            if (auto device = realPath(byLabel + e->d_name))
                labelByDevice.emplace(*device, decodeHexEscapes(e->d_name));
        }
    }

    DeviceFacts facts;
    for (const Mount& m : mounts) {
        if (!m.source.starts_with("/dev/"))
            continue;
        const auto device = realPath(m.source);
        if (!device)
            continue;
        if (const auto it = labelByDevice.find(*device); it != labelByDevice.end())
            facts.labels[m.source] = it->second;
        // A partition has no flag of its own; its disk, one folder up, has.
        const std::string name = device->substr(device->rfind('/') + 1);
        if (const auto sys = realPath("/sys/class/block/" + name)) {
            const std::string flag = *sys + "/removable";
            const std::string diskFlag = sys->substr(0, sys->rfind('/')) + "/removable";
            std::string ignored;
            const bool own = readWholeFile(flag, ignored) == ReadResult::Ok;
            if (own ? readsOne(flag) : readsOne(diskFlag))
                facts.removable.insert(m.source);
        }
    }
    return facts;
}

} // namespace

std::vector<Drive> parseMountTable(std::string_view table, const DeviceFacts& facts)
{
    const std::vector<Mount> mounts = splitTable(table);

    std::string rootSource;
    for (const Mount& m : mounts) {
        if (m.point == "/")
            rootSource = m.source;
    }

    std::vector<Drive> drives;
    drives.push_back({"/", "/", labelOf(rootSource, facts), DriveKind::Fixed});
    for (const Mount& m : mounts) {
        if (m.point.empty() || m.point.front() != '/' || m.point == "/")
            continue;
        if (isPseudoType(m.type) || isPlumbingPoint(m.point))
            continue;
        if (oneOf(m.type, {"tmpfs", "ramfs"}) && !isUserMountPoint(m.point))
            continue;
        // Bind mounts of the root's own file system show the same folders again.
        if (!rootSource.empty() && m.source == rootSource)
            continue;

        Drive drive;
        drive.name = m.point;
        drive.root = withSeparator(m.point);
        drive.kind = kindOf(m, facts);
        drive.label = drive.kind == DriveKind::Network ? m.source : labelOf(m.source, facts);

        const auto same = std::find_if(drives.begin() + 1, drives.end(),
                                       [&](const Drive& d) { return d.root == drive.root; });
        if (same != drives.end())
            *same = std::move(drive); // mounted over: only the last one is seen
        else
            drives.push_back(std::move(drive));
    }
    return drives;
}

std::vector<Drive> listDrives()
{
    std::string table;
    if (readWholeFile("/proc/self/mounts", table) != ReadResult::Ok)
        return {{"/", "/", {}, DriveKind::Fixed}};
    std::vector<Drive> drives = parseMountTable(table, gatherFacts(splitTable(table)));
    // Containers mount single files (/etc/hosts); only folders can be browsed.
    drives.erase(std::remove_if(drives.begin() + 1, drives.end(), [](const Drive& d) { return !isDirectory(d.root); }),
                 drives.end());
    return drives;
}

} // namespace platform
