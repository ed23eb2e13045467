#pragma once

// Text as the program keeps it: UTF-8. One decoder for every part, both
// builds and the .uz codec; UTF-16, which Windows, Wine's registry and the
// .uz header's wide names hold; and Windows-1252, the game's code page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

// The code point of the UTF-8 sequence at text[pos], moving pos past it; or
// nullopt, leaving pos, when no valid sequence starts there (overlong forms
// and surrogates are not valid).
inline std::optional<char32_t> decode(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size())
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(pos + k) & 0xC0u) != 0x80u)
            return std::nullopt;
        code = (code << 6) | (byte(pos + k) & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    pos += length;
    return code;
}

// Appends the UTF-8 of the code point (at most U+10FFFF).
inline void append(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// The characters of the bytes 0x80 to 0x9F in Windows-1252; 0 where it has
// none. Its other bytes are those of Latin-1.
inline constexpr char32_t kWindows1252From0x80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte (0x80 to 0x9F) of a code point beyond Latin-1, or 0.
constexpr int windows1252Place(char32_t codePoint)
{
    if (codePoint < 0x100)
        return 0;
    for (int i = 0; i < 32; ++i)
        if (kWindows1252From0x80[i] == codePoint)
            return 0x80 + i;
    return 0;
}

} // namespace platform::utf8

namespace platform::utf16 {

// Appends the UTF-16 of the code point (at most U+10FFFF).
inline void append(std::u16string& out, char32_t point)
{
    if (point < 0x10000) {
        out.push_back(static_cast<char16_t>(point));
        return;
    }
    const char32_t rest = point - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (rest >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (rest & 0x3FF)));
}

// The code point at text[pos], moving pos past it; or nullopt, leaving pos,
// for a surrogate that is not half of a pair.
inline std::optional<char32_t> decode(std::u16string_view text, std::size_t& pos)
{
    const char32_t unit = text[pos];
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (pos + 1 == text.size() || text[pos + 1] < 0xDC00 || text[pos + 1] > 0xDFFF)
            return std::nullopt;
        const char32_t low = text[pos + 1];
        pos += 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    ++pos;
    return unit;
}

} // namespace platform::utf16
