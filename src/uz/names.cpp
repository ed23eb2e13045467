/*
 * Converts text between UTF-8, code points and UTF-16, and writes signed integers in a
 * variable-length byte form. Text goes through single code points both ways, and both decoders
 * stop at the first failure with nullopt, dropping the partial result.
 */
#include "uz/names.h"

#include "platform/text.h"

namespace uz::names {

std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        // The loop header has no step, so decode itself has to move i forward.
        const auto point = platform::utf8::decode(text, i);
        if (!point)
            return std::nullopt;
        points.push_back(*point);
    }
    return points;
}

void appendUtf8(std::string& out, char32_t point)
{
    platform::utf8::append(out, point);
}

std::u16string toUtf16(const std::vector<char32_t>& points)
{
    std::u16string units;
    for (const char32_t point : points)
        platform::utf16::append(units, point);
    return units;
}

std::optional<std::string> fromUtf16(std::u16string_view units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size();) {
        const auto point = platform::utf16::decode(units, i);
        if (!point)
            return std::nullopt;
        appendUtf8(out, *point);
    }
    return out;
}

void appendCompactIndex(std::vector<std::uint8_t>& out, std::int32_t value)
{
    // Bit 7 of the first byte the sign, bit 6 "more follows" and 6 bits of
    // the magnitude; then 7 bits a byte, the fifth byte holding the last 8.
    const bool negative = value < 0;
    // Negating as unsigned avoids signed overflow for INT32_MIN, whose magnitude is 0x80000000.
    std::uint32_t rest = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::uint8_t lead = static_cast<std::uint8_t>((negative ? 0x80 : 0) | (rest & 0x3F));
    rest >>= 6;
    // For 64 the low six bits are 0 and rest is 1, giving 0x40 0x01.
    out.push_back(static_cast<std::uint8_t>(lead | (rest != 0 ? 0x40 : 0)));
    for (int k = 1; rest != 0 && k < 5; ++k) {
        // 27 bits are already written, so at most 5 remain and no continuation flag is needed.
        if (k == 4) {
            out.push_back(static_cast<std::uint8_t>(rest));
            break;
        }
        const auto part = static_cast<std::uint8_t>(rest & 0x7F);
        rest >>= 7;
        out.push_back(static_cast<std::uint8_t>(part | (rest != 0 ? 0x80 : 0)));
    }
}

} // namespace uz::names
