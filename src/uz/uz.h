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
// The second form's, with an RLE stage between MTF and Huffman, which later
// engines read and the game's compress never writes: read, not written.
inline constexpr std::int32_t kSecondSignature = 5678;

// The clients refuse longer names, and a file system rarely takes more.
inline constexpr std::size_t kMaxNameLength = 255;

inline constexpr std::uint64_t kDefaultMaxSize = 2ull << 30;

// The .uz of data, with name (UTF-8, without folder) in its header: in the
// game's 8-bit form when every character is below U+0100, else in its
// 16-bit form. Throws std::invalid_argument for a name that is empty, not
// UTF-8, holds a zero or is longer than kMaxNameLength characters (UTF-16
// code units in the 16-bit form), and std::length_error for data too large
// for the format (about 2 GB).
std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data);

// The same bytes, made on up to threads threads of its own: every stage's
// work is split (blocks for the sort, stretches for MTF and Huffman).
std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data, unsigned threads);

struct Package {
    std::string name; // UTF-8, as the header holds it in either form
    std::vector<std::uint8_t> data;
};

// The name and content that file holds, in either signature's form. The
// name is whatever the header stores: which names may be written is the
// program's to decide. Throws FormatError when file breaks the format
// (anything after its stream included), or when the content would grow past
// maxSize bytes.
Package decompress(std::span<const std::uint8_t> file, std::uint64_t maxSize = kDefaultMaxSize);

// True when file holds name (UTF-8) and data exactly. It decodes only as far as the
// first difference and keeps nothing of what it decodes. Throws FormatError
// when file breaks the format before a difference shows.
bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data);

} // namespace uz
