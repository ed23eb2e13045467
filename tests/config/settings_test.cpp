/*
 * Pins down the text format of Mossvane.ini from both sides: which values readSettings() returns
 * for a given content, and which exact text writeSettings() leaves in the file. Reading is
 * forgiving, since a missing file, section or key and an unusable number give defaults, while a
 * failed write throws AppError. Writing updates an existing file in place, so its result depends
 * on what the file held before. Each case works in a temporary folder of its own, so no file
 * carries over from another.
 */
#include "config/settings.h"
#include "platform/error.h"
#include "support/privilege.h"
#include "support/tempdir.h"
#include "support/param_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testsupport::readFile;

struct ReadCase {
    const char* name;
    const char* content; // nullptr: no file at all
    const char* utdir;
    // The value after defaulting and limiting, not always the number in the file.
    int maxThreads;
};

// The parameterized tests run as suite "Cases/SettingsRead", which is why the plain TESTs below
// can also use the name SettingsRead without sharing this class.
class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, GivesStoredValuesOrDefaults)
{
    const ReadCase& c = GetParam();
    testsupport::TempDir temp;
    std::string path = temp.path() + "Mossvane.ini";
    if (c.content)
        temp.file("Mossvane.ini", c.content);
    const config::Settings s = config::readSettings(path);
    EXPECT_EQ(s.utdir, c.utdir);
    EXPECT_EQ(s.maxThreads, c.maxThreads);
}

// A number outside 1 to 9 moves to the nearer limit, so 0 and -4 give 1 and 12 gives 9, whereas a
// missing, empty or non-numeric value gives the default 3. Hexadecimal is read after "0x", "0X" or
// "$". Section and key names match in either case, and keys under another section do not count.
const ReadCase kReadCases[] = {
    {"NoFile", nullptr, "", 3},
    {"NoSection", "[other]\nutdir=/x/\nMaxThreads=5\n", "", 3},
    {"NoKeys", "[general]\n", "", 3},
    {"Plain", "[general]\nutdir=/games/ut/\nMaxThreads=5\n", "/games/ut/", 5},
    {"Zero", "[general]\nMaxThreads=0\n", "", 1},
    {"Twelve", "[general]\nMaxThreads=12\n", "", 9},
    {"Negative", "[general]\nMaxThreads=-4\n", "", 1},
    {"Text", "[general]\nMaxThreads=abc\n", "", 3},
    {"Empty", "[general]\nMaxThreads=\n", "", 3},
    {"Hex0x", "[general]\nMaxThreads=0x5\n", "", 5},
    {"Hex0X", "[general]\nMaxThreads=0X7\n", "", 7},
    {"HexDollar", "[general]\nMaxThreads=$2\n", "", 2},
    {"Capitals", "[GENERAL]\nUTDIR=C:\\Games\\UT\\\nMAXTHREADS=4\n", "C:\\Games\\UT\\", 4},
    {"UtDirTakenAsStored", "[general]\nutdir=no/such thing\n", "no/such thing", 3},
    // A lone CR ends a line as LF and CR LF do.
    {"LoneCarriageReturn", "[general]\nutdir=/x/\rMaxThreads=5\r\n", "/x/", 5},
    {"CarriageReturnsOnly", "[general]\rutdir=/y/\rMaxThreads=7\r", "/y/", 7},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead, ::testing::ValuesIn(kReadCases), testsupport::ByName());

TEST(SettingsRead, LongValueArrivesCut)
{
    testsupport::TempDir temp;
    const std::string longDir(3000, 'd');
    const std::string path = temp.file("Mossvane.ini", "[general]\nutdir=" + longDir + "\n");
    // The first 2047 of the 3000 characters arrive and the other 953 are dropped without an error.
    EXPECT_EQ(config::readSettings(path).utdir, longDir.substr(0, 2047));
}

TEST(SettingsRead, OwnCompressorIsOnForANonZeroInteger)
{
    // "0x2" shows that the value is read as a number and not compared with "1"; "yes" is no
    // integer and so counts as off.
    const struct {
        const char* content;
        bool on;
    } cases[] = {
        {"[general]\nutdir=/x/\n", false},        {"[general]\nOwnCompressor=1\n", true},
        {"[GENERAL]\nOWNCOMPRESSOR=1\n", true},   {"[general]\nOwnCompressor=0\n", false},
        {"[general]\nOwnCompressor=0x2\n", true}, {"[general]\nOwnCompressor=yes\n", false},
        {"[general]\nOwnCompressor=\n", false},   {"[other]\nOwnCompressor=1\n", false},
    };
    for (const auto& c : cases) {
        testsupport::TempDir temp;
        EXPECT_EQ(config::readSettings(temp.file("Mossvane.ini", c.content)).ownCompressor, c.on) << c.content;
    }
}

// The key appears once it was on, and then follows it.
TEST(SettingsWrite, OwnCompressorIsWrittenOnceItWasOn)
{
    testsupport::TempDir temp;
    const std::string path = temp.path() + "Mossvane.ini";
    // The three writes build on each other and must keep this order. Here the key is absent and
    // the value false, so no line is added; the last write also passes false but finds the key and
    // sets it to 0.
    config::writeSettings(path, {"/ut/", 3, false});
    EXPECT_EQ(readFile(path), testsupport::withNativeLineEnds("[general]\nutdir=/ut/\nMaxThreads=3\n"));
    config::writeSettings(path, {"/ut/", 3, true});
    EXPECT_EQ(readFile(path),
              testsupport::withNativeLineEnds("[general]\nutdir=/ut/\nMaxThreads=3\nOwnCompressor=1\n"));
    config::writeSettings(path, {"/ut/", 4, false});
    EXPECT_EQ(readFile(path),
              testsupport::withNativeLineEnds("[general]\nutdir=/ut/\nMaxThreads=4\nOwnCompressor=0\n"));
    EXPECT_FALSE(config::readSettings(path).ownCompressor);
}

TEST(SettingsWrite, NewFileHoldsExactlyTheSectionAndTwoKeys)
{
    testsupport::TempDir temp;
    const std::string path = temp.path() + "Mossvane.ini";
    config::writeSettings(path, {"/games/ut/", 3});
    EXPECT_EQ(readFile(path), testsupport::withNativeLineEnds("[general]\nutdir=/games/ut/\nMaxThreads=3\n"));

    // An empty folder keeps its key, as "utdir=", and replaces the earlier value instead of
    // leaving "/games/ut/" in place.
    config::writeSettings(path, {"", 5});
    EXPECT_EQ(readFile(path), testsupport::withNativeLineEnds("[general]\nutdir=\nMaxThreads=5\n"));
}

TEST(SettingsWrite, ExistingFileKeepsEverythingElse)
{
    testsupport::TempDir temp;
    const std::string path = temp.file("Mossvane.ini",
                                       "; my notes\n[Other]\nkey=1\n\n[GENERAL]\nextra=keep me\nUTDIR=/old/\n"
                                       "MAXTHREADS=2\n\n[tail]\nz=9\n");
    config::writeSettings(path, {"/new/", 7});
    // The old lines are changed where they stand and keep the file's spelling: "UTDIR=/old/"
    // becomes "UTDIR=/new/", with no second "utdir" added. The expected text has plain LF on every
    // platform, unlike that of a new file, because an existing file keeps its line ends.
    EXPECT_EQ(readFile(path),
              "; my notes\n[Other]\nkey=1\n\n[GENERAL]\nextra=keep me\nUTDIR=/new/\n"
              "MAXTHREADS=7\n\n[tail]\nz=9\n");
    const config::Settings back = config::readSettings(path);
    EXPECT_EQ(back.utdir, "/new/");
    EXPECT_EQ(back.maxThreads, 7);
}

// A folder nobody may write into. Root writes through file rights, so it gets
// a folder of a read-only file system instead.
std::string unwritableFolder(const testsupport::TempDir& temp)
{
    if (testsupport::ignoresFileRights())
        return "/proc/self/";
    const std::string dir = temp.dir("readonly");
    // Replaces all rights of the folder. The execute right stays so that paths inside can still be
    // looked up, which leaves the missing write right as the reason for the failure.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return dir;
}

TEST(SettingsWrite, UnwritableFolderFailsWithThePath)
{
    testsupport::TempDir temp;
    const std::string path = unwritableFolder(temp) + "Mossvane.ini";
    try {
        config::writeSettings(path, {"/x/", 3});
        // Reached only if nothing was thrown; an exception of another type passes the handler
        // below and GoogleTest reports it as a failure.
        FAIL() << "writing into " << path << " succeeded";
    } catch (const platform::AppError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ".");
    }
}

} // namespace
