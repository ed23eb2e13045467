#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The .uz file of the game's download redirects: its encoder, byte for byte as
// the game's own tool writes it, and a decoder that trusts nothing it reads.
// Bytes in, bytes out; no file is touched here.
namespace uz {

// A .uz that breaks the format. what() says what is wrong in a short phrase.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::int32_t kSignature = 1234;

// The clients refuse longer names, and a file system rarely takes more.
inline constexpr std::size_t kMaxNameLength = 255;

inline constexpr std::uint64_t kDefaultMaxSize = 2ull << 30;

// The .uz of data, with name (Latin-1 bytes, without folder) in its header.
// Throws std::invalid_argument for an empty name, one holding a zero byte or
// one longer than kMaxNameLength, and std::length_error for data too large
// for the format (about 2 GB). Sorts up to 8 blocks at once on threads of its
// own, as many as the machine has cores.
std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data);

struct Package {
    std::string name;               // Latin-1 bytes, as the header holds them
    std::vector<std::uint8_t> data;
};

// The name and content that file holds. Throws FormatError when file breaks
// the format, when its name is not a plain file name (empty, "." or "..", a
// separator, ':' or a control character, longer than kMaxNameLength), or when
// the content would grow past maxSize bytes.
Package decompress(std::span<const std::uint8_t> file, std::uint64_t maxSize = kDefaultMaxSize);

// True when file holds name and data exactly. It decodes only as far as the
// first difference and keeps nothing of what it decodes. Throws FormatError
// when file breaks the format before a difference shows.
bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data);

// Why name (Latin-1 bytes) may not be the name of a .uz's file, as a short
// phrase; nullptr when it may. decompress refuses such a name: it could
// reach outside the .uz's folder or mislead whoever reads it. Names that
// Windows keeps for devices (CON, NUL, COM1 and so on) are refused
// everywhere, for a .uz is mostly read on Windows.
const char* nameProblem(std::string_view name);

} // namespace uz
