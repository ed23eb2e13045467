#pragma once

#include "support/tempdir.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

// True when this process writes into a folder whose rights forbid it, as root
// (or anyone holding CAP_DAC_OVERRIDE) does.
inline bool ignoresFileRights()
{
    namespace fs = std::filesystem;
    TempDir temp;
    const std::string locked = temp.dir("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool wrote = static_cast<bool>(std::ofstream(locked + "probe"));
    fs::permissions(locked, fs::perms::owner_all);
    return wrote;
}

} // namespace testsupport

// Skips a case that needs Unix file rights to bind the user who runs it: in
// the Windows build, which has none, and when this process ignores them. ctest
// starts these cases through support/rights_runner, which drops root first.
#ifdef _WIN32
#define SKIP_WITHOUT_BINDING_FILE_RIGHTS() GTEST_SKIP() << testsupport::kNoUnixFileRights
#else
#define SKIP_WITHOUT_BINDING_FILE_RIGHTS()                                                                             \
    if (testsupport::ignoresFileRights())                                                                              \
    GTEST_SKIP() << "file rights do not bind this user (root); ctest runs the case as another user"
#endif
