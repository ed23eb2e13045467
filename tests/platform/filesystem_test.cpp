/*
 * Runs the platform layer's path, folder, file and temporary-file functions against real files and
 * compares what they report with what is on disk. Most tests build a small tree in a TempDir of
 * their own, call the functions on it and then look at the tree again. Expectations split on
 * _WIN32 where separators, letter case or the names of temporaries differ. The tests of killed and
 * stopped writers fork child processes, and one test changes the working directory, which the
 * whole process shares, and sets it back at its end.
 */
#include "platform/atomicfile.h"
#include "platform/filesystem.h"
#include "platform/selfpath.h"
#include "platform/userdirs.h"

#include "support/tempdir.h"
#include "support/windows1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Puts the entries in a map because a folder's listing comes in no fixed order. A map would
// swallow a name reported twice, so the failed emplace is turned into a test failure.
std::map<std::string, bool> asMap(const std::vector<platform::DirEntry>& entries)
{
    std::map<std::string, bool> m;
    for (const auto& e : entries)
        EXPECT_TRUE(m.emplace(e.name, e.isDirectory).second) << "reported twice: " << e.name;
    return m;
}

// Makes a symbolic link, or reports why this system cannot: Wine makes none,
// Windows only for a user holding the privilege.
bool makeLink(const std::string& target, const std::string& link, bool folder, std::string& why)
{
    // With an error_code these calls report a failure instead of throwing, so a system without
    // links leads to a skip and not to a failed test.
    std::error_code ec;
    // Windows fixes at creation whether a link stands for a folder or a file; elsewhere the two
    // calls do the same.
    if (folder)
        fs::create_directory_symlink(target, link, ec);
    else
        fs::create_symlink(target, link, ec);
    // On success the reason stays untouched, so several calls can share one string.
    if (ec)
        why = "no symbolic link can be made here (" + ec.message() + "), so links are not checked";
    return !ec;
}

#ifdef _WIN32
// A colon counts as a separator here. So "c:" gets no backslash, which would turn the drive's
// current folder into its root, and the name in "c:x.unr" begins after the colon. A root is a
// letter, a colon and a slash of either kind: "1:\\" fails on its digit, "c:" on the lack of a
// slash.
TEST(Paths, SeparatorAndRoot)
{
    EXPECT_EQ(platform::withSeparator("C:\\games\\ut"), "C:\\games\\ut\\");
    EXPECT_EQ(platform::withSeparator("C:\\games\\ut\\"), "C:\\games\\ut\\");
    EXPECT_EQ(platform::withSeparator("C:/games/ut/"), "C:/games/ut/");
    EXPECT_EQ(platform::withSeparator("c:"), "c:");
    for (const char* root : {"c:\\", "C:\\", "z:/"})
        EXPECT_TRUE(platform::isRootDirectory(root)) << root;
    for (const char* other : {"c:", "c:\\ut\\", "\\", "1:\\", "", "/"})
        EXPECT_FALSE(platform::isRootDirectory(other)) << other;
    for (const char c : {'\\', '/', ':'})
        EXPECT_TRUE(platform::isSeparator(c)) << c;
    EXPECT_FALSE(platform::isSeparator('.'));
    EXPECT_EQ(platform::fileNameOf("C:\\UT\\Maps\\DM-Deck16.unr"), "DM-Deck16.unr");
    EXPECT_EQ(platform::fileNameOf("c:x.unr"), "x.unr");
    EXPECT_EQ(platform::fileNameOf("C:\\UT\\"), "");
}
#else
// Backslash and colon are ordinary characters in a name here, so "a\\b:c.unr" is one file name
// from end to end. A path that ends in the separator has an empty file name, and "/" is not
// doubled.
TEST(Paths, SeparatorAndRoot)
{
    EXPECT_EQ(platform::withSeparator("/games/ut"), "/games/ut/");
    EXPECT_EQ(platform::withSeparator("/games/ut/"), "/games/ut/");
    EXPECT_EQ(platform::withSeparator("/"), "/");
    EXPECT_TRUE(platform::isRootDirectory("/"));
    EXPECT_FALSE(platform::isRootDirectory("/media/usb/"));
    EXPECT_FALSE(platform::isRootDirectory(""));
    EXPECT_TRUE(platform::isSeparator('/'));
    EXPECT_FALSE(platform::isSeparator('\\'));
    EXPECT_FALSE(platform::isSeparator(':'));
    EXPECT_EQ(platform::fileNameOf("/srv/ut/Maps/DM-Deck16.unr"), "DM-Deck16.unr");
    EXPECT_EQ(platform::fileNameOf("a\\b:c.unr"), "a\\b:c.unr");
    EXPECT_EQ(platform::fileNameOf("x.unr"), "x.unr");
    EXPECT_EQ(platform::fileNameOf("/srv/ut/"), "");
}
#endif

TEST(EnumerateDirectory, ReportsEveryEntryWithItsFolderFlag)
{
    testsupport::TempDir temp;
    temp.file("Map.unr", "x");
    temp.file(".hidden", "x");
    temp.file("[readme]");
    temp.dir("Maps [old]");
    temp.dir(".config");
    std::string noLinks;
    // The chain stops at the first link that cannot be made, and noLinks then holds the reason for
    // that one.
    const bool links = makeLink(temp.path() + "Maps [old]", temp.path() + "folderlink", true, noLinks)
        && makeLink(temp.path() + "Map.unr", temp.path() + "filelink", false, noLinks)
        && makeLink(temp.path() + "nowhere", temp.path() + "broken", false, noLinks);

    const auto entries = platform::enumerateDirectory(temp.path());
    // Ends the test when there is no result, because the lines below dereference it.
    ASSERT_TRUE(entries.has_value());
    std::map<std::string, bool> expected{{".", true},        {"..", true},        {"Map.unr", false},
                                         {".hidden", false}, {"[readme]", false}, {"Maps [old]", true},
                                         {".config", true}};
    // A link has the flag of what it leads to: true for the folder, false for the file. One that
    // leads nowhere is still listed, as no folder.
    if (links)
        expected.insert({{"folderlink", true}, {"filelink", false}, {"broken", false}});
    EXPECT_EQ(asMap(*entries), expected);
    // Comes last so that the other entries have been compared by then; a failure recorded above
    // still counts as a failure despite the skip.
    if (!links)
        GTEST_SKIP() << noLinks;
}

TEST(EnumerateDirectory, EmptyFolderHoldsOnlyDotAndDotDot)
{
    testsupport::TempDir temp;
    // An empty folder is a success with two entries, unlike a folder that cannot be listed, which
    // gives no value.
    const auto entries = platform::enumerateDirectory(temp.dir("empty"));
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(asMap(*entries), (std::map<std::string, bool>{{".", true}, {"..", true}}));
}

TEST(EnumerateDirectory, RootHasNoDotEntries)
{
    // On Windows "/" is the root of the current drive, so one test serves both platforms. There is
    // no parent to go up to, and the listing must leave out both dot names.
    const auto entries = platform::enumerateDirectory("/");
    ASSERT_TRUE(entries.has_value());
    EXPECT_FALSE(entries->empty());
    for (const auto& e : *entries)
        EXPECT_TRUE(e.name != "." && e.name != "..") << e.name;
}

// Past Windows' MAX_PATH of 260 characters, where the 8-bit functions stop.
TEST(EnumerateDirectory, FolderWithALongPathIsListedAndItsFilesRead)
{
    testsupport::TempDir temp;
    // Many short parts are used because a single name may have about 255 characters at most. Each
    // round adds 41, the separator included: a temporary folder of 20 characters takes 8 rounds
    // and ends at 348.
    std::string relative;
    while (temp.path().size() + relative.size() < 320)
        relative += "a folder name that is forty letters long/";
    const std::string dir = testsupport::nativePath(temp.dir(relative));
    const std::string file = temp.file(relative + "x.unr", "abc");
    // With a shorter path the checks below would pass without having tested anything.
    ASSERT_GE(file.size(), 320u);

    EXPECT_TRUE(platform::isDirectory(dir));
    EXPECT_TRUE(platform::isFile(testsupport::nativePath(file)));
    EXPECT_EQ(platform::fileSizeShared(testsupport::nativePath(file)), 3);
    EXPECT_EQ(platform::pathKind(testsupport::nativePath(file)), platform::PathKind::File);
    // A run tells a .uz that its tool wrote by the stamp; a .uz written there
    // under a temporary name and renamed.
    EXPECT_TRUE(platform::fileStamp(testsupport::nativePath(file)).has_value());
    EXPECT_EQ(platform::writeNewFile(testsupport::nativePath(file) + ".uz", "packed", false),
              platform::WriteResult::Ok);
    EXPECT_EQ(platform::fileSizeShared(testsupport::nativePath(file) + ".uz"), 6);
    const auto entries = platform::enumerateDirectory(dir);
    ASSERT_TRUE(entries.has_value());
    // The exact comparison also shows that the write left no temporary beside the two files.
    EXPECT_EQ(asMap(*entries),
              (std::map<std::string, bool>{{".", true}, {"..", true}, {"x.unr", false}, {"x.unr.uz", false}}));
}

// Both cases give an empty optional, not an exception: a folder that is not there, and a plain
// file asked for as if it were a folder.
TEST(EnumerateDirectory, MissingFolderOrFileGivesNothing)
{
    testsupport::TempDir temp;
    EXPECT_FALSE(platform::enumerateDirectory(temp.path() + "gone/").has_value());
    EXPECT_FALSE(platform::enumerateDirectory(temp.file("plain.txt") + "/").has_value());
}

TEST(FileSizeShared, SizesAndFailures)
{
    testsupport::TempDir temp;
    const std::string empty = temp.file("empty.unr");
    const std::string five = temp.file("five.u", "hello");
    const std::string big = temp.file("big.utx");
    // Sparse, so it costs no disk space; more than 32 bits can hold.
    const std::uintmax_t bigSize = 5ull * 1024 * 1024 * 1024 + 3;
    // The size is 5368709123. Cut to 32 bits it would be 1073741827, so a narrow type on the way
    // shows as a wrong number.
    fs::resize_file(big, bigSize);
    std::string noLinks;
    const bool link = makeLink(five, temp.path() + "link", false, noLinks);

    // An empty file has the size 0, which callers must keep apart from the missing value that
    // folders and absent files give.
    EXPECT_EQ(platform::fileSizeShared(empty), 0);
    EXPECT_EQ(platform::fileSizeShared(five), 5);
    EXPECT_EQ(platform::fileSizeShared(big), static_cast<std::int64_t>(bigSize));
    EXPECT_EQ(platform::fileSizeShared(temp.dir("folder")), std::nullopt);
    EXPECT_EQ(platform::fileSizeShared(temp.path() + "folder"), std::nullopt);
    EXPECT_EQ(platform::fileSizeShared(temp.path() + "missing.unr"), std::nullopt);
    if (!link)
        GTEST_SKIP() << noLinks;
    // The size is that of the file behind the link, not of the link itself. It stands after the
    // skip because without links there is nothing to ask about.
    EXPECT_EQ(platform::fileSizeShared(temp.path() + "link"), 5);
}

TEST(FileTests, IsFileIsDirectoryAndDelete)
{
    testsupport::TempDir temp;
    const std::string file = temp.file("a.unr", "x");
    const std::string dir = temp.dir("sub");
    EXPECT_TRUE(platform::isFile(file));
    EXPECT_FALSE(platform::isFile(dir));
    EXPECT_FALSE(platform::isFile(temp.path() + "none"));
    EXPECT_TRUE(platform::isDirectory(dir));
    EXPECT_FALSE(platform::isDirectory(file));
    EXPECT_FALSE(platform::isDirectory(temp.path() + "none"));

    EXPECT_TRUE(platform::deleteFile(file));
    EXPECT_FALSE(fs::exists(file));
    // Deleting what is already gone reports failure.
    EXPECT_FALSE(platform::deleteFile(file));
    // The folder is empty, so a plain remove() on a POSIX system would take it away; deleteFile
    // has to refuse it.
    EXPECT_FALSE(platform::deleteFile(dir));
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(ModificationTime, OrdersTwoFilesByTheirLastChange)
{
    testsupport::TempDir temp;
    const std::string older = temp.file("a.unr", "a");
    const std::string newer = temp.file("a.unr.uz", "b");
    const auto now = fs::last_write_time(older);
    // Two files made one right after the other can get the same time, so the gap is set by hand.
    // Five seconds is also wider than the coarse time steps of some file systems.
    fs::last_write_time(older, now - std::chrono::seconds(5));
    const auto before = platform::modificationTime(older);
    const auto after = platform::modificationTime(newer);
    ASSERT_TRUE(before && after);
    EXPECT_LT(*before, *after);
    // Moving the same file to the other side of the second one shows that the order follows the
    // time and not the name or the order of creation.
    fs::last_write_time(older, now + std::chrono::seconds(5));
    EXPECT_GT(*platform::modificationTime(older), *after);
    EXPECT_FALSE(platform::modificationTime(temp.path() + "missing.unr"));
}

// The redirect's folder on another file system than the sources, where one
// is at hand (a tmpfs on /dev/shm); else the same one.
std::string otherFileSystemFolder(const testsupport::TempDir& temp, std::optional<testsupport::TempDir>& other)
{
    // Keeps is_directory from throwing where /dev/shm cannot be looked at.
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) {
        try {
            // The folder is built inside the caller's optional because it has to outlive this
            // function; the returned string merely names a place in it.
            other.emplace("/dev/shm");
            return other->dir("redirect");
        } catch (const std::exception&) {
            // The exception may come from dir() after the folder was made, so the optional is
            // emptied before the fallback.
            other.reset();
        }
    }
    return temp.dir("redirect");
}

TEST(PublishFile, ReplacesTheTargetOnlyWithAWholeCheckedCopy)
{
    testsupport::TempDir temp;
    // Declared outside the loop so that the other folder lasts through both rounds.
    std::optional<testsupport::TempDir> shm;
    for (const std::string& redirect : {temp.dir("redirect"), otherFileSystemFolder(temp, shm)}) {
        const std::string from = temp.file("Maps/a.unr.uz", "new");
        // Thirty hours back, so that a copy stamped with the present time could not pass the
        // comparison of times below. A rename keeps the time by itself, but a copy to another file
        // system has to have it set.
        fs::last_write_time(from, fs::file_time_type::clock::now() - std::chrono::hours(30));
        const auto time = platform::modificationTime(from);
        const std::string to = redirect + "a.unr.uz";
        // The unnamed stream closes at the end of this statement, so "old" is on disk before
        // anything is published.
        std::ofstream(to, std::ios::binary) << "old";

        // A check sees the whole copy in the target's folder, and its refusal
        // leaves both as they were.
        std::string seen;
        // The text that the check returns comes back as the result of publishFile, where no value
        // stands for success.
        const auto refused = platform::publishFile(from, to,
                                                   [&](const std::string& copy) -> std::optional<std::string> {
                                                       seen = testsupport::readFile(copy);
                                                       // A rename can replace the target in one step only
                                                       // within one file system, so the copy has to lie
                                                       // beside the target before it is checked.
                                                       EXPECT_EQ(fs::path(copy).parent_path(),
                                                                 fs::path(to).parent_path());
                                                       return "not good";
                                                   });
        EXPECT_EQ(refused, "not good");
        EXPECT_EQ(seen, "new");
        EXPECT_EQ(testsupport::readFile(to), "old");
        EXPECT_EQ(testsupport::readFile(from), "new");

        EXPECT_EQ(platform::publishFile(from, to), std::nullopt);
        EXPECT_EQ(testsupport::readFile(to), "new");
        EXPECT_EQ(platform::modificationTime(to), time) << "the copy keeps its source's time";
        // Publishing is a move: once the target is in place, the source is gone.
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(testsupport::namesIn(redirect), std::vector<std::string>{"a.unr.uz"}) << "no temporary is left";

        // Nothing to move: the target stays.
        EXPECT_NE(platform::publishFile(from, to), std::nullopt);
        EXPECT_EQ(testsupport::readFile(to), "new");
        // Without another file system at hand both rounds use the same folder, and the second must
        // find it empty.
        fs::remove(to);
    }

    // A folder in the way: the source stays.
    const std::string second = temp.file("Maps/b.unr.uz", "b");
    const std::string folder = temp.dir("redirect/b.unr.uz");
    temp.file("redirect/b.unr.uz/inside", "x");
    // dir() returns its path with a closing separator, which is cut off here so that the target is
    // spelled as a file name.
    EXPECT_NE(platform::publishFile(second, folder.substr(0, folder.size() - 1)), std::nullopt);
    EXPECT_EQ(testsupport::readFile(second), "b");
    EXPECT_EQ(testsupport::namesIn(temp.path() + "redirect"), std::vector<std::string>{"b.unr.uz"});
}

TEST(FindChildIgnoringCase, FindsTheToolInAnyCase)
{
    testsupport::TempDir temp;
    temp.file("System/UCC.EXE", "tool");

    const auto system = platform::findChildIgnoringCase(temp.path(), "system");
    ASSERT_TRUE(system.has_value());
    // The first answer has no closing separator and goes straight back in as the folder, so the
    // function has to put one before the child's name itself.
    const auto ucc = platform::findChildIgnoringCase(*system, "ucc.exe");
    ASSERT_TRUE(ucc.has_value());
#ifdef _WIN32
    // The file system itself ignores case; the name stays as asked.
    EXPECT_EQ(*system, temp.path() + "system");
    EXPECT_EQ(*ucc, temp.path() + "system\\ucc.exe");
#else
    EXPECT_EQ(*system, temp.path() + "System");
    EXPECT_EQ(*ucc, temp.path() + "System/UCC.EXE");
#endif

    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "Maps"), std::nullopt);
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path() + "gone/", "system"), std::nullopt);
    // The whole name has to match; the beginning of one is not enough.
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "syste"), std::nullopt);
}

// Where case counts these are three files, and a spelling that exists must win over the others.
// Where it does not, the three calls write one file and any spelling finds it.
TEST(FindChildIgnoringCase, ExactNameWins)
{
    testsupport::TempDir temp;
    temp.file("UCC.exe");
    temp.file("ucc.exe");
    temp.file("Ucc.Exe");
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "ucc.exe"), temp.path() + "ucc.exe");
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "Ucc.Exe"), temp.path() + "Ucc.Exe");
    // This spelling is not among the three and fits them all. Which one comes back is left open,
    // so the test asks merely that it exists.
    const auto any = platform::findChildIgnoringCase(temp.path(), "UCC.EXE");
    ASSERT_TRUE(any.has_value());
    EXPECT_TRUE(fs::exists(*any));
}

TEST(FindChildIgnoringCase, FoldsLatin1Letters)
{
    testsupport::TempDir temp;
    // "Été" found as "éTÉ": UTF-8 on Linux, Windows-1252 on Windows.
    const std::string onDisk = *testsupport::nativeName("\xC3\x89t\xC3\xA9");
    // In UTF-8 the two accented letters differ in their second byte, 0x89 against 0xA9. Folding
    // just A to Z would leave them unequal.
    const std::string asked = *testsupport::nativeName("\xC3\xA9T\xC3\x89");
    temp.dir(onDisk);
    ASSERT_TRUE(platform::isDirectory(temp.path() + onDisk));
#ifdef _WIN32
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), asked), temp.path() + asked);
#else
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), asked), temp.path() + onDisk);
#endif
}

TEST(CurrentDirectory, FollowsSetAndEndsInTheSeparator)
{
    // The working directory belongs to the whole process, so it is noted here and set back at the
    // end for the tests that run later.
    const std::string before = platform::currentDirectory();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), platform::kSeparator);

    testsupport::TempDir temp;
    const std::string target = temp.dir("work dir");
    ASSERT_TRUE(platform::setCurrentDirectory(target));
    // The temporary folder may be reached through a link, while the system reports the resolved
    // path; canonical() brings both to one form.
    EXPECT_EQ(platform::currentDirectory(), platform::withSeparator(fs::canonical(target).string()));
    EXPECT_FALSE(platform::setCurrentDirectory(temp.path() + "gone/"));
    // A change that failed must leave the earlier folder in force.
    EXPECT_EQ(platform::currentDirectory(), platform::withSeparator(fs::canonical(target).string()));
    ASSERT_TRUE(platform::setCurrentDirectory(before));
}

TEST(ProgramPath, NamesThisTestProgram)
{
    const std::string path = platform::programPath();
    const std::string dir = platform::programDirectory();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::isFile(path));
    // Compares the beginning of the name, so an ending such as .exe does not matter.
    EXPECT_EQ(fs::path(path).filename().string().rfind("test_platform", 0), 0u) << path;
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), platform::kSeparator);
    // Together with the next check this shows that the path is the folder followed by one file
    // name: the folder is its beginning, and no separator comes after it.
    EXPECT_EQ(path.substr(0, dir.size()), dir);
    EXPECT_EQ(path.find(platform::kSeparator, dir.size()), std::string::npos);
    EXPECT_TRUE(platform::isDirectory(dir));
}

} // namespace

#ifndef _WIN32
namespace {

// A process id that no process has: a child's, once it has been reaped.
pid_t endedProcess()
{
    const pid_t pid = ::fork();
    // The child leaves through _exit, since a normal exit would run the exit handlers and flush
    // the buffers it inherited from the test program.
    if (pid == 0)
        ::_exit(0);
    // Until it is waited for, an ended child still holds its id as a zombie and would look alive
    // to a test of that id.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

} // namespace

// A temporary's name holds its target and the id of its writer. A write to x.unr.uz clears away
// those of the same target whose writer is gone. The one with this process's own id stays, and so
// does the one for y.unr.uz, though its writer is gone too.
TEST(Temporaries, AKilledWritersGoOnTheNextWriteAndALiveWritersStay)
{
    testsupport::TempDir temp;
    const std::string target = temp.path() + "x.unr.uz";
    const std::string dead = ".x.unr.uz.tmp" + std::to_string(endedProcess()) + "-17";
    const std::string live = ".x.unr.uz.tmp" + std::to_string(::getpid()) + "-18";
    const std::string other = ".y.unr.uz.tmp" + std::to_string(endedProcess()) + "-19";
    for (const std::string& name : {dead, live, other})
        temp.file(name, "partial");

    ASSERT_EQ(platform::writeNewFile(target, "whole", true), platform::WriteResult::Ok);

    // The list is compared in sorted order, where the leading dot comes before "x".
    EXPECT_EQ(testsupport::namesIn(temp.path()), (std::vector<std::string>{live, other, "x.unr.uz"}));
}

TEST(Temporaries, AStopRemovesTheOneBeingWritten)
{
    testsupport::TempDir temp;
    const std::string target = temp.path() + "big.unr.uz";
    // Nothing is ever written to this pipe, so a read from it blocks as long as the parent holds
    // the writing end. The child closes its own copy of that end; otherwise it would keep itself
    // waiting even after the parent was gone.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(hold[1]);
        // Has to come before the write: by default SIGTERM ends a process at once and would leave
        // the temporary behind.
        platform::removeTemporariesWhenStopped();
        // The check waits for ever, as a slow disk might: the stop comes
        // while the temporary is there.
        platform::writeNewFile(target, std::string(1 << 20, 'u'), true, [&](const std::string&) {
            char byte = 0;
            return ::read(hold[0], &byte, 1) == 1;
        });
        ::_exit(0);
    }
    ::close(hold[0]);
    // A child that fails before it makes its file would otherwise keep the test waiting for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testsupport::namesIn(temp.path()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(testsupport::namesIn(temp.path()).size(), 1u);

    ::kill(writer, SIGTERM);
    // The parent's writing end is closed after this wait. Closed earlier, it would let the child's
    // read return 0, and the child could end by itself instead of by the signal.
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(hold[1]);
    // The writer must still die of SIGTERM after tidying up, so that whoever started it sees a
    // stop and not a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(testsupport::namesIn(temp.path()), std::vector<std::string>{});
}
#endif

// Folders and files at every length around the one where Windows's short
// form ends for a folder (248 characters, room for an 8.3 name below it)
// and for a file (260): each is made, written, read and listed.
TEST(LongPaths, EveryLengthAroundTheShortFormsEndWorks)
{
    testsupport::TempDir temp;
    const std::string root = testsupport::nativePath(temp.path());
    for (std::size_t length = 244; length <= 264; ++length) {
        // Keeps the unsigned subtraction below from wrapping round and leaves a name of at least
        // three characters.
        ASSERT_LT(root.size() + 2, length);
        // Fills the path up to the wanted length: a root of 30 characters and a length of 248 give
        // a name of 218.
        const std::string name(length - root.size(), static_cast<char>('a' + length % 26));
        const std::string dir = root + name + platform::kSeparator;
        ASSERT_EQ(dir.size(), length + 1);
        SCOPED_TRACE(length);
        EXPECT_TRUE(platform::createPrivateDirectories(dir));
        EXPECT_TRUE(platform::isDirectory(dir));
        // The file lies beside the folder, not in it. Its path is two characters longer than the
        // folder's without the separator, so the files run from 246 to 266 characters and cross
        // 260 as well.
        const std::string file = dir.substr(0, dir.size() - 1) + ".u";
        EXPECT_EQ(platform::writeNewFile(file, "package", true), platform::WriteResult::Ok);
        EXPECT_EQ(platform::fileSizeShared(file), 7);
        std::string content;
        EXPECT_EQ(platform::readWholeFile(file, content), platform::ReadResult::Ok);
        EXPECT_EQ(content, "package");
        const auto entries = platform::enumerateDirectory(root);
        ASSERT_TRUE(entries);
        // The root also holds what the earlier rounds made, so the new folder is searched for
        // instead of comparing the whole listing.
        EXPECT_TRUE(std::any_of(entries->begin(), entries->end(),
                                [&](const platform::DirEntry& e) { return e.name == name && e.isDirectory; }));
    }
}

#ifdef _WIN32
// Windows names its temporaries "~<name>.<process>-<n>.tmp".
TEST(Temporaries, AKilledWritersGoOnTheNextWriteAndALiveWritersStayOnWindows)
{
    testsupport::TempDir temp;
    const std::string dir = testsupport::nativePath(temp.path());
    const std::string dead = "~x.unr.uz.999999996-17.tmp"; // no process has that id
    const std::string live = "~x.unr.uz." + std::to_string(_getpid()) + "-18.tmp";
    for (const std::string& name : {dead, live})
        temp.file(name, "partial");

    ASSERT_EQ(platform::writeNewFile(dir + "x.unr.uz", "whole", true), platform::WriteResult::Ok);

    // "~" sorts after "x", so the live writer's file comes last here, while the dotted names of
    // the other platforms come first.
    EXPECT_EQ(testsupport::namesIn(temp.path()), (std::vector<std::string>{"x.unr.uz", live}));
}
#endif
