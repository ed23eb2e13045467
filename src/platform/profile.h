#pragma once

#include <string>

// A Windows profile (INI) file: [section] headers and key=value lines. Section
// and key names match without regard to letter case.
namespace platform {

// The value, cut to 2047 characters, or def when the file, section or key is
// missing or cannot be read.
std::string readProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& def);

// The value read as an integer (see strToInt), or def when it is missing or
// not an integer.
int readProfileInt(const std::string& file, const std::string& section,
                   const std::string& key, int def);

// Sets the key, keeping every other section, key, comment and line. A new file
// holds "[section]" and "key=value". The file is replaced atomically: a
// temporary file in the same folder is written, flushed and renamed over it,
// so a failure never leaves a half-written file. Returns false on failure.
bool writeProfileString(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value);

} // namespace platform
