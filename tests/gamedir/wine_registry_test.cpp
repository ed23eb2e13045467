// The dosdevices links of a Wine prefix, as the Linux build follows them.
#include "platform/wine_registry.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

TEST(WineDosDevices, MapsDrivesThroughThePrefixLinks)
{
    TempDir prefix;
    TempDir other;
    prefix.dir("drive_c/UnrealTournament/System");
    prefix.dir("drive_c/x");
    prefix.dir("dosdevices");
    fs::create_directory_symlink("../drive_c", prefix.path() + "dosdevices/c:");
    fs::create_directory_symlink("/", prefix.path() + "dosdevices/z:");
    fs::create_directory_symlink(other.path(), prefix.path() + "dosdevices/d:");
    fs::create_symlink("/dev/null", prefix.path() + "dosdevices/e:"); // a device, not a folder

    const std::string c = prefix.path() + "drive_c/";
    struct Case {
        std::string windows;
        std::string native;
    };
    const std::vector<Case> cases = {
        {R"(C:\UnrealTournament\)", c + "UnrealTournament/"},
        {R"(c:\UnrealTournament\System\Setup.exe)", c + "UnrealTournament/System/Setup.exe"},
        // Windows ignores letter case; the folder's own spelling is used.
        {R"(C:\UNREALTOURNAMENT\system\)", c + "UnrealTournament/System/"},
        {R"(C:\Missing\Part\)", c + "Missing/Part/"},
        // The doubled separator of a short folder part collapses.
        {R"(C:\x\\)", c + "x/"},
        {R"(C:\\)", c},
        {"C:", c},
        {R"(Z:\usr\)", "/usr/"},
        {R"(Z:\)", "/"},
        {R"(D:\Games\UT\)", other.path() + "Games/UT/"},
        // ".." and "." as Windows resolves them: never above the drive's root.
        {R"(C:\..\..\etc\)", c + "etc/"},
        {R"(C:\x\..\UnrealTournament\.\System\)", c + "UnrealTournament/System/"},
        {R"(Z:\..\tmp\)", "/tmp/"},
        {R"(C:\..)", c},
        {R"(E:\UT\)", ""},
        {R"(F:\UT\)", ""},
        {R"(\UT\)", ""},
        {R"("C:\UT\)", ""},
        {"", ""},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(platform::wine::nativePath(prefix.path(), cs.windows), cs.native) << cs.windows;
}

} // namespace
