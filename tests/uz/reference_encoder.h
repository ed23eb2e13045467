#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The .uz encoder written the slow way, each stage as the format page tells
// it: the BWT with a general sort and the page's comparison, the Huffman
// tree's list and its codes spelled out bit by bit. The fast encoder must
// give the same bytes.
namespace uzreference {

// The signature and the name, whatever its bytes, with the name's length as
// a compact index of any size.
void appendHeader(std::vector<std::uint8_t>& out, std::string_view name);

std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data);

} // namespace uzreference
