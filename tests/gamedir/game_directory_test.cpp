#include "gamedir/game_directory.h"

#include "platform/filesystem.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::TempDir;

struct UninstallCase {
    const char* value;
    const char* expected;
};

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

        std::string withoutSeparator = root.path();
        withoutSeparator.pop_back();
        for (const std::string& dir : {root.path(), withoutSeparator}) {
            const auto tool = gamedir::gameToolPath(dir);
            EXPECT_EQ(gamedir::isGameDirectory(dir), c.tool != nullptr) << dir;
            if (c.tool) {
                std::string expected = root.path() + c.tool;
#ifdef _WIN32
                for (char& ch : expected)
                    if (ch == '/')
                        ch = '\\';
#endif
                EXPECT_EQ(tool.value_or("<none>"), expected) << dir;
            } else {
                EXPECT_FALSE(tool.has_value()) << dir;
            }
        }
    }
}

TEST(GameDirectoryTest, FailsForAMissingOrEmptyPath)
{
    TempDir root;
    EXPECT_FALSE(gamedir::isGameDirectory(root.path() + "missing"));
    EXPECT_FALSE(gamedir::isGameDirectory(root.path() + "missing" + platform::kSeparator));
    // An empty game directory names no folder; the root's system folder is
    // not looked at.
    EXPECT_FALSE(gamedir::isGameDirectory(""));
}

} // namespace
