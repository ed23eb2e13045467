// A folder that the user may not read. ctest runs this as a user whom file
// rights bind (see support/rights_runner.cpp).
#include "directory_browser_fixture.h"

#include "browser/directory_browser.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

TEST_F(DirectoryBrowserTest, AnUnreadableFolderListsEmpty)
{
#ifdef _WIN32
    GTEST_SKIP() << testsupport::kNoUnixFileRights;
#endif
    const std::string locked = m_tmp.dir("locked");
    m_tmp.file("locked/inside.unr");
    fs::permissions(locked, fs::perms::none);
    std::error_code ec;
    fs::directory_iterator probe(locked, ec);
    if (!ec)
        GTEST_SKIP() << "permissions do not stop this user";

    m_browser.ListDirectory(locked);
    EXPECT_TRUE(m_view.shown.empty());
    EXPECT_EQ(m_view.label, locked);
    m_browser.lv_FileExplorerKeyDown(browser::kKeyBack);
    EXPECT_EQ(m_browser.currentDir(), m_tmp.path());
    EXPECT_EQ(m_view.pictureOf("[locked]"), 1);
}

} // namespace
