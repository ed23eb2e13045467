#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// The Windows-1252 bytes of a UTF-8 text; nullopt when the text is not valid
// UTF-8 or holds a character that code page lacks.
std::optional<std::string> toWindows1252(std::string_view utf8);

// The UTF-8 spelling of Windows-1252 bytes; nullopt for a byte that the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<std::string> fromWindows1252(std::string_view bytes);

// A name from a test table, written in UTF-8, as this platform's paths and
// captions hold it: unchanged, as both builds keep names in UTF-8. nullopt
// in the Windows build for a name beyond Windows-1252, for which the tables
// (written for its letters) say nothing there.
std::optional<std::string> nativeName(std::string_view utf8);

} // namespace testsupport
