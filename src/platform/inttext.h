#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The value of a hexadecimal digit, or -1 for any other character.
int hexDigit(char c);

// The framework's integer text rule: any number of leading blanks, then
// either an optional sign and decimal digits, or without a sign a hexadecimal
// number introduced by "$", "x", "X", "0x" or "0X". Nothing may follow and the
// value must fit in 32 bits: decimal from -2147483648 to 2147483647, and
// hexadecimal up to $FFFFFFFF, whose bits are taken as they stand ($FFFFFFFF
// is -1). Only blanks (' ') are skipped, not tabs. nullopt when the text
// breaks the rule.
std::optional<std::int32_t> strToInt(std::string_view text);

} // namespace platform
