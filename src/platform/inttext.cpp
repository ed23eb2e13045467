/*
 * Converts a whole text to a signed 32-bit integer in one pass from left to right. strToInt skips
 * blanks, picks hexadecimal or decimal from the first characters, then gathers digits in 64 bits
 * and checks the limit after each one; hexDigit serves the hexadecimal branch. Neither function
 * keeps state, and bad input comes back as a value, not an exception.
 */
#include "platform/inttext.h"

namespace platform {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> strToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return std::nullopt;

    // Hexadecimal: 32 bits taken as they stand, so $FFFFFFFF is -1, the way
    // the framework's conversion treats them. A sign is not allowed here.
    std::size_t hexStart = std::string_view::npos;
    // A zero counts as a prefix only with an x behind it, so "x1F" gives 31 while "010" falls
    // through to decimal and gives 10.
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;
    if (hexStart != std::string_view::npos) {
        if (hexStart == text.size())
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t j = hexStart; j < text.size(); ++j) {
            const int digit = hexDigit(text[j]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
            // Checking after each digit keeps value below 2^32 before the next multiplication, so
            // 64 bits cannot wrap however long the text is.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Decimal must fit as written: 2147483647 at most, -2147483648 at least.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > limit)
            return std::nullopt;
    }
    // Negated in 64 bits because 2147483648, the magnitude of the lowest value, does not fit a
    // positive int32_t.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
}

} // namespace platform
