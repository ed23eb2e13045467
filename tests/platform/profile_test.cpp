#include "platform/atomicfile.h"
#include "platform/profile.h"

#include "platform/privilege.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- Reading -----------------------------------------------------------------

struct ReadCase {
    const char* what;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValue)
{
    const ReadCase& c = GetParam();
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", c.content);
    EXPECT_EQ(platform::readProfileString(ini, c.section, c.key, "<default>"), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, testing::Values(
    ReadCase{"plain", "[general]\nutdir=/games/ut/\n", "general", "utdir", "/games/ut/"},
    ReadCase{"names in capitals", "[general]\nMaxThreads=5\n", "GENERAL", "MAXTHREADS", "5"},
    ReadCase{"file in capitals", "[GENERAL]\nUTDIR=/Games/UT/\n", "general", "utdir", "/Games/UT/"},
    ReadCase{"CRLF and no last line end", "[general]\r\nutdir=/a/\r\nMaxThreads=4", "general",
             "MaxThreads", "4"},
    ReadCase{"blanks around names and value", "  [ general ]  \n\t utdir \t=  /a b/  \t\n", "general",
             "utdir", "/a b/"},
    ReadCase{"quotes dropped, inner blanks kept", "[general]\nutdir=\"  /a/ \"\n", "general", "utdir",
             "  /a/ "},
    ReadCase{"unmatched quote kept", "[general]\nutdir=\"/a/\n", "general", "utdir", "\"/a/"},
    ReadCase{"empty value is not the default", "[general]\nutdir=\n", "general", "utdir", ""},
    ReadCase{"equals sign inside the value", "[general]\nutdir=a=b\n", "general", "utdir", "a=b"},
    ReadCase{"comment is no key", "[general]\n;utdir=/old/\n", "general", "utdir", "<default>"},
    ReadCase{"key of another section", "[other]\nutdir=/x/\n[general]\nMaxThreads=2\n", "general",
             "utdir", "<default>"},
    ReadCase{"key before every section", "utdir=/x/\n[general]\n", "general", "utdir", "<default>"},
    ReadCase{"first of two keys", "[general]\nutdir=/one/\nUTDIR=/two/\n", "general", "utdir", "/one/"},
    ReadCase{"only the first section of a name", "[general]\nutdir=/a/\n[General]\nMaxThreads=7\n",
             "general", "MaxThreads", "<default>"},
    ReadCase{"byte order mark", "\xEF\xBB\xBF[general]\nutdir=/a/\n", "general", "utdir", "/a/"},
    ReadCase{"no such section", "[other]\nutdir=/a/\n", "general", "utdir", "<default>"},
    ReadCase{"empty file", "", "general", "utdir", "<default>"},
    ReadCase{"value cut to 2047", "[general]\nutdir=" + std::string(3000, 'v') + "\n", "general", "utdir",
             std::string(2047, 'v')},
    ReadCase{"value of 2047 whole", "[general]\nutdir=" + std::string(2047, 'w') + "x\n", "general",
             "utdir", std::string(2047, 'w')}));

TEST(ProfileRead, MissingFileOrFolderGivesTheDefault)
{
    testsupport::TempDir temp;
    EXPECT_EQ(platform::readProfileString(temp.path() + "none.ini", "general", "utdir", "d"), "d");
    EXPECT_EQ(platform::readProfileString(temp.dir("folder.ini"), "general", "utdir", "d"), "d");
    EXPECT_EQ(platform::readProfileInt(temp.path() + "none.ini", "general", "MaxThreads", 3), 3);
}

struct IntReadCase {
    std::string stored;
    int expected;
};

class ProfileReadInt : public testing::TestWithParam<IntReadCase> {};

// The reader hands the integer on as stored; holding it to 1..9 is the
// caller's business, so 0, 12 and -4 arrive unchanged here.
TEST_P(ProfileReadInt, ReadsIntegerTextOrGivesTheDefault)
{
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nMaxThreads=" + GetParam().stored + "\n");
    EXPECT_EQ(platform::readProfileInt(ini, "general", "maxthreads", 3), GetParam().expected)
        << '"' << GetParam().stored << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadInt, testing::Values(
    IntReadCase{"0", 0}, IntReadCase{"12", 12}, IntReadCase{"-4", -4}, IntReadCase{"abc", 3},
    IntReadCase{"", 3}, IntReadCase{"0x5", 5}, IntReadCase{"$A", 10}, IntReadCase{"0X1f", 31},
    IntReadCase{"x5", 3}, IntReadCase{"X5", 3},
    // The profile reader trims blanks around a value before it is converted.
    IntReadCase{" 7", 7}, IntReadCase{"7 ", 7}, IntReadCase{"7 7", 3}, IntReadCase{"5.0", 3}));

// --- Writing -----------------------------------------------------------------

TEST(ProfileWrite, NewFileHoldsExactlyTheSectionAndTheKeysInWriteOrder)
{
    testsupport::TempDir temp;
    const std::string ini = temp.path() + "Mossvane.ini";
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", "/games/ut/"));
    EXPECT_EQ(slurp(ini), "[general]\nutdir=/games/ut/\n");
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    EXPECT_EQ(slurp(ini), "[general]\nutdir=/games/ut/\nMaxThreads=3\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
}

TEST(ProfileWrite, EmptyValueIsWrittenAsAnEmptyKey)
{
    testsupport::TempDir temp;
    const std::string ini = temp.path() + "Mossvane.ini";
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", ""));
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    EXPECT_EQ(slurp(ini), "[general]\nutdir=\nMaxThreads=3\n");
    EXPECT_EQ(platform::readProfileString(ini, "general", "utdir", "d"), "");
}

struct WriteCase {
    const char* what;
    std::string before;
    std::string key;
    std::string value;
    std::string after;
};

class ProfileWriteExisting : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteExisting, ChangesOnlyTheKey)
{
    const WriteCase& c = GetParam();
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", c.before);
    ASSERT_TRUE(platform::writeProfileString(ini, "general", c.key, c.value)) << c.what;
    EXPECT_EQ(slurp(ini), c.after) << c.what;
    EXPECT_EQ(platform::readProfileString(ini, "general", c.key, "<default>"), c.value) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteExisting, testing::Values(
    WriteCase{"updated in place, the file's spelling and everything else kept",
              "; Mossvane settings\n[other]\nutdir=keep\n\n[General]\n  UTDIR = /old/\n;note\n"
              "MaxThreads=4\n\n[last]\nx=1\n",
              "utdir", "/new/",
              "; Mossvane settings\n[other]\nutdir=keep\n\n[General]\nUTDIR=/new/\n;note\n"
              "MaxThreads=4\n\n[last]\nx=1\n"},
    WriteCase{"missing key goes after the section's last key, before blank lines",
              "[general]\nutdir=/a/\n;tail\n\n[x]\ny=1\n", "MaxThreads", "5",
              "[general]\nutdir=/a/\nMaxThreads=5\n;tail\n\n[x]\ny=1\n"},
    WriteCase{"missing key in a section without keys", "[general]\n\n[x]\n", "MaxThreads", "5",
              "[general]\nMaxThreads=5\n\n[x]\n"},
    WriteCase{"missing key in a section of comments goes below them", "[general]\n;about\n\n[x]\n",
              "MaxThreads", "5", "[general]\n;about\nMaxThreads=5\n\n[x]\n"},
    WriteCase{"missing section appended, last line ended first", "[x]\ny=1", "MaxThreads", "5",
              "[x]\ny=1\n[general]\nMaxThreads=5\n"},
    WriteCase{"CRLF file keeps CRLF", "[general]\r\nutdir=/a/\r\n", "MaxThreads", "5",
              "[general]\r\nutdir=/a/\r\nMaxThreads=5\r\n"},
    WriteCase{"CRLF kept on an updated line", "[general]\r\nMaxThreads=4\r\nutdir=/a/", "MaxThreads", "9",
              "[general]\r\nMaxThreads=9\r\nutdir=/a/"},
    WriteCase{"last key without a line end", "[general]\nutdir=/a/", "MaxThreads", "2",
              "[general]\nutdir=/a/\nMaxThreads=2\n"},
    WriteCase{"only the first section of the name is changed",
              "[general]\nutdir=/a/\n[general]\nMaxThreads=4\n", "MaxThreads", "6",
              "[general]\nutdir=/a/\nMaxThreads=6\n[general]\nMaxThreads=4\n"},
    WriteCase{"commented key is not updated", "[general]\n;utdir=/old/\n", "utdir", "/new/",
              "[general]\n;utdir=/old/\nutdir=/new/\n"},
    WriteCase{"empty existing file", "", "utdir", "/a/", "[general]\nutdir=/a/\n"}));

TEST(ProfileWrite, KeepsThePermissionBitsOfTheFile)
{
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(ini, mode);
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::mask, mode);
}

TEST(ProfileWrite, WritesThroughASymbolicLink)
{
    testsupport::TempDir temp;
    const std::string real = temp.file("real/Mossvane.ini", "[general]\nutdir=/a/\n");
    const std::string link = temp.path() + "Mossvane.ini";
    fs::create_symlink(real, link);
    ASSERT_TRUE(platform::writeProfileString(link, "general", "utdir", "/b/"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "[general]\nutdir=/b/\n");
}

TEST(ProfileWrite, RefusesNamesAndValuesThatWouldBreakTheFile)
{
    testsupport::TempDir temp;
    const std::string before = "[general]\nutdir=/a/\n";
    const std::string ini = temp.file("Mossvane.ini", before);
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/a/\n[evil]"));
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "ut=dir", "x"));
    EXPECT_FALSE(platform::writeProfileString(ini, "gen]eral", "utdir", "x"));
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "", "x"));
    EXPECT_EQ(slurp(ini), before);
}

// Failures must leave what was there untouched and no temporary file behind.
TEST(ProfileWriteFailure, MissingFolder)
{
    testsupport::TempDir temp;
    EXPECT_FALSE(platform::writeProfileString(temp.path() + "gone/Mossvane.ini", "general", "utdir", "/a/"));
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST(ProfileWriteFailure, FolderWhereTheFileShouldBe)
{
    testsupport::TempDir temp;
    const std::string ini = temp.dir("Mossvane.ini");
    temp.file("Mossvane.ini/inside", "kept");
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/a/"));
    EXPECT_TRUE(fs::is_directory(ini));
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
    EXPECT_EQ(namesIn(ini), std::vector<std::string>{"inside"});
}

// Reached past the reader: the temporary file is written in full and then the
// rename fails, which no privilege gets around.
TEST(ProfileWriteFailure, RenameOntoAFolderRemovesTheTemporaryFile)
{
    testsupport::TempDir temp;
    const std::string target = temp.dir("Mossvane.ini");
    temp.file("Mossvane.ini/inside", "kept");
    EXPECT_FALSE(platform::replaceFileAtomically(target, "[general]\nutdir=/a/\n"));
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
    EXPECT_EQ(slurp(target + "inside"), "kept");
}

TEST(ProfileWriteFailure, ReadOnlyFolder)
{
    if (testsupport::ignoresFileRights())
        GTEST_SKIP() << "this user writes into read-only folders (root), so the case cannot arise";
    testsupport::TempDir temp;
    const std::string dir = temp.dir("prog");
    const std::string before = "; mine\n[general]\nutdir=/a/\n";
    const std::string ini = temp.file("prog/Mossvane.ini", before);
    const std::string fresh = dir + "New.ini";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    EXPECT_FALSE(platform::writeProfileString(fresh, "general", "utdir", "/b/"));
    EXPECT_EQ(slurp(ini), before);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"Mossvane.ini"});
    // A second close tries again and fails the same way.
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    EXPECT_EQ(slurp(ini), before);
}

TEST(ProfileWriteFailure, ReadOnlyFileInAWritableFolder)
{
    if (testsupport::ignoresFileRights())
        GTEST_SKIP() << "this user writes read-only files (root), so the case cannot arise";
    testsupport::TempDir temp;
    const std::string before = "[general]\nutdir=/a/\n";
    const std::string ini = temp.file("Mossvane.ini", before);
    fs::permissions(ini, fs::perms::owner_read);
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    EXPECT_EQ(slurp(ini), before);
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
}

TEST(ProfileWriteFailure, UnreadableFileIsNotOverwritten)
{
    if (testsupport::ignoresFileRights())
        GTEST_SKIP() << "this user reads files without read rights (root), so the case cannot arise";
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
    fs::permissions(ini, fs::perms::owner_write);
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slurp(ini), "[general]\nutdir=/a/\n");
}

} // namespace
