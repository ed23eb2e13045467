#pragma once

// Text as the program keeps it: UTF-8. One decoder for every part, both
// builds and the .uz codec.
#include <cstddef>
#include <cstdint>
#include <optional>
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

} // namespace platform::utf8
