// What mossvane-cli tells of files and folders that file rights close to it.
// ctest runs these cases as a user whom the rights bind.
#include "cli_fixture.h"

#include "support/param_name.h"
#include "support/privilege.h"

namespace clitest {
namespace {

struct RightsCase {
    const char* name;
    int status;
    const char* message; // a part of stderr
};

class CliRights : public CliTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(CliRights, TellsTheSystemsReason)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    const std::string name = GetParam().name;
    const std::string good = package("Maps/a.unr");
    std::vector<std::string> args{"--game", m_game, "-r", m_maps};
    std::string closed;
    if (name == "FileCannotBeOpened") {
        closed = package("Maps/b.unr");
    } else if (name == "FolderCannotBeRead") {
        package("Maps/Locked/c.unr");
        closed = m_maps + "Locked";
    } else if (name == "RedirectCannotBeWritten") {
        closed = m_temp.dir("redirect");
        args.insert(args.begin(), {"--redirect", closed});
    }
    fs::permissions(closed,
                    name == "RedirectCannotBeWritten" ? fs::perms::owner_read | fs::perms::owner_exec
                                                      : fs::perms::none);

    const Result r = run(args);
    fs::permissions(closed, fs::perms::owner_all);

    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    if (GetParam().status == 2) {
        EXPECT_EQ(toolStarts(), 0) << "a tool ran before the redirect was found closed";
    } else {
        EXPECT_TRUE(fs::exists(good + ".uz"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, CliRights,
    ::testing::Values(RightsCase{"FileCannotBeOpened", 1, "b.unr: Permission denied\n"},
                      RightsCase{"FolderCannotBeRead", 1, "Locked/: cannot read the folder: Permission denied\n"},
                      RightsCase{"RedirectCannotBeWritten", 2, "redirect/: cannot write there: Permission denied\n"}),
    testsupport::ByName());

// Mossvane's own tool writes into the redirect itself, so a package folder
// that may only be read still feeds one.
TEST_F(CliTest, AReadOnlyFolderFeedsARedirectWithTheBuiltinTool)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    package("Maps/DM-ReadOnly.unr");
    const std::string redirect = m_temp.dir("redirect");
    fs::permissions(m_maps, fs::perms::owner_read | fs::perms::owner_exec);

    const Result r = run({"--builtin", "--verify", "--redirect", redirect, m_maps});
    fs::permissions(m_maps, fs::perms::owner_all);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::namesIn(redirect), std::vector<std::string>{"DM-ReadOnly.unr.uz"});
    EXPECT_EQ(testsupport::namesIn(m_maps), std::vector<std::string>{"DM-ReadOnly.unr"});
}

} // namespace
} // namespace clitest
