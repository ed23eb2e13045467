/*
 * Checks how a game directory is cut out of an uninstall string and how a folder on disk is
 * recognised as one. The first is pure text work; the second looks for a tool in the system folder
 * of small trees that each case builds in its own temporary folder, so no case finds another's
 * files. A folder counts as a game directory exactly when a tool is found, and the tests compare
 * the two answers. Outside Windows they also cover letter case, native tools and the execute
 * right.
 */
#include "gamedir/game_directory.h"

#include "platform/filesystem.h"
#include "support/standin.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using testsupport::TempDir;

struct UninstallCase {
    const char* value;
    const char* expected;
};

// The text is kept up to and including its last backslash or colon, loses its last eight
// characters, the length of "\System\", if it has that many, and gets a backslash unless nothing
// is left. "C:\UT\System\" has 13 characters, so "C:\UT" remains and becomes "C:\UT\". A forward
// slash does not end the kept part, which is why "/remove" has no effect, while the colon in
// "/log:x" moves the cut into the file name.
TEST(GameDirectoryFromUninstallString, KeepsTheFolderAboveSystem)
{
    const std::vector<UninstallCase> cases = {
        {R"(C:\UT\System\Setup.exe)", R"(C:\UT\)"},
        {R"(D:\Games\UnrealTournament\System\Setup.exe)", R"(D:\Games\UnrealTournament\)"},
        // Fewer than eight characters before the name: kept whole.
        {R"(C:\x\setup.exe)", R"(C:\x\\)"},
        {R"(C:\setup.exe)", R"(C:\\)"},
        // Exactly eight: nothing is left.
        {R"(\System\Setup.exe)", ""},
        {"Setup.exe", ""},
        {"", ""},
        // A colon counts as a separator too.
        {"C:Setup.exe", R"(C:\)"},
        // Only the last separator counts; quotes and arguments are not parsed.
        {R"("C:\UT\System\Setup.exe" /remove)", R"("C:\UT\)"},
        {R"(C:\UT\System\Setup.exe /log:x)", R"(C:\UT\System\Setup.e\)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gamedir::gameDirectoryFromUninstallString(c.value), c.expected) << c.value;
}

struct LayoutCase {
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> dirs;
    const char* tool; // relative path of the tool found, nullptr for none
};

TEST(GameDirectoryTest, NeedsTheFileUccExeInTheSystemFolder)
{
    // Outside Windows the path comes back in the spelling found on disk. The failing layouts each
    // miss one condition: the tool must be a file, its parent a folder, and both names must match
    // in full.
    const std::vector<LayoutCase> cases = {
        {"lower case", {"system/ucc.exe"}, {}, "system/ucc.exe"},
#ifndef _WIN32
        {"install spelling", {"System/UCC.EXE"}, {}, "System/UCC.EXE"},
        {"mixed case", {"SYSTEM/Ucc.Exe"}, {}, "SYSTEM/Ucc.Exe"},
#endif
        {"folder named ucc.exe", {}, {"system/ucc.exe"}, nullptr},
        {"system is a file", {"system"}, {}, nullptr},
        {"tool elsewhere", {"ucc.exe", "sys/ucc.exe", "system/ucc.exe.bak"}, {"system"}, nullptr},
        {"empty folder", {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        for (const char* f : c.files)
            root.file(f, "tool");
        for (const char* d : c.dirs)
            root.dir(d);

        // Each layout is asked for with and without the last separator. The expected path is the
        // same for both, so the lookup has to supply a missing one.
        std::string withoutSeparator = root.path();
        withoutSeparator.pop_back();
        for (const std::string& dir : {root.path(), withoutSeparator}) {
            const auto tool = gamedir::gameToolPath(dir);
            EXPECT_EQ(gamedir::isGameDirectory(dir), c.tool != nullptr) << dir;
            if (c.tool) {
                std::string expected = root.path() + c.tool;
#ifdef _WIN32
                // The table uses forward slashes, but the path found on Windows has backslashes
                // throughout.
                for (char& ch : expected)
                    if (ch == '/')
                        ch = '\\';
#endif
                // The substitute text turns a missing tool into a readable mismatch instead of an
                // access to an empty optional.
                EXPECT_EQ(tool.value_or("<none>"), expected) << dir;
            } else {
                EXPECT_FALSE(tool.has_value()) << dir;
            }
        }
    }
}

#ifndef _WIN32

struct NativeCase {
    const char* name;
    std::vector<const char*> tools;    // executable files
    std::vector<const char*> notTools; // files without the execute right
    const char* tool;                  // the one found, nullptr for none
    bool native;
};

// The game's Linux builds have no ucc.exe: their own tool comes first, when
// it may be run, and runs from its own folder.
TEST(GameDirectoryTest, ANativeToolComesFirstWhenItCanRun)
{
#if defined(__x86_64__)
    // The winner when all three tools are present depends on the processor the test is built for:
    // the System64 tool is preferred on x86-64 only.
    const char* const all = "System64/ucc-bin-amd64";
#else
    const char* const all = "System/ucc-bin";
#endif
    // A tool without its execute right is passed over for the next one, and if none is left the
    // folder is no game directory. Each native name counts only in its own folder: ucc-bin inside
    // System64 is not found.
    const std::vector<NativeCase> cases = {
        {"all three", {"System64/ucc-bin-amd64", "System/ucc-bin", "System/ucc.exe"}, {}, all, true},
        {"ucc-bin before ucc.exe", {"System/ucc-bin", "System/ucc.exe"}, {}, "System/ucc-bin", true},
        {"only ucc-bin", {"System/ucc-bin"}, {}, "System/ucc-bin", true},
#if defined(__x86_64__)
        {"only ucc-bin-amd64", {"System64/ucc-bin-amd64"}, {}, "System64/ucc-bin-amd64", true},
        {"letter case", {"system64/UCC-BIN-AMD64", "SYSTEM/UCC-BIN"}, {}, "system64/UCC-BIN-AMD64", true},
#endif
        {"ucc-bin without its execute right", {"System/ucc.exe"}, {"System/ucc-bin"}, "System/ucc.exe", false},
        {"nothing that can run", {}, {"System/ucc-bin", "System64/ucc-bin-amd64"}, nullptr, false},
        {"ucc-bin in the wrong folder", {"ucc-bin", "System64/ucc-bin"}, {}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        for (const char* f : c.tools)
            std::filesystem::permissions(root.file(f, "tool"), std::filesystem::perms::owner_all);
        // Read permission alone replaces the file's other rights, so the tool exists but cannot be
        // started.
        for (const char* f : c.notTools)
            std::filesystem::permissions(root.file(f, "tool"), std::filesystem::perms::owner_read);
        const auto tool = gamedir::findGameTool(root.path());
        EXPECT_EQ(gamedir::isGameDirectory(root.path()), c.tool != nullptr);
        if (!c.tool) {
            EXPECT_FALSE(tool.has_value());
            continue;
        }
        // Stops here on an empty result, since the lines below dereference it.
        ASSERT_TRUE(tool.has_value());
        EXPECT_EQ(tool->path, root.path() + c.tool);
        // Adding one keeps the slash: a path ending in "System/ucc-bin" gives a folder ending in
        // "System/".
        const std::string folder = tool->path.substr(0, tool->path.rfind('/') + 1);
        EXPECT_EQ(tool->workingDirectory, folder) << "every tool runs from its own folder";
    }
}

#endif

#ifndef _WIN32
TEST(GameDirectoryTest, ANativeToolThatCannotRunIsToldApartFromAMissingOne)
{
    // A tool is told by its relative path as spelled on disk, and only if it lies in the right
    // folder and lacks its execute right; the one in Maps is treated as absent.
    struct Case {
        const char* tool;
        bool executable;
        const char* told; // nullptr: nothing to tell
    };
    for (const Case& c :
         {Case{"System/ucc-bin", false, "System/ucc-bin"}, Case{"SYSTEM/UCC-BIN", false, "SYSTEM/UCC-BIN"},
          Case{"System/ucc-bin", true, nullptr}, Case{"Maps/ucc-bin", false, nullptr}}) {
        testsupport::TempDir root;
        testsupport::installTool(testsupport::standinToolPath(), root.path(), c.tool, c.executable);
        const auto told = gamedir::unrunnableGameTool(root.path());
        // The same substitute on both sides lets one comparison cover a told tool and none.
        EXPECT_EQ(told.value_or("<nothing>"), c.told ? c.told : "<nothing>") << c.tool;
    }
    // A Windows ucc.exe beside it runs: nothing to tell.
    testsupport::TempDir both;
    testsupport::installTool(testsupport::standinToolPath(), both.path(), "System/ucc-bin", false);
    testsupport::installStandinTool(both.path());
    // The ucc-bin here is as unusable as in the first case above, yet it goes unmentioned because
    // the folder has another tool to run.
    EXPECT_FALSE(gamedir::unrunnableGameTool(both.path()));
}
#endif

TEST(GameDirectoryTest, FailsForAMissingOrEmptyPath)
{
    TempDir root;
    // A folder that does not exist gives a plain false, with or without the last separator.
    EXPECT_FALSE(gamedir::isGameDirectory(root.path() + "missing"));
    EXPECT_FALSE(gamedir::isGameDirectory(root.path() + "missing" + platform::kSeparator));
    // An empty game directory names no folder; the root's system folder is
    // not looked at.
    EXPECT_FALSE(gamedir::isGameDirectory(""));
}

} // namespace
