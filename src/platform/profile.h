#pragma once

#include <string>
#include <vector>

// A Windows profile (INI) file: [section] headers and key=value lines. Section
// and key names match without regard to letter case (A-Z only). As with the
// Windows profile functions, blanks around names and values are dropped, a
// value in matching quotes loses them, lines starting with ';' are comments,
// and only the first section of a name and its first key of a name count.
namespace platform {

// The value, cut to 2047 characters, or def when the file, section or key is
// missing or cannot be read.
std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& def);

// The value read as an integer: decimal, or hexadecimal after "0x", "0X" or
// "$" (see strToInt, without its bare "x" prefix). def when it is missing or
// not an integer.
int readProfileInt(const std::string& file, const std::string& section, const std::string& key, int def);

struct ProfileEntry {
    std::string key;
    std::string value;
};

// Sets the keys of the section in one replacement of the file, keeping every
// other section, key, comment and line. A new file holds "[section]" and the
// keys as "key=value" in the order given. An existing key is changed in
// place; a new key goes after the last key of its section, a new section at
// the end. CR, LF and CR LF each end a line; added lines take the line end of
// the file's first line, and a new file gets the system's ("\n", on Windows
// "\r\n"). The file is locked and replaced as editFileLocked does it, so a
// failure never leaves a half-written file. Returns false on failure, also
// for a section, key or value that could not be read back as written (line
// breaks, "]" in a section, "=" in a key); the file is then left as it was.
bool writeProfileStrings(const std::string& file, const std::string& section, const std::vector<ProfileEntry>& entries);

// writeProfileStrings with one key.
bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

} // namespace platform
