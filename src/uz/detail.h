#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The encoder's stages one by one, for tests that build streams of their own
// (hostile ones among them) at any stage.
namespace uz::detail {

// The clients take no longer BWT block.
inline constexpr std::size_t kMaxBlock = 0x40000;

// A block's walk (n steps) in kWalkChains stretches of walkStride(n) steps,
// the last one shorter: a check that knows the row each stretch starts at
// walks them all at once. A block of n above kFewestChained has exactly
// kWalkChains stretches.
inline constexpr std::size_t kWalkChains = 8;
inline constexpr std::size_t kFewestChained = 56;
constexpr std::size_t walkStride(std::size_t n)
{
    return (n + kWalkChains - 1) / kWalkChains;
}

// The signature and the name as the game stores a string.
void appendHeader(std::vector<std::uint8_t>& out, std::string_view name);

std::vector<std::uint8_t> rleEncode(std::span<const std::uint8_t> data);

// Every block of the RLE stream: its n, first and last, then its n + 1 bytes.
std::vector<std::uint8_t> bwtEncode(std::span<const std::uint8_t> rle);

// Moves to front, in place, with the list starting 0, 1, ..., 255.
void mtfEncode(std::span<std::uint8_t> data);

// Total, then the table and the codes as a bit stream.
void huffmanEncode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

} // namespace uz::detail
