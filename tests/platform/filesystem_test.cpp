#include "platform/filesystem.h"
#include "platform/selfpath.h"

#include "support/privilege.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::map<std::string, bool> asMap(const std::vector<platform::DirEntry>& entries)
{
    std::map<std::string, bool> m;
    for (const auto& e : entries)
        EXPECT_TRUE(m.emplace(e.name, e.isDirectory).second) << "reported twice: " << e.name;
    return m;
}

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
}

TEST(EnumerateDirectory, ReportsEveryEntryWithItsFolderFlag)
{
    testsupport::TempDir temp;
    temp.file("Map.unr", "x");
    temp.file(".hidden", "x");
    temp.file("[readme]");
    temp.dir("Maps [old]");
    temp.dir(".config");
    fs::create_directory_symlink(temp.path() + "Maps [old]", temp.path() + "folderlink");
    fs::create_symlink(temp.path() + "Map.unr", temp.path() + "filelink");
    fs::create_symlink(temp.path() + "nowhere", temp.path() + "broken");

    const auto entries = platform::enumerateDirectory(temp.path());
    ASSERT_TRUE(entries.has_value());
    const std::map<std::string, bool> expected{
        {".", true}, {"..", true}, {"Map.unr", false}, {".hidden", false}, {"[readme]", false},
        {"Maps [old]", true}, {".config", true}, {"folderlink", true}, {"filelink", false},
        {"broken", false}};
    EXPECT_EQ(asMap(*entries), expected);
}

TEST(EnumerateDirectory, EmptyFolderHoldsOnlyDotAndDotDot)
{
    testsupport::TempDir temp;
    const auto entries = platform::enumerateDirectory(temp.dir("empty"));
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(asMap(*entries), (std::map<std::string, bool>{{".", true}, {"..", true}}));
}

TEST(EnumerateDirectory, RootHasNoDotEntries)
{
    const auto entries = platform::enumerateDirectory("/");
    ASSERT_TRUE(entries.has_value());
    EXPECT_FALSE(entries->empty());
    for (const auto& e : *entries)
        EXPECT_TRUE(e.name != "." && e.name != "..") << e.name;
}

TEST(EnumerateDirectory, MissingFolderOrFileGivesNothing)
{
    testsupport::TempDir temp;
    EXPECT_FALSE(platform::enumerateDirectory(temp.path() + "gone/").has_value());
    EXPECT_FALSE(platform::enumerateDirectory(temp.file("plain.txt") + "/").has_value());
}

TEST(EnumerateDirectory, UnreadableFolderGivesNothing)
{
    if (testsupport::ignoresFileRights())
        GTEST_SKIP() << "this user reads folders without read rights (root), so the case cannot arise";
    testsupport::TempDir temp;
    const std::string locked = temp.dir("locked");
    temp.file("locked/inside");
    fs::permissions(locked, fs::perms::none);
    EXPECT_FALSE(platform::enumerateDirectory(locked).has_value());
}

TEST(FileSizeShared, SizesAndFailures)
{
    testsupport::TempDir temp;
    const std::string empty = temp.file("empty.unr");
    const std::string five = temp.file("five.u", "hello");
    const std::string big = temp.file("big.utx");
    // Sparse, so it costs no disk space; more than 32 bits can hold.
    const std::uintmax_t bigSize = 5ull * 1024 * 1024 * 1024 + 3;
    fs::resize_file(big, bigSize);
    fs::create_symlink(five, temp.path() + "link");

    EXPECT_EQ(platform::fileSizeShared(empty), 0);
    EXPECT_EQ(platform::fileSizeShared(five), 5);
    EXPECT_EQ(platform::fileSizeShared(big), static_cast<std::int64_t>(bigSize));
    EXPECT_EQ(platform::fileSizeShared(temp.path() + "link"), 5);
    EXPECT_EQ(platform::fileSizeShared(temp.dir("folder")), std::nullopt);
    EXPECT_EQ(platform::fileSizeShared(temp.path() + "folder"), std::nullopt);
    EXPECT_EQ(platform::fileSizeShared(temp.path() + "missing.unr"), std::nullopt);
}

TEST(FileSizeShared, UnreadableFileGivesNothing)
{
    if (testsupport::ignoresFileRights())
        GTEST_SKIP() << "this user reads files without read rights (root), so the case cannot arise";
    testsupport::TempDir temp;
    const std::string file = temp.file("secret.unr", "abc");
    fs::permissions(file, fs::perms::owner_write);
    EXPECT_EQ(platform::fileSizeShared(file), std::nullopt);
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
    EXPECT_FALSE(platform::deleteFile(file));
    EXPECT_FALSE(platform::deleteFile(dir));
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(FindChildIgnoringCase, FindsTheToolInAnyCase)
{
    testsupport::TempDir temp;
    temp.file("System/UCC.EXE", "tool");

    const auto system = platform::findChildIgnoringCase(temp.path(), "system");
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(*system, temp.path() + "System");
    const auto ucc = platform::findChildIgnoringCase(*system, "ucc.exe");
    ASSERT_TRUE(ucc.has_value());
    EXPECT_EQ(*ucc, temp.path() + "System/UCC.EXE");

    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "Maps"), std::nullopt);
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path() + "gone/", "system"), std::nullopt);
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "syste"), std::nullopt);
}

TEST(FindChildIgnoringCase, ExactNameWins)
{
    testsupport::TempDir temp;
    temp.file("UCC.exe");
    temp.file("ucc.exe");
    temp.file("Ucc.Exe");
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "ucc.exe"), temp.path() + "ucc.exe");
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "Ucc.Exe"), temp.path() + "Ucc.Exe");
    const auto any = platform::findChildIgnoringCase(temp.path(), "UCC.EXE");
    ASSERT_TRUE(any.has_value());
    EXPECT_TRUE(fs::exists(*any));
}

TEST(FindChildIgnoringCase, FoldsLatin1Letters)
{
    testsupport::TempDir temp;
    // Names on Linux are UTF-8: "Été" found as "éTÉ".
    temp.dir("\xC3\x89t\xC3\xA9");
    EXPECT_EQ(platform::findChildIgnoringCase(temp.path(), "\xC3\xA9T\xC3\x89"),
              temp.path() + "\xC3\x89t\xC3\xA9");
}

TEST(CurrentDirectory, FollowsSetAndEndsInTheSeparator)
{
    const std::string before = platform::currentDirectory();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), '/');

    testsupport::TempDir temp;
    const std::string target = temp.dir("work dir");
    ASSERT_TRUE(platform::setCurrentDirectory(target));
    EXPECT_EQ(platform::currentDirectory(), platform::withSeparator(fs::canonical(target).string()));
    EXPECT_FALSE(platform::setCurrentDirectory(temp.path() + "gone/"));
    EXPECT_EQ(platform::currentDirectory(), platform::withSeparator(fs::canonical(target).string()));
    ASSERT_TRUE(platform::setCurrentDirectory(before));
}

TEST(ProgramPath, NamesThisTestProgram)
{
    const std::string path = platform::programPath();
    const std::string dir = platform::programDirectory();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::isFile(path));
    EXPECT_EQ(fs::path(path).filename().string().rfind("test_platform", 0), 0u) << path;
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(path.substr(0, dir.size()), dir);
    EXPECT_EQ(path.find('/', dir.size()), std::string::npos);
    EXPECT_TRUE(platform::isDirectory(dir));
}

} // namespace
