/*
 * Checks the lookup of the helper tool that sits in a given folder. Each row of a table fills a
 * fresh temporary folder, runs the lookup there and compares the result with the row's verdict. A
 * second test makes a folder holding the tool the current one and asks with an empty path.
 */
#include "jobs/builtin_tool.h"

#include "platform/filesystem.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LookupCase {
    const char* name;
    std::vector<std::string> files;      // made executable
    std::vector<std::string> plainFiles; // readable only
    std::vector<std::string> dirs;
    // When true, the path, working directory and builtin flag of the result are checked too.
    bool found;
};

TEST(BuiltinTool, IsTheExecutableBesideTheProgram)
{
    const std::string tool = jobs::kBuiltinToolName;
    const std::vector<LookupCase> cases = {
        {"the program", {tool}, {}, {}, true},
        {"a folder of its name", {}, {}, {tool}, false},
        {"other names only", {tool + ".bak", "mossvane-cli", "ucc.exe"}, {}, {"system"}, false},
        {"one folder down", {"bin/" + tool}, {}, {}, false},
#ifndef _WIN32
        {"not executable", {}, {tool}, {}, false},
        {"another spelling", {"Mossvane-UZ"}, {}, {}, false},
#endif
        {"empty folder", {}, {}, {}, false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a tool left by one row cannot satisfy the next.
        testsupport::TempDir temp;
        for (const std::string& f : c.files)
            fs::permissions(temp.file(f, "tool"), fs::perms::owner_all);
        for (const std::string& f : c.plainFiles)
            fs::permissions(temp.file(f, "tool"), fs::perms::owner_read);
        for (const std::string& d : c.dirs)
            temp.dir(d);

        const auto found = jobs::findBuiltinTool(temp.path());
        ASSERT_EQ(found.has_value(), c.found);
        // The checks below dereference the result, which is empty for the rows that expect no
        // tool.
        if (!found)
            continue;
        EXPECT_EQ(found->path, temp.path() + tool);
        EXPECT_EQ(found->workingDirectory, temp.path()) << "runs from its own folder";
        EXPECT_TRUE(found->builtin);
        // A folder given without its separator names the same place.
        const auto bare = jobs::findBuiltinTool(temp.path().substr(0, temp.path().size() - 1));
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->path, found->path);
    }
}

// An empty folder is no folder, not a relative name in the current one.
TEST(BuiltinTool, NoFolderHoldsNone)
{
    testsupport::TempDir temp;
    fs::permissions(temp.file(jobs::kBuiltinToolName, "tool"), fs::perms::owner_all);
    const std::string before = platform::currentDirectory();
    // Without this move an empty result would prove nothing, since a relative lookup would search
    // some other folder.
    ASSERT_TRUE(platform::setCurrentDirectory(temp.path()));
    const auto found = jobs::findBuiltinTool(std::string());
    // Goes back before temp is destroyed, as Windows does not delete a process's current
    // directory.
    platform::setCurrentDirectory(before);
    EXPECT_FALSE(found);
}

} // namespace
