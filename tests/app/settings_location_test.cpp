/*
 * Checks which folder platform::userConfigDirectory names for a given environment, and where
 * config::settingsPath and writeSettings then put the settings file. The parameterised cases
 * change the variables through a UserEnvironment, whose destructor puts the old values back for
 * the tests that follow. The SettingsLocation tests run in a temporary folder whose config folder
 * is named in the environment but not created, so finding it absent afterwards shows that nothing
 * was written there.
 */
#include "settings_location_fixture.h"

#include "config/settings.h"
#include "platform/error.h"
#include "platform/userdirs.h"
#include "support/tempdir.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

struct ConfigCase {
    const char* name;
    const char* xdgConfigHome; // nullptr: unset
    const char* home;
    const char* folder;
};

class UserConfigDirectory : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(UserConfigDirectory, FollowsTheXdgRule)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG rule is the POSIX one; Windows names the folder by %APPDATA%";
#endif
    const ConfigCase& c = GetParam();
    UserEnvironment env;
    // A null entry unsets the variable while "" sets it to an empty value, so XdgUnset and
    // XdgEmpty are different inputs.
    env.set(c.xdgConfigHome, c.home);
    EXPECT_EQ(platform::userConfigDirectory(), c.folder);
}

// A non-empty result ends in exactly one separator, whether or not the input had one. An empty or
// relative XDG_CONFIG_HOME falls back to HOME: "cfg" with "/home/me" gives "/home/me/.config/". A
// relative HOME such as "me" counts as none and gives "".
const ConfigCase kConfigCases[] = {
    {"XdgSet", "/srv/me/cfg", "/home/me", "/srv/me/cfg/"},
    {"XdgWithSeparator", "/srv/me/cfg/", "/home/me", "/srv/me/cfg/"},
    {"XdgUnset", nullptr, "/home/me", "/home/me/.config/"},
    {"XdgEmpty", "", "/home/me/", "/home/me/.config/"},
    {"XdgRelativeIsIgnored", "cfg", "/home/me", "/home/me/.config/"},
    {"NoHome", nullptr, nullptr, ""},
    {"RelativeHome", nullptr, "me", ""},
};

// The name becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UserConfigDirectory, ::testing::ValuesIn(kConfigCases),
                         [](const auto& test) { return std::string(test.param.name); });

#ifdef _WIN32
TEST(UserConfigDirectoryOnWindows, IsAppDataWithItsSeparator)
{
    const std::optional<QByteArray> appData = qEnvironmentVariableIsSet("APPDATA")
        ? std::optional<QByteArray>(qgetenv("APPDATA"))
        : std::nullopt;
    qputenv("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
    EXPECT_EQ(platform::userConfigDirectory(), "C:\\Users\\me\\AppData\\Roaming\\");
    qputenv("APPDATA", "C:\\Users\\me\\AppData\\Roaming\\");
    EXPECT_EQ(platform::userConfigDirectory(), "C:\\Users\\me\\AppData\\Roaming\\");
    qunsetenv("APPDATA");
    EXPECT_EQ(platform::userConfigDirectory(), "");
    // If APPDATA was unset at the start, the qunsetenv above already left it that way.
    if (appData)
        qputenv("APPDATA", *appData);
}
#endif

TEST_F(SettingsLocation, PortableFolderKeepsTheFileBesideTheProgram)
{
    const std::string program = m_temp.dir("portable");
    EXPECT_EQ(config::settingsPath(program), program + "Mossvane.ini");

    config::writeSettings(config::settingsPath(program), {"/games/ut/", 4});
    EXPECT_EQ(readFile(program + "Mossvane.ini"),
              testsupport::withNativeLineEnds("[general]\nutdir=/games/ut/\nMaxThreads=4\n"));
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));
}

TEST_F(SettingsLocation, FolderThatCannotBeCreatedFailsWithThePathTried)
{
    // A plain file where a folder should be stops root too.
    const std::string path = m_temp.file("config", "not a folder") + "/Mossvane/Mossvane.ini";
    try {
        config::writeSettings(path, {"/x/", 3});
        // FAIL makes a write that throws nothing fail the test, instead of letting it pass without
        // reaching the catch.
        FAIL() << "writing " << path << " succeeded";
    } catch (const platform::AppError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ".");
    }
}

} // namespace
