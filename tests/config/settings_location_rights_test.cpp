// Where the settings go when the program's folder may not be written. ctest
// runs these as a user whom file rights bind (see support/rights_runner.cpp);
// run directly by root, they skip.
#include "settings_location_fixture.h"

#include "config/settings.h"
#include "support/privilege.h"
#include "support/tempdir.h"
#include "support/wine.h"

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
    const config::SettingsLocation location = config::settingsLocation(program);
    const std::string path = location.file;
    ASSERT_EQ(path, userFile());
    EXPECT_EQ(location.seedFile, "");
    // Looking for the file creates nothing.
    EXPECT_FALSE(fs::exists(m_temp.path() + "config"));

    // The first close creates the file and its folders, open to the user only.
    config::writeSettings(path, {"/games/ut/", 5});
    EXPECT_EQ(readFile(userFile()), "[general]\nutdir=/games/ut/\nMaxThreads=5\n");
    const auto rights = fs::status(m_temp.path() + "config/Mossvane").permissions() & fs::perms::all;
    EXPECT_EQ(rights, fs::perms::owner_all);

    // The next start finds it there and reads it back.
    EXPECT_EQ(config::settingsLocation(program).file, path);
    EXPECT_EQ(config::readSettings(config::settingsLocation(program)).maxThreads, 5);
}

TEST_F(SettingsLocation, ReadOnlyFolderWithTheFileStillWritesThatFile)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    const std::string program = m_temp.dir("shared");
    const std::string beside = m_temp.file("shared/Mossvane.ini", "[general]\nutdir=/old/\nMaxThreads=2\n");
    makeReadOnly(program);
    ASSERT_EQ(config::settingsLocation(program).file, beside);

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
    EXPECT_EQ(config::settingsLocation(program).file, program + "Mossvane.ini");
}

// A file beside the program that the user may only read, as one that
// "Run as administrator" leaves, while the folder itself may be written. On
// Windows the read-only flag binds everyone.
struct ReadOnlyBesideCase {
    const char* name;
    const char* userFile;    // nullptr: none yet
    const char* startValues; // utdir and job limit read at start
};

class ReadOnlyFileBesideTheProgram : public SettingsLocation,
                                     public ::testing::WithParamInterface<ReadOnlyBesideCase> {};

TEST_P(ReadOnlyFileBesideTheProgram, GivesWayToTheUserFile)
{
#ifndef _WIN32
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
#endif
    const ReadOnlyBesideCase& c = GetParam();
    const std::string program = m_temp.dir("portable");
    const std::string beside = program + "Mossvane.ini";
    m_temp.file("portable/Mossvane.ini", "[general]\nutdir=/portable/\nMaxThreads=7\n");
    fs::permissions(testsupport::fileSystemPath(beside),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (c.userFile)
        m_temp.file("config/Mossvane/Mossvane.ini", c.userFile);

    const config::SettingsLocation location = config::settingsLocation(program);
    EXPECT_EQ(location.file, userFile());
    EXPECT_EQ(location.seedFile, beside);
    const config::Settings start = config::readSettings(location);
    EXPECT_EQ(start.utdir + " " + std::to_string(start.maxThreads), c.startValues);

    // The close writes the user's file; the one beside stays as it was.
    config::writeSettings(location.file, {start.utdir, 2});
    EXPECT_EQ(readFile(beside), "[general]\nutdir=/portable/\nMaxThreads=7\n");
    const config::Settings next = config::readSettings(config::settingsLocation(program));
    EXPECT_EQ(next.utdir + " " + std::to_string(next.maxThreads), start.utdir + " 2");
}

const ReadOnlyBesideCase kReadOnlyBesideCases[] = {
    {"FirstStartTakesItsValues", nullptr, "/portable/ 7"},
    {"LaterStartsReadTheirOwn", "[general]\nutdir=/mine/\nMaxThreads=4\n", "/mine/ 4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyFileBesideTheProgram, ::testing::ValuesIn(kReadOnlyBesideCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
