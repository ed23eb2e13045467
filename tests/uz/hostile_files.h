#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Files that break the .uz format, one for each way, built here from the
// encoder's stages and by hand. The decoder must refuse each, with the phrase
// given, and mossvane-uz decompress must write nothing for it.
namespace uztest {

struct HostileFile {
    std::string what;
    std::vector<std::uint8_t> bytes;
    std::string message; // part of what the refusal says
};

// A failing case shows its row by name, not as a dump of its bytes.
inline void PrintTo(const HostileFile& file, std::ostream* out)
{
    *out << file.what;
}

std::vector<HostileFile> hostileFiles();

// Valid files whose names mossvane-uz decompress refuses to write, with the
// phrase of its refusal; the decoder returns each name as it is.
std::vector<HostileFile> refusedNames();

// A valid .uz of name (the 8-bit form's bytes, Latin-1 or as given) and
// data, for tests that break one part of it.
std::vector<std::uint8_t> validFile(const std::string& name, const std::string& data);

} // namespace uztest
