// The game's uninstall entry as both halves see it in one real Wine prefix.
// scripts/test makes the prefix, names it in MOSSVANE_TEST_WINEPREFIX and
// prepares it with
//   wine reg add HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\UnrealTournament /reg:32
//     /v UninstallString /d "C:\Games\Unreal Tournament\System\Uninstall.exe"
// and the file drive_c/GAMES/Unreal Tournament/System/UCC.EXE. The Windows
// build runs inside that prefix and reads the entry through the registry API;
// the Linux build reads the prefix's system.reg. Both must find the same folder,
// and read the values of every type that the run writes below
// HKLM\Software\Mossvane Test (32-bit view) alike.

#include "gamedir/game_directory.h"

#include "platform/filesystem.h"
#include "platform/registry.h"
#include "support/environment.h"
#include "support/windows1252.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const char* const kFromRun = "MOSSVANE_TEST_WINEPREFIX";

// The Unix path of the prepared prefix, ending in "/"; empty outside scripts/test.
std::string preparedPrefix()
{
    const auto prefix = testsupport::environment(kFromRun);
    return prefix && !prefix->empty() ? *prefix + "/" : std::string();
}

class WinePrefixGameDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prefix = preparedPrefix();
        if (m_prefix.empty())
            GTEST_SKIP() << kFromRun << " is not set: scripts/test prepares a Wine prefix for this test";
#ifdef _WIN32
        if (!testsupport::runningUnderWine())
            GTEST_SKIP() << "not running under Wine, so the prepared prefix is not this registry";
#endif
    }

    std::string m_prefix;
    // What the lookup gave.
    std::string UTDir;
};

// Reads a value of the prepared prefix: through the registry API on Windows,
// from the prefix named by WINEPREFIX on Linux.
std::optional<platform::RegistryValue> readPrepared(const std::string& prefix, const std::string& key,
                                                    const std::string& value)
{
#ifdef _WIN32
    static_cast<void>(prefix);
    return platform::readLocalMachineValue(key, value);
#else
    const testsupport::EnvironmentOverride override("WINEPREFIX", prefix);
    return platform::readLocalMachineValue(key, value);
#endif
}

TEST_F(WinePrefixGameDirectory, BothHalvesReadEveryTypeOfValueAlike)
{
    using Kind = platform::RegistryValue::Kind;
    struct Case {
        const char* value;
        Kind kind;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        {"Text", Kind::Text, "C:\\Games\\\u00DCnreal \"UT\"\\;=x"},
        {"Expand", Kind::Text, "%SystemRoot%\\system32"}, // not expanded
        {"Empty", Kind::Text, ""},
        {"Number", Kind::Other, ""},
        {"List", Kind::Other, ""},
        {"Missing", Kind::Missing, ""},
    };
    for (const char* key : {"Software\\Mossvane Test", "SOFTWARE\\MOSSVANE TEST"}) {
        for (const Case& c : cases) {
            const auto read = readPrepared(m_prefix, key, c.value);
            ASSERT_TRUE(read.has_value()) << key << " " << c.value;
            EXPECT_EQ(read->kind, c.kind) << c.value;
            EXPECT_EQ(read->text, testsupport::nativeName(c.text).value_or("<unspellable>")) << c.value;
        }
    }
    EXPECT_FALSE(readPrepared(m_prefix, "Software\\Mossvane Missing", "Text").has_value());
}

#ifdef _WIN32

// Wine shows the Unix root as drive Z:.
std::string throughDriveZ(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

TEST_F(WinePrefixGameDirectory, RegistryApiGivesTheFolderOnDriveC)
{
    UTDir = gamedir::ReadUTDirFromRegistry();
    EXPECT_EQ(UTDir, "C:\\Games\\Unreal Tournament\\");
    // The file system ignores case, as the game directory test expects.
    EXPECT_TRUE(gamedir::isGameDirectory(UTDir));
    EXPECT_EQ(gamedir::gameToolPath(UTDir).value_or("<none>"), "C:\\Games\\Unreal Tournament\\system\\ucc.exe");

    // The very folder the Linux half finds: the tool is there under the
    // prefix's Unix path, in its spelling on disk.
    const std::string unixFolder = m_prefix + "drive_c/GAMES/Unreal Tournament/";
    EXPECT_TRUE(platform::isFile(throughDriveZ(unixFolder + "System/UCC.EXE")));
    EXPECT_EQ(gamedir::gameToolPath(throughDriveZ(unixFolder)).value_or("<none>"),
              throughDriveZ(unixFolder) + "system\\ucc.exe");
}

#else

TEST_F(WinePrefixGameDirectory, SystemRegGivesTheFolderInTheSpellingOnDisk)
{
    {
        const testsupport::EnvironmentOverride prefix("WINEPREFIX", m_prefix);
        UTDir = gamedir::ReadUTDirFromRegistry();
    }

    EXPECT_EQ(UTDir, m_prefix + "drive_c/GAMES/Unreal Tournament/");
    EXPECT_TRUE(gamedir::isGameDirectory(UTDir));
    EXPECT_EQ(gamedir::gameToolPath(UTDir).value_or("<none>"), UTDir + "System/UCC.EXE");
}

#endif

} // namespace
