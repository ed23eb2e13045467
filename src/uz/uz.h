#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

class Input;

// Where the encoder put each BWT block in the Huffman stream: enough for the
// check of a fresh .uz to decode its blocks at once.
struct BlockMap {
    std::vector<std::uint64_t> codeStarts; // the bit where a block's codes begin, from the table's first
    std::vector<std::uint32_t> symbols;    // its bytes in the MTF stream: its header, n + 1
    // For each block, kWalkChains - 1 rows of its sort: where its walk starts
    // its stretches after the first (only blocks of more than kFewestChained
    // bytes have them; the others hold n).
    std::vector<std::uint32_t> walkRows;
};

// The same bytes, made on up to threads threads of its own: every stage's
// work is split, a block at a time. map, when given, receives where each
// block went.
std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data, unsigned threads,
                                   BlockMap* map = nullptr);

// The same, of a content read a piece at a time, which is never held whole:
// memory stays within about 1.6 times the content, and 3 MB more a thread.
// Throws std::length_error for a content too large for the format.
std::vector<std::uint8_t> compress(std::string_view name, Input& data, unsigned threads, BlockMap* map = nullptr);

struct Package {
    std::string name; // UTF-8, as the header holds it in either form
    std::vector<std::uint8_t> data;
};

// Where the codec reads a .uz or a content from, a piece at a time.
class Input {
public:
    virtual ~Input() = default;
    // Up to count bytes into into, and 0 only at the end. May throw what it
    // likes; the codec lets it through.
    virtual std::size_t read(std::uint8_t* into, std::size_t count) = 0;
    // The count of bytes it will give, where known.
    virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
    // Starts again from the first byte; false where it cannot.
    virtual bool restart() { return false; }
};

// Bytes held in memory as an Input.
class BytesInput : public Input {
public:
    explicit BytesInput(std::span<const std::uint8_t> data) : m_data(data) {}
    std::size_t read(std::uint8_t* into, std::size_t count) override;
    std::optional<std::uint64_t> size() const override { return m_data.size(); }
    bool restart() override
    {
        m_pos = 0;
        return true;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

// Where a decoder puts the content, a piece at a time. May throw what it
// likes, to stop the decoder (at a difference, say); the decoder lets it
// through.
class Output {
public:
    virtual ~Output() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// A .uz read from an Input as it is decoded: memory stays small (a few
// MB, and about 2.5 MB more for each thread) whatever the file's size.
class Decoder {
public:
    // Reads the signature and the name, at most 530 bytes, and throws
    // FormatError when either breaks the format. threads: how many blocks
    // are undone at once (at most 8).
    explicit Decoder(Input& in, unsigned threads = 1);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The name that the header stores (UTF-8). Which names may be written is
    // the program's to decide.
    const std::string& name() const;

    // The content, to out, once. Throws FormatError when the rest of the
    // file breaks the format (anything after its stream included), or when
    // the content would grow past maxSize bytes; what reached out by then is
    // not the content.
    void decode(Output& out, std::uint64_t maxSize = kDefaultMaxSize);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The name and content that file holds, in either signature's form, as
// Decoder gives them.
Package decompress(std::span<const std::uint8_t> file, std::uint64_t maxSize = kDefaultMaxSize, unsigned threads = 1);

// True when file holds name (UTF-8) and data exactly. It decodes only as far as the
// first difference and keeps nothing of what it decodes. Throws FormatError
// when file breaks the format before a difference shows.
bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data,
               unsigned threads = 1);

// decodesTo on up to threads threads, for a .uz that compress has just made
// with map: its blocks decode at once, and each block's walk in stretches at
// once. The map is not trusted: a file that is not as it says is decoded the
// plain way, with the same answer.
bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data,
               unsigned threads, const BlockMap& map);

// The same against a content read a piece at a time, which is read again
// from its start (restart) should the map not hold; FormatError when it
// cannot be.
bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, Input& data, unsigned threads,
               const BlockMap& map);

// How a .uz stands to a name and a content.
struct Comparison {
    enum class Kind { Same, OtherName, OtherBytes, Shorter };
    Kind kind = Kind::Same;
    std::string name;            // OtherName: the one it holds
    std::uint64_t contentSize{}; // Shorter: the bytes it holds, all equal to the first of the content's
};

// file against name and data, each read a piece at a time and decoded only as
// far as the first difference. Throws FormatError when file breaks the
// format before a difference shows.
Comparison compare(Input& file, std::string_view name, Input& data, unsigned threads = 1);

// The largest .uz that a file of contentSize bytes can give, any name and
// either form: a .uz larger than this cannot hold that file.
std::uint64_t largestFileFor(std::uint64_t contentSize);

} // namespace uz
