#include "gamedir/game_directory.h"

#include "platform/error.h"
#include "support/posix_files.h"
#include "support/tempdir.h"
#include "support/wine_prefix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// Points WINEPREFIX elsewhere for the lifetime of the object.
class WinePrefixOverride {
public:
    explicit WinePrefixOverride(const std::string& prefix)
    {
        if (const char* old = std::getenv("WINEPREFIX"))
            m_old = old;
        ::setenv("WINEPREFIX", prefix.c_str(), 1);
    }
    ~WinePrefixOverride()
    {
        if (m_old)
            ::setenv("WINEPREFIX", m_old->c_str(), 1);
        else
            ::unsetenv("WINEPREFIX");
    }
    WinePrefixOverride(const WinePrefixOverride&) = delete;
    WinePrefixOverride& operator=(const WinePrefixOverride&) = delete;

private:
    std::optional<std::string> m_old;
};

class ReadUTDirFromRegistry : public ::testing::Test {
protected:
    // What the last lookup gave.
    std::string UTDir;
};

TEST_F(ReadUTDirFromRegistry, TakesTheFolderAboveSystemAsALinuxPath)
{
    TempDir games;
    struct Case {
        std::string valueLine;
        std::string expected;
    };
    testsupport::WinePrefix prefix;
    prefix.mapDrive("d:", games.path());
    const std::string c = prefix.path() + "drive_c/";
    const std::vector<Case> cases = {
        {"\"UninstallString\"=\"C:\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n", c + "UnrealTournament/"},
        {"\"UninstallString\"=\"c:\\\\unrealtournament\\\\system\\\\setup.exe\"\n", c + "UnrealTournament/"},
        {"\"UninstallString\"=\"D:\\\\Games\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n",
         games.path() + "Games/UnrealTournament/"},
        {"\"UninstallString\"=str(2):\"Z:\\\\opt\\\\ut\\\\System\\\\Setup.exe\"\n", "/opt/ut/"},
        {"\"UninstallString\"=\"C:\\\\x\\\\setup.exe\"\n", c + "x/"},
        {"\"UninstallString\"=\"Setup.exe\"\n", ""},
        {"\"UninstallString\"=\"\"\n", ""},
        {"\"Publisher\"=\"Epic\"\n", ""},
        // A drive the prefix does not map names no folder here.
        {"\"UninstallString\"=\"Q:\\\\UT\\\\System\\\\Setup.exe\"\n", ""},
        // The settings file could not keep a line break, so it is not taken.
        {"\"UninstallString\"=\"C:\\\\Unreal\\nTournament\\\\System\\\\Setup.exe\"\n", ""},
        {"\"UninstallString\"=\"C:\\\\UT\\r\\\\System\\\\Setup.exe\"\n", ""},
    };
    WinePrefixOverride env(prefix.path());
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.valueLine);
        prefix.writeEntry(cs.valueLine);
        UTDir.clear();
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        EXPECT_EQ(UTDir, cs.expected);
    }
}

TEST_F(ReadUTDirFromRegistry, ValueOfAnotherTypeFails)
{
    testsupport::WinePrefix prefix;
    WinePrefixOverride env(prefix.path());
    for (const std::string line : {"\"UninstallString\"=dword:00000001\n", "\"UninstallString\"=hex:43,3a,5c,00\n",
                                   "\"UninstallString\"=str(7):\"C:\\\\UT\\\\System\\\\Setup.exe\\000\"\n"}) {
        SCOPED_TRACE(line);
        prefix.writeEntry(line);
        try {
            UTDir = gamedir::ReadUTDirFromRegistry();
            ADD_FAILURE() << "no error";
        } catch (const platform::AppError& error) {
            EXPECT_STREQ(error.what(), "Invalid data type for 'UninstallString'");
        }
        EXPECT_EQ(UTDir, "");
    }
}

// No real registry is that large; a file past the bound is not read at all,
// though the entry stands at its start.
TEST_F(ReadUTDirFromRegistry, RegistryFileBeyondTheBoundIsNotRead)
{
    testsupport::WinePrefix prefix;
    prefix.writeEntry("\"UninstallString\"=\"C:\\\\UT\\\\System\\\\Setup.exe\"\n");
    WinePrefixOverride env(prefix.path());
    UTDir = gamedir::ReadUTDirFromRegistry();
    ASSERT_EQ(UTDir, prefix.path() + "drive_c/UT/");

    // The rest is a hole in the file, so the test costs no disk.
    fs::resize_file(prefix.path() + "system.reg", (std::uintmax_t{256} << 20) + 1);
    UTDir.clear();
    EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
    EXPECT_EQ(UTDir, "");
}

TEST_F(ReadUTDirFromRegistry, NoPrefixOrNoEntryLeavesUTDirEmpty)
{
    TempDir empty;
    {
        WinePrefixOverride env(empty.path() + "no-such-prefix");
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        EXPECT_EQ(UTDir, "");
    }
    {
        // A prefix without system.reg, and one whose system.reg is a folder.
        WinePrefixOverride env(empty.path());
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        empty.dir("system.reg");
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        EXPECT_EQ(UTDir, "");
    }
    {
        // Neither a pipe nor a link to an endless device is read: the first
        // would block the start, the second would fill the memory.
        TempDir odd;
        ASSERT_TRUE(testsupport::makeFifo(odd.path() + "system.reg"));
        WinePrefixOverride env(odd.path());
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        fs::remove(odd.path() + "system.reg");
        fs::create_symlink("/dev/zero", odd.path() + "system.reg");
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        EXPECT_EQ(UTDir, "");
    }
    {
        // A registry without the game's key.
        TempDir other;
        other.file("system.reg",
                   "WINE REGISTRY Version 2\n\n[Software\\\\Other] 1\n\"UninstallString\"=\"C:\\\\UT\\\\\"\n");
        WinePrefixOverride env(other.path());
        EXPECT_NO_THROW(UTDir = gamedir::ReadUTDirFromRegistry());
        EXPECT_EQ(UTDir, "");
    }
}

TEST_F(ReadUTDirFromRegistry, WithoutWinePrefixUsesDotWineInHome)
{
    TempDir home;
    testsupport::WinePrefix prefix;
    prefix.writeEntry("\"UninstallString\"=\"C:\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n");
    fs::create_directory_symlink(prefix.path(), home.path() + ".wine");

    std::optional<std::string> oldHome;
    if (const char* h = std::getenv("HOME"))
        oldHome = h;
    WinePrefixOverride keep(""); // restored afterwards
    ::unsetenv("WINEPREFIX");
    ::setenv("HOME", home.path().c_str(), 1);
    UTDir = gamedir::ReadUTDirFromRegistry();
    if (oldHome)
        ::setenv("HOME", oldHome->c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(UTDir, home.path() + ".wine/drive_c/UnrealTournament/");
}

} // namespace
