/*
 * Checks how the place of Mossvane.ini is chosen when the program's folder may be written, how the
 * user's config folder follows from the environment, and how writing creates missing folders or
 * fails. The SettingsLocation tests point that folder at "config" below a temporary folder without
 * creating it, so its absence later proves that nothing went there. A typical test asks
 * settingsLocation() for a path, writes settings to it and then looks at the disk. Environment and
 * current folder belong to the whole process, so the tests must put them back and cannot share a
 * process with parallel ones.
 */
#include "settings_location_fixture.h"

#include "config/settings.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/userdirs.h"
#include "support/environment.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

struct ConfigCase {
    const char* name;
    const char* xdgConfigHome; // nullptr: unset
    const char* home;
    // Expected with its closing separator, ready for a file name to be appended; "" means that no
    // user folder can be named.
    const char* folder;
};

class UserConfigDirectory : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(UserConfigDirectory, FollowsTheXdgRule)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG rule is the POSIX one; Windows names the folder by %APPDATA%";
#endif
    const ConfigCase& c = GetParam();
    // Saves the old values before set() changes them and restores them when the test body ends,
    // also after a failed expectation.
    UserEnvironment env;
    env.set(c.xdgConfigHome, c.home);
    EXPECT_EQ(platform::userConfigDirectory(), c.folder);
}

// XDG_CONFIG_HOME counts only when it is an absolute path: unset, "" and "cfg" all fall back to
// HOME plus ".config/". A separator already there is not doubled, so "/home/me/" still gives
// "/home/me/.config/". HOME must be absolute too, hence "" for "me".
const ConfigCase kConfigCases[] = {
    {"XdgSet", "/srv/me/cfg", "/home/me", "/srv/me/cfg/"},
    {"XdgWithSeparator", "/srv/me/cfg/", "/home/me", "/srv/me/cfg/"},
    {"XdgUnset", nullptr, "/home/me", "/home/me/.config/"},
    {"XdgEmpty", "", "/home/me/", "/home/me/.config/"},
    {"XdgRelativeIsIgnored", "cfg", "/home/me", "/home/me/.config/"},
    {"NoHome", nullptr, nullptr, ""},
    {"RelativeHome", nullptr, "me", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, UserConfigDirectory, ::testing::ValuesIn(kConfigCases),
                         [](const auto& test) { return std::string(test.param.name); });

#ifdef _WIN32
TEST(UserConfigDirectoryOnWindows, IsAppDataWithItsSeparator)
{
    const testsupport::EnvironmentOverride kept("APPDATA", testsupport::environment("APPDATA"));
    testsupport::setEnvironment("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
    EXPECT_EQ(platform::userConfigDirectory(), "C:\\Users\\me\\AppData\\Roaming\\");
    testsupport::setEnvironment("APPDATA", "C:\\Users\\me\\AppData\\Roaming\\");
    EXPECT_EQ(platform::userConfigDirectory(), "C:\\Users\\me\\AppData\\Roaming\\");
    testsupport::setEnvironment("APPDATA", std::nullopt);
    EXPECT_EQ(platform::userConfigDirectory(), "");
    // A relative one would land below whatever folder is current.
    for (const char* relative : {"AppData\\Roaming", "C:AppData", "\\Users\\me"}) {
        // A drive or a leading backslash alone is not enough: "C:AppData" depends on the current
        // folder of drive C, "\Users\me" on the current drive.
        testsupport::setEnvironment("APPDATA", relative);
        EXPECT_EQ(platform::userConfigDirectory(), "") << relative;
    }
}
#endif

TEST_F(SettingsLocation, PortableFolderKeepsTheFileBesideTheProgram)
{
    const std::string program = m_temp.dir("portable");
    // The file has to exist before settingsLocation() is called, because its presence is what
    // selects the program's folder; the next test leaves it out and gets the user's file.
    m_temp.file("portable/Mossvane.ini", testsupport::withNativeLineEnds("[general]\n"));
    const config::SettingsLocation location = config::settingsLocation(program);
    EXPECT_EQ(location.file, program + "Mossvane.ini");
    EXPECT_EQ(location.seedFile, "");

    config::writeSettings(location.file, {"/games/ut/", 4});
    EXPECT_EQ(readFile(program + "Mossvane.ini"),
              testsupport::withNativeLineEnds("[general]\nutdir=/games/ut/\nMaxThreads=4\n"));
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));
}

// As root in /usr/bin: a folder that may be written holds no settings file
// unless one came with the program.
TEST_F(SettingsLocation, AWritableProgramFolderWithoutItsOwnFileIsLeftAlone)
{
    const std::string program = m_temp.dir("bin");
    const config::SettingsLocation location = config::settingsLocation(program);
    EXPECT_EQ(location.file, userFile());
    EXPECT_EQ(location.seedFile, "");
    config::writeSettings(location.file, {"/games/ut/", 5});
    // An empty listing also proves that the lookup left no trial file behind when it examined the
    // folder.
    EXPECT_EQ(testsupport::namesIn(program), std::vector<std::string>{});
}

TEST_F(SettingsLocation, FolderThatCannotBeCreatedFailsWithThePathTried)
{
    // A plain file where a folder should be stops root too.
    const std::string path = m_temp.file("config", "not a folder") + "/Mossvane/Mossvane.ini";
    try {
        config::writeSettings(path, {"/x/", 3});
        FAIL() << "writing " << path << " succeeded";
    } catch (const platform::AppError& e) {
        // The message names the whole settings path, although the step that fails is creating the
        // folder "Mossvane" below a plain file.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ".");
    }
}

// The current folder is the one the browser lists, often the game's. Making
// the user's folder must neither leave anything there nor depend on it.
struct CurrentFolderCase {
    const char* name;
    bool writable;
};

class SettingsFolderBesideTheCurrentOne : public SettingsLocation,
                                          public ::testing::WithParamInterface<CurrentFolderCase> {
protected:
    // Runs before the members are destroyed, so the process has left the "game" folder by the time
    // m_temp goes; Windows refuses to remove a folder that is some process's current one.
    void TearDown() override { platform::setCurrentDirectory(m_previous); }

    std::string m_previous = platform::currentDirectory();
};

// A folder in which nobody, root included, may create a folder.
std::string unwritableFolder()
{
#ifdef _WIN32
    return "Z:\\proc\\";
#else
    return "/proc/";
#endif
}

TEST_P(SettingsFolderBesideTheCurrentOne, IsMadeFromItsFullPathAlone)
{
    const CurrentFolderCase& c = GetParam();
    const std::string current = c.writable ? m_temp.dir("game") : unwritableFolder();
    if (!c.writable) {
        std::error_code ec;
        // With ec given, create_directory reports failure as false instead of throwing, so the
        // test goes on only where the folder exists and "probe" could not be made.
        if (!fs::is_directory(current, ec) || fs::create_directory(fs::path(current) / "probe", ec))
            GTEST_SKIP() << current << " is missing or may be written here";
    }
    ASSERT_TRUE(platform::setCurrentDirectory(current));

    config::writeSettings(userFile(), {"/games/ut/", 4});
    EXPECT_EQ(config::readSettings(userFile()).maxThreads, 4);
    if (c.writable) {
        EXPECT_EQ(testsupport::namesIn(current), std::vector<std::string>{});
    }
}

const CurrentFolderCase kCurrentFolderCases[] = {
    {"Writable", true},
    {"ReadOnly", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFolderBesideTheCurrentOne, ::testing::ValuesIn(kCurrentFolderCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
