#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// True when this Windows program runs under Wine rather than on Windows.
// Always false in the Linux build.
bool runningUnderWine();

// The ANSI code page that 8-bit file names and lstrcmpA use (1252 in an
// English Wine prefix). 0 in the Linux build.
unsigned ansiCodePage();

// A path of 8-bit bytes as the program's file functions name it, for
// std::filesystem. On Windows through the ANSI code page, which MinGW's
// std::filesystem does not use: it takes each byte as a Latin-1 character, so
// that 0x80..0x9F (Windows-1252's dashes, quotes, Š, Œ, ...) name other files.
std::filesystem::path fileSystemPath(const std::string& bytes);

// The reverse: a path as the program's bytes (UTF-8 on Windows).
std::string pathBytes(const std::filesystem::path& path);

// lstrcmpW itself over the UTF-8 names, without the tie-break that
// compareCaptions adds. 0 in the Linux build.
int windowsCaptionOrder(const std::string& a, const std::string& b);

// Why a test of Unix file rights skips in the Windows build: fs::permissions
// there only sets the read-only flag, which a folder ignores and which
// neither Wine nor Windows treats as a missing read right.
inline constexpr const char* kNoUnixFileRights
    = "Windows has no Unix file rights (only a read-only flag), so the case cannot be set up here";

} // namespace testsupport
