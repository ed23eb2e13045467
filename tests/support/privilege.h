#pragma once

#include "support/tempdir.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

// True when this process writes into a folder whose rights forbid it, as root
// (or anyone holding CAP_DAC_OVERRIDE) does. Tests that rely on file rights
// skip themselves then.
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
