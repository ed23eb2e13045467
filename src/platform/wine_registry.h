#pragma once

#include "platform/registry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Wine keeps HKEY_LOCAL_MACHINE in the text file system.reg of its prefix:
//
//   WINE REGISTRY Version 2
//   #arch=win64
//   [Software\\Wow6432Node\\Example] 1700000000
//   "Name"="C:\\Some\\Path"
//   "Expand"=str(2):"%SystemRoot%\\x"
//   "Number"=dword:00000001
//   "Blob"=hex:01,02,03
//
// Long hex data goes on over the next lines, each but the last ending in "\".
// These functions read that format (on both builds); the prefix's own
// folders are the Linux half's (posix/registry.cpp). They never write the
// file.
namespace platform::wine {

// The most of system.reg that is read; a larger file counts as no registry.
// A fresh prefix's file is a few MiB and one with many programs installed a
// few tens, while the text form of the largest hive Windows itself loads
// (2 GiB of binary cells) would not fit a 32-bit program's memory at all.
// 256 MiB is far past any real prefix and still a bounded cost at start-up.
inline constexpr std::size_t kMaxRegistryFileSize = std::size_t{256} << 20;

// Linux only. The prefix that wine itself would use: $WINEPREFIX, else $HOME/.wine.
// Empty when neither variable is set.
std::string prefixDirectory();

// The value of the key in the registry file text, the key path matched
// without regard to letter case. nullopt when the text is not a registry file
// or has no such key.
std::optional<RegistryValue> findValue(std::string_view fileText, std::string_view keyPath, std::string_view valueName);

// As findValue, in the view a 32-bit program has: in a 64-bit prefix its keys
// below Software live below Software\Wow6432Node.
std::optional<RegistryValue> findValue32(std::string_view fileText, std::string_view keyPath,
                                         std::string_view valueName);

// Two names alike as the registry compares them: ASCII and Latin-1 letters
// folded.
bool sameName(std::string_view a, std::string_view b);

// Linux only. The Windows path as a path below the prefix's dosdevices links (c: usually
// leads to drive_c, z: to /). Doubled separators collapse into one; "." and
// ".." are resolved first, as Windows does, so ".." at the drive's root stays
// there and the path never leaves its drive; each part
// takes the letter case of an existing entry that matches it without regard
// to case. A path ending in a separator keeps one. Empty when the path has no
// drive letter or its drive leads to no folder.
std::string nativePath(const std::string& prefix, const std::string& windowsPath);

} // namespace platform::wine
