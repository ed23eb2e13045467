// Folders and files that the user may not read. ctest runs these as a user
// whom file rights bind (see support/rights_runner.cpp); run directly by root,
// they skip.
#include "platform/filesystem.h"

#include "support/privilege.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(EnumerateDirectory, UnreadableFolderGivesNothing)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    testsupport::TempDir temp;
    const std::string locked = temp.dir("locked");
    temp.file("locked/inside");
    fs::permissions(locked, fs::perms::none);
    EXPECT_FALSE(platform::enumerateDirectory(locked).has_value());
}

TEST(FileSizeShared, UnreadableFileGivesNothing)
{
    SKIP_WITHOUT_BINDING_FILE_RIGHTS();
    testsupport::TempDir temp;
    const std::string file = temp.file("secret.unr", "abc");
    fs::permissions(file, fs::perms::owner_write);
    EXPECT_EQ(platform::fileSizeShared(file), std::nullopt);
}

} // namespace
