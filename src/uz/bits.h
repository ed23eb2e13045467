/*
 * Converts integers by shifts, so the host's byte order does not matter; the pointers need four
 * accessible bytes.
 */
#pragma once

#include <cstdint>
#include <vector>

// The format's integers: 32 bits, little-endian, signed.
namespace uz::bits {

inline void storeInt(std::uint8_t* at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (unsigned k = 0; k < 4; ++k)
        at[k] = static_cast<std::uint8_t>(u >> (8 * k));
}

inline void appendInt(std::vector<std::uint8_t>& out, std::int32_t value)
{
    out.resize(out.size() + 4);
    // The pointer is taken after the resize, which may move the buffer.
    storeInt(out.data() + out.size() - 4, value);
}

inline std::int32_t loadInt(const std::uint8_t* at)
{
    std::uint32_t u = 0;
    // Widened before the shift: 0x80 << 24 would not fit a signed int.
    for (unsigned k = 0; k < 4; ++k)
        u |= std::uint32_t{at[k]} << (8 * k);
    return static_cast<std::int32_t>(u);
}

} // namespace uz::bits
