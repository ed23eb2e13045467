#pragma once

#include <optional>
#include <string>

// Read access to the system registry below HKEY_LOCAL_MACHINE. On Linux this
// is the registry of the Wine prefix that wine itself would use.
namespace platform {

struct RegistryValue {
    enum class Kind {
        Missing, // the key exists, the value does not
        Text,    // a plain or an expandable string
        Other,   // any other type
    };
    Kind kind = Kind::Missing;
    // For Text: the string up to its first NUL, not expanded. Empty otherwise.
    std::string text;
};

// The value valueName of the key keyPath (relative to HKEY_LOCAL_MACHINE,
// parts separated by "\", letter case ignored), read in the 32-bit view and
// with read access only. nullopt when the key is missing or cannot be opened.
std::optional<RegistryValue> readLocalMachineValue(const std::string& keyPath, const std::string& valueName);

// A path as the registry holds it ("C:\UT\") as a path of this system. On
// Windows the path itself. On Linux the drive is mapped through the prefix's
// dosdevices links; empty when the path has no drive letter or its drive is
// not mapped.
std::string nativePathFromWindowsPath(const std::string& windowsPath);

} // namespace platform
