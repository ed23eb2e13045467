// Where the settings go when the program's folder may not be written. ctest
// runs these as a user whom file rights bind (see support/rights_runner.cpp);
// run directly by root, they skip.
#include "settings_location_fixture.h"

#include "config/settings.h"
#include "support/privilege.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

// A program folder as an installed program has it: nobody but root may
// create files in it.
void makeReadOnly(const std::string& dir)
{
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
}

TEST_F(SettingsLocation, ReadOnlyFolderWithoutTheFileUsesTheUserConfigFolder)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    const std::string program = m_temp.dir("installed/bin");
    makeReadOnly(program);
    const std::string path = config::settingsPath(program);
    ASSERT_EQ(path, xdgFile());
    // Looking for the file creates nothing.
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));

    // The first close creates the file and its folders, open to the user only.
    config::writeSettings(path, {"/games/ut/", 5});
    EXPECT_EQ(readFile(xdgFile()), "[general]\nutdir=/games/ut/\nMaxThreads=5\n");
    const auto rights = fs::status(m_temp.path() + "config/Mossvane").permissions() & fs::perms::all;
    EXPECT_EQ(rights, fs::perms::owner_all);

    // The next start finds it there and reads it back.
    EXPECT_EQ(config::settingsPath(program), path);
    EXPECT_EQ(config::readSettings(path).maxThreads, 5);
}

TEST_F(SettingsLocation, ReadOnlyFolderWithTheFileStillWritesThatFile)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    const std::string program = m_temp.dir("shared");
    const std::string beside = m_temp.file("shared/Mossvane.ini", "[general]\nutdir=/old/\nMaxThreads=2\n");
    makeReadOnly(program);
    ASSERT_EQ(config::settingsPath(program), beside);

    config::writeSettings(beside, {"/new/", 6});
    EXPECT_EQ(readFile(beside), "[general]\nutdir=/new/\nMaxThreads=6\n");
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));
}

TEST_F(SettingsLocation, WithoutAnyUserFolderTheFileBesideTheProgramIsNamed)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    m_env.set(nullptr, nullptr);
    const std::string program = m_temp.dir("installed");
    makeReadOnly(program);
    EXPECT_EQ(config::settingsPath(program), program + "Mossvane.ini");
}

} // namespace
