// The writer's answers to folders and files that the user may not write or
// read. ctest runs them as a user whom those rights bind (see
// support/rights_runner.cpp); run directly by root, they skip.
#include "platform/profile.h"

#include "support/privilege.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::namesIn;
using testsupport::readFile;

// As the Windows profile functions do: a writable file in a folder that may
// not be written is changed in place.
TEST(ProfileWrite, WritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    testsupport::TempDir temp;
    const std::string dir = temp.dir("prog");
    const std::string ini = temp.file("prog/Mossvane.ini", "; mine\n[general]\nutdir=/a/\nMaxThreads=2\n");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const bool written = platform::writeProfileStrings(ini, "general", {{"utdir", "/b/"}, {"MaxThreads", "9"}});
    fs::permissions(dir, fs::perms::owner_all);
    ASSERT_TRUE(written);
    EXPECT_EQ(readFile(ini), "; mine\n[general]\nutdir=/b/\nMaxThreads=9\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"Mossvane.ini"});
}

TEST(ProfileWriteFailure, NewFileInAReadOnlyFolder)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    testsupport::TempDir temp;
    const std::string dir = temp.dir("prog");
    const std::string before = "; mine\n[general]\nutdir=/a/\n";
    const std::string ini = temp.file("prog/Mossvane.ini", before);
    fs::permissions(ini, fs::perms::owner_read);
    const std::string fresh = dir + "New.ini";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_FALSE(platform::writeProfileString(fresh, "general", "utdir", "/b/"));
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    // A second close tries again and fails the same way.
    EXPECT_FALSE(platform::writeProfileString(fresh, "general", "MaxThreads", "3"));
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(readFile(ini), before);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"Mossvane.ini"});
}

TEST(ProfileWriteFailure, ReadOnlyFileInAWritableFolder)
{
#ifndef _WIN32
    // The Windows build refuses the read-only flag itself, whoever runs it.
    if (testsupport::ignoresFileRights())
        GTEST_SKIP() << "this user writes read-only files (root), so the case cannot arise";
#endif
    testsupport::TempDir temp;
    const std::string before = "[general]\nutdir=/a/\n";
    const std::string ini = temp.file("Mossvane.ini", before);
    fs::permissions(ini, fs::perms::owner_read);
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    EXPECT_EQ(readFile(ini), before);
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
}

TEST(ProfileWriteFailure, UnreadableFileIsNotOverwritten)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
    fs::permissions(ini, fs::perms::owner_write);
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(ini), "[general]\nutdir=/a/\n");
}

} // namespace
