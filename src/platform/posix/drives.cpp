/*
 * Lists the mounted file systems that can be browsed, with what the system knows of their labels
 * and removability. The mount table is read once as text; gatherFacts looks up the devices it
 * names in /dev and /sys, and parseMountTable joins those facts with the same text. Nothing is
 * kept between calls, so a new call sees the mounts of its own moment.
 */
#include "platform/drives.h"
#include "platform/mount_table.h"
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

std::optional<std::string> realPath(const std::string& path)
{
    // realpath allocates the result with malloc, so it is copied and then freed here. It fails for
    // a path that does not exist.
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
        // An escape needs all four characters: in My\x20Disk the digits give 2 * 16 + 0 = 32, a
        // space. Anything shorter is copied as it stands.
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

// A flag that cannot be read counts as not set.
bool readsOne(const std::string& path)
{
    std::string content;
    return readWholeFile(path, content) == ReadResult::Ok && content.starts_with('1');
}

DeviceFacts gatherFacts(const std::vector<MountEntry>& mounts)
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
            // The entries are links to devices. When a device has several, emplace keeps the first
            // one read.
            if (auto device = realPath(byLabel + e->d_name))
                labelByDevice.emplace(*device, decodeHexEscapes(e->d_name));
        }
    }

    DeviceFacts facts;
    for (const MountEntry& m : mounts) {
        if (!m.source.starts_with("/dev/"))
            continue;
        const auto device = realPath(m.source);
        if (!device)
            continue;
        // Found by real path, but stored under the source as the mount table spells it.
        if (const auto it = labelByDevice.find(*device); it != labelByDevice.end())
            facts.labels[m.source] = it->second;
        // A partition has no flag of its own; its disk, one folder up, has.
        const std::string name = device->substr(device->rfind('/') + 1);
        if (const auto sys = realPath("/sys/class/block/" + name)) {
            const std::string flag = *sys + "/removable";
            // For sda1 the real path ends in /sda/sda1, so cutting the last part leads to the flag
            // of sda.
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

std::vector<Drive> listDrives()
{
    std::string table;
    if (readWholeFile("/proc/self/mounts", table) != ReadResult::Ok)
        return {{"/", "/", {}, DriveKind::Fixed}};
    // The first drive stays unchecked below, so the list must hold at least one.
    std::vector<Drive> drives = parseMountTable(table, gatherFacts(splitMountTable(table)));
    // Containers mount single files (/etc/hosts); only folders can be browsed.
    drives.erase(std::remove_if(drives.begin() + 1, drives.end(), [](const Drive& d) { return !isDirectory(d.root); }),
                 drives.end());
    return drives;
}

} // namespace platform
