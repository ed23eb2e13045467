#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The header's name: UTF-8 in the library's interface, the game's 8-bit
// (Latin-1) or 16-bit (UTF-16) form in the file.
namespace uz::names {

// The code points of well-formed UTF-8 (no overlong forms, no surrogates);
// nullopt for anything else.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text);

void appendUtf8(std::string& out, char32_t point);

// The UTF-16 code units of the code points.
std::u16string toUtf16(const std::vector<char32_t>& points);

// The UTF-8 of UTF-16 code units; nullopt for an unpaired surrogate.
std::optional<std::string> fromUtf16(std::u16string_view units);

// The compact index of value: 1 to 5 bytes.
void appendCompactIndex(std::vector<std::uint8_t>& out, std::int32_t value);

} // namespace uz::names
