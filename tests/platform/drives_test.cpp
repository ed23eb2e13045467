/*
 * Checks how the text of a mount table becomes the list of drives a user browses, what the running
 * system's own list looks like, and which drive of a list holds a path. The parser tests work on
 * fixed text, while the ListDrives tests read the real system and so assert properties instead of
 * exact drives. The index tests expect a position in the small list that their test body builds.
 * Windows paths follow other rules, so the ListDrives and index tests stand in two branches, of
 * which one is compiled.
 */
#include "platform/drives.h"
#include "platform/filesystem.h"
#include "platform/mount_table.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform {
// For readable failure messages.
void PrintTo(const Drive& d, std::ostream* os)
{
    *os << "{" << d.root << " | " << d.name << " | " << d.label << " | " << static_cast<int>(d.kind) << "}";
}
// Stands in Drive's own namespace so that argument-dependent lookup finds it when gtest compares
// whole vectors. A field added to Drive has to be added here and to PrintTo, or a difference in it
// passes unseen.
bool operator==(const Drive& a, const Drive& b)
{
    return a.root == b.root && a.name == b.name && a.label == b.label && a.kind == b.kind;
}
} // namespace platform

namespace {

using platform::Drive;
using platform::DriveKind;

// A desktop machine's table, trimmed, with the plumbing a user never browses.
const char* const kDesktopTable = "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
                                  "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                                  "udev /dev devtmpfs rw,nosuid,relatime,size=8000000k 0 0\n"
                                  "devpts /dev/pts devpts rw,nosuid,noexec,relatime 0 0\n"
                                  "tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime 0 0\n"
                                  "/dev/nvme0n1p2 / ext4 rw,relatime,errors=remount-ro 0 0\n"
                                  "securityfs /sys/kernel/security securityfs rw 0 0\n"
                                  "tmpfs /dev/shm tmpfs rw,nosuid,nodev 0 0\n"
                                  "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                                  "/dev/loop0 /snap/core22/864 squashfs ro,nodev,relatime 0 0\n"
                                  "/dev/nvme0n1p1 /boot/efi vfat rw,relatime,fmask=0077 0 0\n"
                                  "/dev/nvme0n1p3 /home ext4 rw,relatime 0 0\n"
                                  "tmpfs /tmp tmpfs rw,nosuid,nodev 0 0\n"
                                  "/dev/nvme0n1p2 /srv/again ext4 rw,relatime 0 0\n"
                                  "nas:/export/games /mnt/nas nfs4 rw,relatime,vers=4.2 0 0\n"
                                  "//server/share\\040docs /mnt/smb cifs rw,relatime 0 0\n"
                                  "user@host:/home/u /home/u/remote fuse.sshfs rw,nosuid,nodev 0 0\n"
                                  "/dev/sr0 /media/user/UT_CD iso9660 ro,nosuid,nodev 0 0\n"
                                  "/dev/sdb1 /media/user/USB\\040STICK vfat rw,nosuid,nodev 0 0\n"
                                  "/dev/sdc1 /mnt/card exfat rw,relatime 0 0\n"
                                  "/dev/sdd1 /data ext4 rw,relatime 0 0\n"
                                  "tmpfs /mnt/ram tmpfs rw,relatime 0 0\n"
                                  "/dev/sde1 /mnt/old ext4 rw,relatime 0 0\n"
                                  "/dev/sdf1 /mnt/old xfs rw,relatime 0 0\n"
                                  "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw,nosuid,nodev 0 0\n"
                                  "portal /run/user/1000/doc fuse.portal rw,nosuid,nodev 0 0\n"
                                  "/dev/sdg1 /run/media/user/Backup ext4 rw,nosuid,nodev 0 0\n"
                                  "/dev/sdh1 /mnt/tab\\011and\\134slash ext4 rw 0 0\n"
                                  "/dev/sdi1 /mnt/data ext4 rw 0 0\n"
                                  "\n"
                                  "broken line\n";

// Plumbing such as /proc, /run and the squashfs under /snap gives no drive, nor do the blank and
// the broken line. The second mount of /dev/nvme0n1p2, at /srv/again, is dropped too. The same
// vfat is Fixed at /boot/efi but Removable under /media, so the place of a mount counts as well as
// its type. Network drives have their source as the label.
TEST(ParseMountTable, KeepsWhatAUserBrowsesWithKindAndLabel)
{
    platform::DeviceFacts facts;
    // Both devices mounted on /mnt/old have a label, which shows whose mount is kept: the later
    // one, /dev/sdf1, with "newer".
    facts.labels = {{"/dev/nvme0n1p2", "system"}, {"/dev/sdb1", "USB STICK"}, {"/dev/sdd1", "DATA"},
                    {"/dev/sr0", "UT_CD"},        {"/dev/sdf1", "newer"},     {"/dev/sde1", "older"}};
    // This alone makes /data Removable: /mnt/data, also ext4 and outside the media folders, stays
    // Fixed without such a fact.
    facts.removable = {"/dev/sdd1"};

    // Vectors compare element by element, so the table's order is part of the result. The table's
    // text holds escapes of a backslash and three octal digits: \040 comes out as a space, \011 as
    // a tab and \134 as one backslash.
    const std::vector<Drive> expected{
        {"/", "/", "system", DriveKind::Fixed},
        {"/boot/efi/", "/boot/efi", "", DriveKind::Fixed},
        {"/home/", "/home", "", DriveKind::Fixed},
        {"/mnt/nas/", "/mnt/nas", "nas:/export/games", DriveKind::Network},
        {"/mnt/smb/", "/mnt/smb", "//server/share docs", DriveKind::Network},
        {"/home/u/remote/", "/home/u/remote", "user@host:/home/u", DriveKind::Network},
        {"/media/user/UT_CD/", "/media/user/UT_CD", "UT_CD", DriveKind::CdRom},
        {"/media/user/USB STICK/", "/media/user/USB STICK", "USB STICK", DriveKind::Removable},
        {"/mnt/card/", "/mnt/card", "", DriveKind::Removable},
        {"/data/", "/data", "DATA", DriveKind::Removable},
        {"/mnt/ram/", "/mnt/ram", "", DriveKind::RamDisk},
        {"/mnt/old/", "/mnt/old", "newer", DriveKind::Fixed},
        {"/run/media/user/Backup/", "/run/media/user/Backup", "", DriveKind::Removable},
        {"/mnt/tab\tand\\slash/", "/mnt/tab\tand\\slash", "", DriveKind::Fixed},
        {"/mnt/data/", "/mnt/data", "", DriveKind::Fixed},
    };
    EXPECT_EQ(platform::parseMountTable(kDesktopTable, facts), expected);
}

TEST(ParseMountTable, RootComesFirstEvenWhenMountedLateOrMissing)
{
    // Even an empty table gives one drive, so a caller can count on a root at index 0.
    EXPECT_EQ(platform::parseMountTable(""), (std::vector<Drive>{{"/", "/", "", DriveKind::Fixed}}));

    // A container: the root is an overlay listed after other mounts.
    const char* table = "/dev/vdb1 /games ext4 rw 0 0\n"
                        "overlay / overlay rw,lowerdir=/a,upperdir=/b 0 0\n"
                        "overlay /again overlay rw 0 0\n";
    // The root moves from the table's second line to the front, ahead of /games. The mount at
    // /again has the same source, "overlay", and gives no drive.
    const std::vector<Drive> expected{{"/", "/", "", DriveKind::Fixed}, {"/games/", "/games", "", DriveKind::Fixed}};
    EXPECT_EQ(platform::parseMountTable(table), expected);
}

#ifndef _WIN32
TEST(ListDrives, StartsWithTheRootAndListsFolders)
{
    const std::vector<Drive> drives = platform::listDrives();
    // An assertion that ends the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().root, "/");
    EXPECT_EQ(drives.front().name, "/");
    for (const Drive& d : drives) {
        EXPECT_EQ(d.root.back(), '/') << d.root;
        EXPECT_TRUE(platform::isDirectory(d.root)) << d.root;
        // With a start position of 0, rfind can match at the very beginning only, so npos means
        // that the root does not start with this text.
        EXPECT_EQ(d.root.rfind("/proc", 0), std::string::npos) << d.root;
        EXPECT_EQ(d.root.rfind("/sys/", 0), std::string::npos) << d.root;
    }
}

struct IndexCase {
    std::string path;
    // Index into the list in the test body below; reordering that list changes what the rows mean.
    std::size_t expected;
};

// The quotes keep the row with the empty path visible in gtest's output.
void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

// gtest wants case names that are unique and free of slashes, so the raw path cannot serve.
// "/media/usb" and "/media/usb/" are both rows and must come out of textName as different names.
std::string pathOf(const testing::TestParamInfo<IndexCase>& info)
{
    return testsupport::textName(info.param.path);
}

class DriveIndexOf : public testing::TestWithParam<IndexCase> {};

// "/media/usb/inner/a/" starts with the roots at 0, 1 and 2, and the longest wins. The closing
// separator of a root keeps "/homes/" out of /home/ and "/media/usbx/" out of /media/usb/, so both
// fall to 0. "/media/usb" lacks that separator and still belongs to 1.
TEST_P(DriveIndexOf, PicksTheLongestRootThatHoldsThePath)
{
    const std::vector<Drive> drives{{"/", "/", "", DriveKind::Fixed},
                                    {"/media/usb/", "/media/usb", "", DriveKind::Removable},
                                    {"/media/usb/inner/", "/media/usb/inner", "", DriveKind::Fixed},
                                    {"/home/", "/home", "", DriveKind::Fixed}};
    EXPECT_EQ(platform::driveIndexOf(drives, GetParam().path), GetParam().expected) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveIndexOf,
                         testing::Values(IndexCase{"/", 0}, IndexCase{"/usr/share/", 0}, IndexCase{"/home/", 3},
                                         IndexCase{"/home/ut/maps/", 3}, IndexCase{"/homes/", 0},
                                         IndexCase{"/media/usb/", 1}, IndexCase{"/media/usb", 1},
                                         IndexCase{"/media/usbx/", 0}, IndexCase{"/media/usb/inner/a/", 2},
                                         IndexCase{"/media/usb/inn/", 1}, IndexCase{"", 0}),
                         pathOf);

#else // _WIN32

// Under wine the prefix has at least its drive C: and Z:, the Unix root.
TEST(ListDrives, ListsDriveLettersInLowerCase)
{
    const std::vector<Drive> drives = platform::listDrives();
    ASSERT_FALSE(drives.empty());
    bool sawC = false;
    for (const Drive& d : drives) {
        // Ends the test on a root of another length, before the checks below index into it.
        ASSERT_EQ(d.root.size(), 3u) << d.root;
        EXPECT_TRUE(d.root[0] >= 'a' && d.root[0] <= 'z') << d.root;
        EXPECT_EQ(d.root.substr(1), ":\\");
        EXPECT_EQ(d.name, d.root.substr(0, 2));
        // A CD or card drive has a letter even with no medium in it, and then its root cannot be
        // opened as a folder.
        if (d.kind == DriveKind::Fixed) {
            EXPECT_TRUE(platform::isDirectory(d.root)) << d.root;
        }
        sawC = sawC || d.root == "c:\\";
    }
    EXPECT_TRUE(sawC);
    // Starts at 1 because each root is compared with the one before it. The strict comparison also
    // rules out the same letter twice.
    for (std::size_t i = 1; i < drives.size(); ++i)
        EXPECT_LT(drives[i - 1].root, drives[i].root);
}

struct IndexCase {
    std::string path;
    std::size_t expected;
};

void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

std::string pathOf(const testing::TestParamInfo<IndexCase>& info)
{
    return testsupport::textName(info.param.path);
}

class DriveIndexOf : public testing::TestWithParam<IndexCase> {};

TEST_P(DriveIndexOf, PicksTheDriveOfThePathWithoutRegardToCase)
{
    const std::vector<Drive> drives{{"c:\\", "c:", "", DriveKind::Fixed},
                                    {"d:\\", "d:", "", DriveKind::CdRom},
                                    {"z:\\", "z:", "", DriveKind::Fixed}};
    EXPECT_EQ(platform::driveIndexOf(drives, GetParam().path), GetParam().expected) << GetParam().path;
}

// "z:/tmp/" gives 2 though the root is written with a backslash. No drive has the letter e, so
// "e:\\" gives 0, the same answer as for drive c.
INSTANTIATE_TEST_SUITE_P(Cases, DriveIndexOf,
                         testing::Values(IndexCase{"c:\\", 0}, IndexCase{"C:\\UnrealTournament\\", 0},
                                         IndexCase{"d:\\", 1}, IndexCase{"D:\\Maps\\", 1}, IndexCase{"z:/tmp/", 2},
                                         IndexCase{"e:\\", 0}, IndexCase{"", 0}),
                         pathOf);

#endif

// The parameterized cases run under the name Cases/DriveIndexOf, so this plain test forms a suite
// of its own and is compiled on both platforms.
TEST(DriveIndexOf, NoDrivesGivesZero)
{
    // Here 0 is no valid index, so a caller has to check for an empty list before using the
    // result.
    EXPECT_EQ(platform::driveIndexOf({}, "/home/"), 0u);
}

} // namespace
