/*
 * Runs the profile (INI) reader and writer on files in a fresh temporary folder per test and
 * compares the values returned, the exact bytes left on disk and the names left in the folder.
 * Tables of cases cover parsing and the editing of existing files; single tests cover new files,
 * links, permissions, ownership and failures. The table of edits also reads each written value
 * back, so reader and writer have to agree on the format. Two tests call the file layer beneath
 * directly: one holds an edit open to show that a second writer waits, the other makes the final
 * rename fail.
 */
#include "platform/atomicfile.h"
#include "platform/profile.h"

#include "support/case_name.h"
#include "support/posix_files.h"
#include "support/tempdir.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::namesIn;

// A file that cannot be opened gives an empty string, just as an empty one does, so the tests
// compare the result with text that is not empty.
std::string slurp(const std::string& path)
{
    // Binary mode, since text mode on Windows turns CRLF into LF and would hide the line ends that
    // the tests compare.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- Reading -----------------------------------------------------------------

struct ReadCase {
    // Also becomes the test's name through NameFromWhat, so two descriptions must still differ
    // once blanks and punctuation are gone: "key after a lone CR" gives KeyAfterALoneCR.
    const char* what;
    // An owning string, because some cases join their text at run time and a pointer into that
    // temporary would dangle.
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be reported as a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValue)
{
    const ReadCase& c = GetParam();
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", c.content);
    // No case stores the text "<default>", so getting it back means that the key was not found,
    // which keeps a missing key apart from one with an empty value.
    EXPECT_EQ(platform::readProfileString(ini, c.section, c.key, "<default>"), c.expected) << c.what;
}

// CR, LF and CRLF each end a line, so "utdir=/x/\rMaxThreads=5\r\n" holds two keys. Of two keys or
// sections with the same name, compared without regard to letter case, the first counts:
// MaxThreads in a second [General] is not found. Values stop at 2047 characters: 3000 times v
// comes back as 2047, and 2047 times w followed by x loses just the x.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    testing::Values(
        ReadCase{"plain", "[general]\nutdir=/games/ut/\n", "general", "utdir", "/games/ut/"},
        ReadCase{"names in capitals", "[general]\nMaxThreads=5\n", "GENERAL", "MAXTHREADS", "5"},
        ReadCase{"file in capitals", "[GENERAL]\nUTDIR=/Games/UT/\n", "general", "utdir", "/Games/UT/"},
        ReadCase{"CRLF and no last line end", "[general]\r\nutdir=/a/\r\nMaxThreads=4", "general", "MaxThreads", "4"},
        ReadCase{"lone CR ends the value", "[general]\nutdir=/x/\rMaxThreads=5\r\n", "general", "utdir", "/x/"},
        ReadCase{"key after a lone CR", "[general]\nutdir=/x/\rMaxThreads=5\r\n", "general", "MaxThreads", "5"},
        ReadCase{"CR only line ends", "[general]\rutdir=/a/\rMaxThreads=6\r", "general", "MaxThreads", "6"},
        ReadCase{"LF CR is two line ends", "[general]\n\rutdir=/a/\n\r", "general", "utdir", "/a/"},
        ReadCase{"blanks around names and value", "  [ general ]  \n\t utdir \t=  /a b/  \t\n", "general", "utdir",
                 "/a b/"},
        ReadCase{"quotes dropped, inner blanks kept", "[general]\nutdir=\"  /a/ \"\n", "general", "utdir", "  /a/ "},
        ReadCase{"unmatched quote kept", "[general]\nutdir=\"/a/\n", "general", "utdir", "\"/a/"},
        ReadCase{"empty value is not the default", "[general]\nutdir=\n", "general", "utdir", ""},
        ReadCase{"equals sign inside the value", "[general]\nutdir=a=b\n", "general", "utdir", "a=b"},
        ReadCase{"comment is no key", "[general]\n;utdir=/old/\n", "general", "utdir", "<default>"},
        ReadCase{"key of another section", "[other]\nutdir=/x/\n[general]\nMaxThreads=2\n", "general", "utdir",
                 "<default>"},
        ReadCase{"key before every section", "utdir=/x/\n[general]\n", "general", "utdir", "<default>"},
        ReadCase{"first of two keys", "[general]\nutdir=/one/\nUTDIR=/two/\n", "general", "utdir", "/one/"},
        ReadCase{"only the first section of a name", "[general]\nutdir=/a/\n[General]\nMaxThreads=7\n", "general",
                 "MaxThreads", "<default>"},
        ReadCase{"byte order mark", "\xEF\xBB\xBF[general]\nutdir=/a/\n", "general", "utdir", "/a/"},
        ReadCase{"no such section", "[other]\nutdir=/a/\n", "general", "utdir", "<default>"},
        ReadCase{"empty file", "", "general", "utdir", "<default>"},
        ReadCase{"value cut to 2047", "[general]\nutdir=" + std::string(3000, 'v') + "\n", "general", "utdir",
                 std::string(2047, 'v')},
        ReadCase{"value of 2047 whole", "[general]\nutdir=" + std::string(2047, 'w') + "x\n", "general", "utdir",
                 std::string(2047, 'w')}),
    testsupport::NameFromWhat());

// The table's tests run in a suite named Cases/ProfileRead, so this plain TEST can use the same
// word without taking the fixture or a parameter.
TEST(ProfileRead, MissingFileOrFolderGivesTheDefault)
{
    testsupport::TempDir temp;
    EXPECT_EQ(platform::readProfileString(temp.path() + "none.ini", "general", "utdir", "d"), "d");
    // A folder carrying the file's name exists but holds no text to read, and has to count as a
    // missing file rather than as an error.
    EXPECT_EQ(platform::readProfileString(temp.dir("folder.ini"), "general", "utdir", "d"), "d");
    EXPECT_EQ(platform::readProfileInt(temp.path() + "none.ini", "general", "MaxThreads", 3), 3);
}

struct IntReadCase {
    // Goes unchanged behind "MaxThreads=", and textName turns it into the test's name: "$A" gives
    // DollarA and " 7" gives Blank7.
    std::string stored;
    int expected;
};

// The quotes make an empty text and blanks at either end visible in a failure message.
void PrintTo(const IntReadCase& c, std::ostream* os)
{
    *os << '"' << c.stored << '"';
}

// A fixture of its own, because TestWithParam ties each fixture to one parameter type.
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

// Both 0x and $ introduce hexadecimal, so "0X1f" is 16 + 15 = 31 and "$A" is 10, while a bare x is
// no prefix. Text left over after the number rejects the whole value instead of cutting it: "5.0"
// and "7 7" give the default 3, not 5 or 7.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadInt,
                         testing::Values(IntReadCase{"0", 0}, IntReadCase{"12", 12}, IntReadCase{"-4", -4},
                                         IntReadCase{"abc", 3}, IntReadCase{"", 3}, IntReadCase{"0x5", 5},
                                         IntReadCase{"$A", 10}, IntReadCase{"0X1f", 31}, IntReadCase{"x5", 3},
                                         IntReadCase{"X5", 3},
                                         // The profile reader trims blanks around a value before it is converted.
                                         IntReadCase{" 7", 7}, IntReadCase{"7 ", 7}, IntReadCase{"7 7", 3},
                                         IntReadCase{"5.0", 3}),
                         [](const auto& test) { return testsupport::textName(test.param.stored); });

// --- Writing -----------------------------------------------------------------

// A file the writer creates gets the system's line ends.
std::string newFile(const std::string& text)
{
    return testsupport::withNativeLineEnds(text);
}

TEST(ProfileWrite, NewFileHoldsExactlyTheSectionAndTheKeysInWriteOrder)
{
    testsupport::TempDir temp;
    const std::string ini = temp.path() + "Mossvane.ini";
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", "/games/ut/"));
    EXPECT_EQ(slurp(ini), newFile("[general]\nutdir=/games/ut/\n"));
    // The file exists by now, so this write has to find the section made by the first one and add
    // its key below utdir, not start a second [general].
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    EXPECT_EQ(slurp(ini), newFile("[general]\nutdir=/games/ut/\nMaxThreads=3\n"));
    // The listing shows that neither write left a temporary or lock file beside the profile.
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
}

TEST(ProfileWrite, EmptyValueIsWrittenAsAnEmptyKey)
{
    testsupport::TempDir temp;
    const std::string ini = temp.path() + "Mossvane.ini";
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", ""));
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "MaxThreads", "3"));
    EXPECT_EQ(slurp(ini), newFile("[general]\nutdir=\nMaxThreads=3\n"));
    // The default "d" would come back if an empty value were taken for a missing key.
    EXPECT_EQ(platform::readProfileString(ini, "general", "utdir", "d"), "");
}

struct WriteCase {
    const char* what;
    // The whole file before the write. Its line ends, if it has some, also decide how the result
    // is compared.
    std::string before;
    std::string key;
    std::string value;
    // The whole file expected afterwards, so a change to a line other than the key's shows up as
    // well.
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProfileWriteExisting : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteExisting, ChangesOnlyTheKey)
{
    const WriteCase& c = GetParam();
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", c.before);
    ASSERT_TRUE(platform::writeProfileString(ini, "general", c.key, c.value)) << c.what;
    // A file without a line end takes the system's.
    const bool ownLineEnds = c.before.find_first_of("\r\n") != std::string::npos;
    // Of the cases below just the empty file has no line end of its own, and there the expected \n
    // stands for the system's line end. The others are compared byte for byte.
    EXPECT_EQ(slurp(ini), ownLineEnds ? std::string(c.after) : newFile(c.after)) << c.what;
    // Reading back catches a key written where the reader does not look, such as in a second
    // section of the same name.
    EXPECT_EQ(platform::readProfileString(ini, "general", c.key, "<default>"), c.value) << c.what;
}

// An updated line is written anew with the file's spelling of the key, so "  UTDIR = /old/"
// becomes "UTDIR=/new/", and it keeps its own line end. An added line takes the end of the file's
// first line: after "[general]\r\nutdir=/a/\n" the new key ends in \r\n although its neighbour
// ends in \n. If the last line has no end, it gets one before something is appended; otherwise
// "y=1" and "[general]" would run together into one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteExisting,
    testing::Values(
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
        WriteCase{"missing key in a section of comments goes below them", "[general]\n;about\n\n[x]\n", "MaxThreads",
                  "5", "[general]\n;about\nMaxThreads=5\n\n[x]\n"},
        WriteCase{"missing section appended, last line ended first", "[x]\ny=1", "MaxThreads", "5",
                  "[x]\ny=1\n[general]\nMaxThreads=5\n"},
        WriteCase{"CRLF file keeps CRLF", "[general]\r\nutdir=/a/\r\n", "MaxThreads", "5",
                  "[general]\r\nutdir=/a/\r\nMaxThreads=5\r\n"},
        WriteCase{"CRLF kept on an updated line", "[general]\r\nMaxThreads=4\r\nutdir=/a/", "MaxThreads", "9",
                  "[general]\r\nMaxThreads=9\r\nutdir=/a/"},
        WriteCase{"last key without a line end", "[general]\nutdir=/a/", "MaxThreads", "2",
                  "[general]\nutdir=/a/\nMaxThreads=2\n"},
        WriteCase{"only the first section of the name is changed", "[general]\nutdir=/a/\n[general]\nMaxThreads=4\n",
                  "MaxThreads", "6", "[general]\nutdir=/a/\nMaxThreads=6\n[general]\nMaxThreads=4\n"},
        WriteCase{"commented key is not updated", "[general]\n;utdir=/old/\n", "utdir", "/new/",
                  "[general]\n;utdir=/old/\nutdir=/new/\n"},
        WriteCase{"empty existing file", "", "utdir", "/a/", "[general]\nutdir=/a/\n"},
        WriteCase{"CR only file keeps CR", "[general]\rutdir=/a/\r", "MaxThreads", "5",
                  "[general]\rutdir=/a/\rMaxThreads=5\r"},
        WriteCase{"key after a lone CR updated, the lines stay apart", "[general]\nutdir=/a/\rMaxThreads=4\n",
                  "MaxThreads", "7", "[general]\nutdir=/a/\rMaxThreads=7\n"},
        WriteCase{"appended after a last line ending in a lone CR", "[general]\nutdir=/a/\r", "MaxThreads", "2",
                  "[general]\nutdir=/a/\rMaxThreads=2\n"},
        WriteCase{"appended line takes the first line's end", "[general]\r\nutdir=/a/\n", "MaxThreads", "3",
                  "[general]\r\nutdir=/a/\nMaxThreads=3\r\n"},
        WriteCase{"new section in a CR file", "[x]\ry=1", "utdir", "/a/", "[x]\ry=1\r[general]\rutdir=/a/\r"}),
    testsupport::NameFromWhat());

TEST(ProfileWrite, KeepsThePermissionBitsOfTheFile)
{
#ifdef _WIN32
    GTEST_SKIP() << testsupport::kNoUnixFileRights;
#endif
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
    // This is 0640, which differs from 0644 and 0600, the usual modes of a newly created file, so
    // a replacement that did not take over the old mode would be noticed.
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
    std::error_code ec;
    // The form with an error code does not throw: Windows may refuse links to ordinary users, and
    // the test then skips instead of failing.
    fs::create_symlink(real, link, ec);
    if (ec)
        GTEST_SKIP() << "no symbolic link can be made here (" << ec.message() << ")";
    ASSERT_TRUE(platform::writeProfileString(link, "general", "utdir", "/b/"));
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // the real one as it was. This check and the next rule out both halves of that.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "[general]\nutdir=/b/\n");
}

TEST(ProfileWrite, RefusesNamesAndValuesThatWouldBreakTheFile)
{
    testsupport::TempDir temp;
    const std::string before = "[general]\nutdir=/a/\n";
    const std::string ini = temp.file("Mossvane.ini", before);
    // The line break would end the value early and make the rest, [evil], a section header of its
    // own.
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "utdir", "/a/\n[evil]"));
    // The reader splits a line at its first equals sign, so "ut=dir=x" would come back as key ut
    // with the value dir=x.
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "ut=dir", "x"));
    EXPECT_FALSE(platform::writeProfileString(ini, "gen]eral", "utdir", "x"));
    EXPECT_FALSE(platform::writeProfileString(ini, "general", "", "x"));
    EXPECT_EQ(slurp(ini), before);
}

TEST(ProfileWrite, SeveralKeysGoInOneReplacementOrNotAtAll)
{
    testsupport::TempDir temp;
    const std::string ini = temp.path() + "Mossvane.ini";
    ASSERT_TRUE(platform::writeProfileStrings(ini, "general", {{"utdir", "/a/"}, {"MaxThreads", "4"}}));
    EXPECT_EQ(slurp(ini), newFile("[general]\nutdir=/a/\nMaxThreads=4\n"));
    // The second key cannot be written, so neither is.
    EXPECT_FALSE(platform::writeProfileStrings(ini, "general", {{"utdir", "/b/"}, {"MaxThreads", "5\r"}}));
    // The pair for utdir was valid by itself, so finding /a/ here shows that the refused second
    // pair held back the first one too.
    EXPECT_EQ(slurp(ini), newFile("[general]\nutdir=/a/\nMaxThreads=4\n"));
}

TEST(ProfileWrite, RemovesTheTemporaryFilesOfAKilledWrite)
{
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
#ifdef _WIN32
    // Leftovers are recognised by the profile's name followed by two numbers joined by a dash. The
    // lookalikes below break that pattern, either with letters in place of the numbers or with the
    // name of another profile.
    temp.file("~Mossvane.ini.4242-1700000000.tmp", "[general]\nutdir=/half");
    temp.file("~Mossvane.ini.17-3.tmp", "");
    // Names that only look alike belong to someone else.
    temp.file("~Mossvane.ini.notes.tmp", "mine");
    temp.file("~Other.ini.1-2.tmp", "theirs");
    // The comparison depends on order, and ~ (0x7E) sorts after M (0x4D), so the profile itself
    // comes first here.
    const std::vector<std::string> kept{"Mossvane.ini", "~Mossvane.ini.notes.tmp", "~Other.ini.1-2.tmp"};
#else
    // The same pattern as on Windows, spelled with a leading dot and with the two numbers right
    // behind .tmp. One leftover is half written and the other empty, and both have to go.
    temp.file(".Mossvane.ini.tmp4242-1700000000", "[general]\nutdir=/half");
    temp.file(".Mossvane.ini.tmp17-3", "");
    // Names that only look alike belong to someone else.
    temp.file(".Mossvane.ini.tmp-notes", "mine");
    temp.file(".Other.ini.tmp1-2", "theirs");
    // A dot (0x2E) sorts before M (0x4D), so the hidden names precede the profile in this list.
    const std::vector<std::string> kept{".Mossvane.ini.tmp-notes", ".Other.ini.tmp1-2", "Mossvane.ini"};
#endif
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    EXPECT_EQ(namesIn(temp.path()), kept);
    // The half-written text of the leftover must not find its way into the profile; the edit
    // starts from the file's own content.
    EXPECT_EQ(slurp(ini), "[general]\nutdir=/b/\n");
}

// While one write holds the file, another waits for it rather than working
// from the content the first is about to replace.
TEST(ProfileWrite, ConcurrentWritesKeepEachOthersKeys)
{
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
    // The callback sets inside to report that it is running with the file held, and then blocks
    // until the test sets release.
    std::promise<void> inside;
    std::promise<void> release;
    // The async policy is needed: a deferred task would not start before get(), and the wait on
    // inside below would never end.
    std::future<bool> first = std::async(std::launch::async, [&] {
        return platform::editFileLocked(ini, [&](std::string& content) {
            inside.set_value();
            release.get_future().wait();
            // Added to content that was read before the second write began. Had that write gone
            // ahead, this content would put back utdir=/a/ and lose the second write's change.
            content += "MaxThreads=7\n";
            return true;
        });
    });
    // Makes sure that the first edit holds the file before the second starts; otherwise the second
    // might get there first and finish without waiting.
    inside.get_future().wait();
    std::future<bool> second = std::async(std::launch::async,
                                          [&] { return platform::writeProfileString(ini, "general", "utdir", "/b/"); });
    // A slow machine cannot make this fail, since a second write that has not even started also
    // times out. It has to stay an EXPECT: an ASSERT would return before release is set, and the
    // destructor of first would then wait forever for its blocked task.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the second write went ahead while the first held the file";
    release.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    // Both changes are present, so the second write read the file after the first had stored
    // MaxThreads=7.
    EXPECT_EQ(slurp(ini), "[general]\nutdir=/b/\nMaxThreads=7\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
}

#ifndef _WIN32
TEST(ProfileWrite, RootKeepsTheOwnerAndGroupOfTheFile)
{
    if (!testsupport::isSuperUser())
        GTEST_SKIP() << "only root may give a file to another user";
    testsupport::TempDir temp;
    const std::string ini = temp.file("Mossvane.ini", "[general]\nutdir=/a/\n");
    // Neither number is root's 0, so a replacement file left with its creator's owner or group
    // would differ from this pair.
    const testsupport::Owner nobody{65534, 65534};
    ASSERT_TRUE(testsupport::setOwner(ini, nobody));
    ASSERT_TRUE(platform::writeProfileString(ini, "general", "utdir", "/b/"));
    EXPECT_EQ(slurp(ini), "[general]\nutdir=/b/\n");
    EXPECT_EQ(testsupport::ownerOf(ini), nobody);
}
#endif

// Failures must leave what was there untouched and no temporary file behind.
TEST(ProfileWriteFailure, MissingFolder)
{
    testsupport::TempDir temp;
    EXPECT_FALSE(platform::writeProfileString(temp.path() + "gone/Mossvane.ini", "general", "utdir", "/a/"));
    // The missing folder must not be created on the way, nor may a temporary file land in its
    // parent.
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST(ProfileWriteFailure, FolderWhereTheFileShouldBe)
{
    testsupport::TempDir temp;
    const std::string ini = temp.dir("Mossvane.ini");
    // With a file inside, a folder that was removed and made again would be noticed, not just one
    // that vanished.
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
    // Called directly because writeProfileString would have to read the target first and could
    // fail on the folder before a temporary file exists.
    EXPECT_FALSE(platform::replaceFileAtomically(target, "[general]\nutdir=/a/\n"));
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Mossvane.ini"});
    // temp.dir returns a path that ends in its separator, so the bare name can be appended.
    EXPECT_EQ(slurp(target + "inside"), "kept");
}

} // namespace
