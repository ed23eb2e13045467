#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Files are read as text and the codec works on bytes: the same octets either way.
namespace testsupport {

inline std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

inline std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace testsupport
