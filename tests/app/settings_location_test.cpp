#include "app/settings.h"
#include "platform/error.h"
#include "support/privilege.h"
#include "platform/userdirs.h"
#include "support/tempdir.h"
#include "support/wine.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

// Sets the two variables of the XDG rule for one test and gives the old
// values back afterwards.
class UserEnvironment {
public:
    UserEnvironment() : m_xdg(saved("XDG_CONFIG_HOME")), m_home(saved("HOME")) {}
    ~UserEnvironment()
    {
        restore("XDG_CONFIG_HOME", m_xdg);
        restore("HOME", m_home);
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

    // nullptr leaves the variable unset.
    void set(const char* xdgConfigHome, const char* home)
    {
        restore("XDG_CONFIG_HOME", xdgConfigHome ? std::optional<QByteArray>(xdgConfigHome) : std::nullopt);
        restore("HOME", home ? std::optional<QByteArray>(home) : std::nullopt);
    }

private:
    static std::optional<QByteArray> saved(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> m_xdg;
    std::optional<QByteArray> m_home;
};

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
    env.set(c.xdgConfigHome, c.home);
    EXPECT_EQ(platform::userConfigDirectory(), c.folder);
}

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
    const std::optional<QByteArray> appData = qEnvironmentVariableIsSet("APPDATA")
        ? std::optional<QByteArray>(qgetenv("APPDATA"))
        : std::nullopt;
    qputenv("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
    EXPECT_EQ(platform::userConfigDirectory(), "C:\\Users\\me\\AppData\\Roaming\\");
    qputenv("APPDATA", "C:\\Users\\me\\AppData\\Roaming\\");
    EXPECT_EQ(platform::userConfigDirectory(), "C:\\Users\\me\\AppData\\Roaming\\");
    qunsetenv("APPDATA");
    EXPECT_EQ(platform::userConfigDirectory(), "");
    if (appData)
        qputenv("APPDATA", *appData);
}
#endif

// A program folder as an installed program has it: nobody but root may
// create files in it.
void makeReadOnly(const std::string& dir)
{
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
}

#ifdef _WIN32
#define SKIP_WHEN_RIGHTS_ARE_IGNORED() GTEST_SKIP() << testsupport::kNoUnixFileRights
#else
#define SKIP_WHEN_RIGHTS_ARE_IGNORED()                                                                                 \
    if (testsupport::ignoresFileRights())                                                                              \
    GTEST_SKIP() << "this process writes through folder rights (root), so no folder is read-only to it"
#endif

class SettingsLocation : public ::testing::Test {
protected:
    void SetUp() override { m_env.set((m_temp.path() + "config").c_str(), "/nonexistent-home"); }

    std::string xdgFile() const { return m_temp.path() + "config/Mossvane/Mossvane.ini"; }

    testsupport::TempDir m_temp;
    UserEnvironment m_env;
};

TEST_F(SettingsLocation, PortableFolderKeepsTheFileBesideTheProgram)
{
    const std::string program = m_temp.dir("portable");
    EXPECT_EQ(app::settingsPath(program), program + "Mossvane.ini");

    app::writeSettings(app::settingsPath(program), {"/games/ut/", 4});
    EXPECT_EQ(readFile(program + "Mossvane.ini"),
              testsupport::withNativeLineEnds("[general]\nutdir=/games/ut/\nMaxThreads=4\n"));
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));
}

TEST_F(SettingsLocation, ReadOnlyFolderWithoutTheFileUsesTheUserConfigFolder)
{
    SKIP_WHEN_RIGHTS_ARE_IGNORED();
    const std::string program = m_temp.dir("installed/bin");
    makeReadOnly(program);
    const std::string path = app::settingsPath(program);
    ASSERT_EQ(path, xdgFile());
    // Looking for the file creates nothing.
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));

    // The first close creates the file and its folders, open to the user only.
    app::writeSettings(path, {"/games/ut/", 5});
    EXPECT_EQ(readFile(xdgFile()), testsupport::withNativeLineEnds("[general]\nutdir=/games/ut/\nMaxThreads=5\n"));
    const auto rights = fs::status(m_temp.path() + "config/Mossvane").permissions() & fs::perms::all;
    EXPECT_EQ(rights, fs::perms::owner_all);

    // The next start finds it there and reads it back.
    EXPECT_EQ(app::settingsPath(program), path);
    EXPECT_EQ(app::readSettings(path).maxThreads, 5);
}

TEST_F(SettingsLocation, ReadOnlyFolderWithTheFileStillWritesThatFile)
{
    SKIP_WHEN_RIGHTS_ARE_IGNORED();
    const std::string program = m_temp.dir("shared");
    const std::string beside = m_temp.file("shared/Mossvane.ini", "[general]\nutdir=/old/\nMaxThreads=2\n");
    makeReadOnly(program);
    ASSERT_EQ(app::settingsPath(program), beside);

    app::writeSettings(beside, {"/new/", 6});
    EXPECT_EQ(readFile(beside), "[general]\nutdir=/new/\nMaxThreads=6\n");
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));
}

TEST_F(SettingsLocation, WithoutAnyUserFolderTheFileBesideTheProgramIsNamed)
{
    SKIP_WHEN_RIGHTS_ARE_IGNORED();
    m_env.set(nullptr, nullptr);
    const std::string program = m_temp.dir("installed");
    makeReadOnly(program);
    EXPECT_EQ(app::settingsPath(program), program + "Mossvane.ini");
}

TEST_F(SettingsLocation, FolderThatCannotBeCreatedFailsWithThePathTried)
{
    // A plain file where a folder should be stops root too.
    const std::string path = m_temp.file("config", "not a folder") + "/Mossvane/Mossvane.ini";
    try {
        app::writeSettings(path, {"/x/", 3});
        FAIL() << "writing " << path << " succeeded";
    } catch (const platform::AppError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ".");
    }
}

} // namespace
