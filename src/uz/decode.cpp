#include "uz/detail.h"
#include "uz/uz.h"

#include "uz/bits.h"
#include "uz/names.h"
#include "uz/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

// Every count and length here comes from a file off the internet. Nothing is
// allocated by a count until the data has shown it to be real, the table is
// read without recursion, and each stage's work is bounded by what it emits.
// The file is read a window at a time and the content leaves a piece at a
// time, so memory does not grow with either.
namespace uz {

namespace {

using detail::kMaxBlock;

[[noreturn]] void fail(const char* what)
{
    throw FormatError(what);
}

// The most threads that undo blocks at once: each holds about 2.5 MB, and
// more gain little, the codes before them being read on one.
constexpr unsigned kMaxThreads = 8;

// The file's bytes from the read position on, a window at a time.
class InputWindow {
public:
    static constexpr std::size_t kWindow = std::size_t{1} << 20;

    explicit InputWindow(Input& in) : m_in(in) {}

    // At least count bytes (at most kWindow) from the read position on, or
    // all that the file has left, which ended() then tells. The buffer grows
    // to what is asked, so that a small file costs little.
    void want(std::size_t count)
    {
        if (available() >= count || m_ended)
            return;
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, available());
            m_end -= m_pos;
            m_pos = 0;
        }
        if (m_buffer.size() < 2 * count)
            m_buffer.resize(std::min(std::max(2 * count, 2 * m_buffer.size()), 2 * kWindow));
        while (m_end < count && !m_ended) {
            const std::size_t got = m_in.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
            m_end += got;
            m_ended = got == 0;
        }
    }

    bool ended() const { return m_ended; }
    std::size_t available() const { return m_end - m_pos; }
    std::span<const std::uint8_t> bytes() const { return {m_buffer.data() + m_pos, available()}; }
    // The bytes of the file before the read position.
    std::uint64_t offset() const { return m_consumed; }

    void consume(std::size_t count)
    {
        m_pos += count;
        m_consumed += count;
    }

private:
    Input& m_in;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_consumed = 0;
    bool m_ended = false;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t used() const { return m_pos; }
    std::size_t left() const { return m_data.size() - m_pos; }

    std::uint8_t byte(const char* whenShort)
    {
        if (left() < 1)
            fail(whenShort);
        return m_data[m_pos++];
    }

    std::int32_t integer(const char* whenShort)
    {
        if (left() < 4)
            fail(whenShort);
        const std::int32_t value = bits::loadInt(m_data.data() + m_pos);
        m_pos += 4;
        return value;
    }

    std::span<const std::uint8_t> take(std::size_t count)
    {
        const auto part = m_data.subspan(m_pos, count);
        m_pos += count;
        return part;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

struct Header {
    std::string name;       // UTF-8
    bool secondRle = false; // the second form: an RLE stage between MTF and Huffman
};

// The signature, the longest compact index and the longest name in its
// 16-bit form.
constexpr std::size_t kLongestHeader = 4 + 5 + 2 * (kMaxNameLength + 1);

Header readHeader(InputWindow& window)
{
    window.want(kLongestHeader);
    ByteReader in(window.bytes());
    Header header;
    const std::int32_t signature = in.integer("the file is too short for a .uz");
    if (signature != kSignature && signature != kSecondSignature)
        fail("the signature is not that of a .uz");
    header.secondRle = signature == kSecondSignature;
    constexpr const char* kShort = "the file ends inside the name's length";
    const std::uint8_t lead = in.byte(kShort);
    std::uint64_t length = lead & 0x3Fu;
    bool more = (lead & 0x40u) != 0;
    for (unsigned shift = 6; more && shift <= 27; shift += 7) {
        const std::uint8_t next = in.byte(kShort);
        if (shift == 27) {
            length |= std::uint64_t{next} << shift;
            more = false;
        } else {
            length |= std::uint64_t{next & 0x7Fu} << shift;
            more = (next & 0x80u) != 0;
        }
    }
    // A negative count: the 16-bit form, two bytes a code unit.
    const bool wide = (lead & 0x80u) != 0;
    const std::uint64_t unit = wide ? 2 : 1;
    if (length == 0)
        fail("the name's length is zero");
    // The window holds any name that is not too long.
    if (length > in.left() / unit)
        fail(window.ended() ? "the name runs past the end of the file" : "the name is longer than 255 characters");
    if (length - 1 > kMaxNameLength)
        fail("the name is longer than 255 characters");
    const auto bytes = in.take(static_cast<std::size_t>(length * unit));
    if (bytes.back() != 0 || bytes[bytes.size() - unit] != 0)
        fail("the name lacks its terminating zero");
    if (!wide) {
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            names::appendUtf8(header.name, bytes[i]);
    } else {
        std::u16string units(static_cast<std::size_t>(length) - 1, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        auto name = names::fromUtf16(units);
        if (!name)
            fail("the name is not valid UTF-16");
        header.name = std::move(*name);
    }
    if (header.name.find('\0') != std::string::npos)
        fail("the name holds a zero character");
    window.consume(in.used());
    return header;
}

// Bits of a window, least significant bit first, from a bit within its first
// byte; beyond the window's end it reads as zeros, and the decoder checks its
// position against bitCount().
class BitReader {
public:
    BitReader(std::span<const std::uint8_t> data, std::uint64_t position) : m_data(data), m_pos(position) {}

    std::uint64_t bitCount() const { return std::uint64_t{m_data.size()} * 8; }
    std::uint64_t position() const { return m_pos; }
    std::uint64_t left() const { return m_pos < bitCount() ? bitCount() - m_pos : 0; }
    void skip(unsigned count) { m_pos += count; }

    // At least the next 56 bits, the next one lowest.
    std::uint64_t peek() const
    {
        const std::uint64_t at = m_pos / 8;
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (at + 8 <= m_data.size()) {
                std::memcpy(&word, m_data.data() + at, 8);
                return word >> (m_pos % 8);
            }
        }
        for (unsigned k = 0; k < 8 && at + k < m_data.size(); ++k)
            word |= std::uint64_t{m_data[static_cast<std::size_t>(at + k)]} << (8 * k);
        return word >> (m_pos % 8);
    }

    unsigned bit()
    {
        const std::uint64_t at = m_pos / 8;
        const unsigned value = at < m_data.size() ? (m_data[static_cast<std::size_t>(at)] >> (m_pos % 8)) & 1u : 0u;
        ++m_pos;
        return value;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::uint64_t m_pos;
};

// The Huffman table and the codes after it, decoded through a table of the
// next kFastBits bits; longer codes walk the tree from there. The codes are
// read from the window as far as its bytes go: no code is begun that could
// end beyond them, until the file has no more.
class HuffmanDecoder {
public:
    HuffmanDecoder(InputWindow& window, std::uint32_t total) : m_window(window), m_left(total)
    {
        // The longest table: 255 inner nodes and 256 leaves.
        window.want((kMaxLeaves - 1 + 9 * kMaxLeaves + 7) / 8 + 8);
        BitReader in(window.bytes(), 0);
        readTable(in);
        m_codeStart = in.position();
        window.consume(static_cast<std::size_t>(in.position() / 8));
        m_bit = static_cast<unsigned>(in.position() % 8);
        const auto [shortest, longest] = codeLengths();
        if (total > 0 && shortest == 0)
            fail("the Huffman table holds a lone leaf for data that is not empty");
        m_shortest = shortest;
        m_longest = longest;
        checkTotalOnceEnded();
        buildFastTable();
    }

    std::uint64_t left() const { return m_left; }
    unsigned shortestCode() const { return m_shortest; }
    // Where the codes begin: the bit after the table, counted from the
    // table's first.
    std::uint64_t codeStart() const { return m_codeStart; }

    // count symbols of stream (the bit stream from the table's first bit on)
    // from the bit at, into out: the bit after them, which may lie past the
    // stream's end (where it reads zeros).
    std::uint64_t decodeAt(std::span<const std::uint8_t> stream, std::uint64_t at, std::uint8_t* out,
                           std::size_t count) const
    {
        BitReader in(stream, at);
        decodeFrom(in, out, count);
        return in.position();
    }

    // Once every symbol is decoded: the stream must end with them, padded to
    // a whole byte. A whole byte more is not the game's: a Total lowered
    // past a block's end, or a second .uz joined on.
    void finish()
    {
        m_window.want(2);
        if (m_window.available() * 8 - m_bit >= 8)
            fail("data follows the end of the .uz's stream");
    }

    // The next count symbols (count at most left()). The reader is worked on
    // in a local: a store to out could alias it and force reloads. Past the
    // file's end it reads zeros, so its position is checked once, before
    // anything decoded is used.
    void decode(std::uint8_t* out, std::size_t count)
    {
        while (count > 0) {
            // Enough for the codes, to the window's size.
            m_window.want(static_cast<std::size_t>(
                std::min<std::uint64_t>(InputWindow::kWindow, std::uint64_t{count} * m_longest / 8 + 16)));
            checkTotalOnceEnded();
            std::size_t piece = count;
            if (!m_window.ended()) {
                // Whole codes only, and the 64 bits that peek reads ahead.
                const std::uint64_t bitsThere = std::uint64_t{m_window.available()} * 8 - m_bit - 64;
                piece = std::min<std::size_t>(count, static_cast<std::size_t>(bitsThere / m_longest));
            }
            BitReader in(m_window.bytes(), m_bit);
            decodeFrom(in, out, piece);
            if (in.position() > in.bitCount())
                fail("the Huffman codes run out of bits");
            m_window.consume(static_cast<std::size_t>(in.position() / 8));
            m_bit = static_cast<unsigned>(in.position() % 8);
            m_left -= piece;
            out += piece;
            count -= piece;
        }
    }

private:
    static constexpr unsigned kFastBits = 11;
    static constexpr std::size_t kFastSize = std::size_t{1} << kFastBits;
    // A full binary tree of 256 leaves has 255 inner nodes.
    static constexpr std::size_t kMaxLeaves = 256;
    static constexpr std::size_t kMaxNodes = 2 * kMaxLeaves - 1;

    struct Fast {
        std::int16_t node;   // where to go on, or -1 when the code is that short
        std::uint8_t symbol; // the leaf's, for node -1
        std::uint8_t length;
    };

    void decodeFrom(BitReader& reader, std::uint8_t* out, std::size_t count) const
    {
        BitReader in = reader;
        for (std::size_t i = 0; i < count; ++i) {
            const Fast entry = m_fast[in.peek() & (kFastSize - 1)];
            in.skip(entry.length);
            if (entry.node < 0) {
                out[i] = entry.symbol;
                continue;
            }
            auto node = static_cast<std::size_t>(entry.node);
            while (!m_leaf[node])
                node = static_cast<std::size_t>(m_child[node][in.bit()]);
            out[i] = m_symbol[node];
        }
        reader = in;
    }

    // Once the window holds the rest of the file, the symbols left must fit
    // in its bits, each at least as long as the shortest code.
    void checkTotalOnceEnded() const
    {
        if (m_window.ended() && m_left * m_shortest > std::uint64_t{m_window.available()} * 8 - m_bit)
            fail("the Huffman total is larger than its bit stream can hold");
    }

    // Preorder, with the places still to fill on a stack of its own: a run of
    // 1 bits only grows the stack until the leaf count gives out.
    void readTable(BitReader& in)
    {
        constexpr const char* kShort = "the Huffman table runs out of bits";
        constexpr const char* kTooMany = "the Huffman table describes more than 256 leaves";
        std::size_t leaves = 0;
        std::size_t inner = 0;
        const auto readNode = [&]() -> std::int16_t {
            if (in.left() < 1)
                fail(kShort);
            const auto id = static_cast<std::size_t>(m_nodes++);
            if (in.bit() == 1) {
                if (++inner >= kMaxLeaves)
                    fail(kTooMany);
                m_leaf[id] = false;
            } else {
                if (++leaves > kMaxLeaves)
                    fail(kTooMany);
                if (in.left() < 8)
                    fail(kShort);
                m_leaf[id] = true;
                m_symbol[id] = static_cast<std::uint8_t>(in.peek() & 0xFFu);
                in.skip(8);
            }
            return static_cast<std::int16_t>(id);
        };

        struct Slot {
            std::int16_t parent;
            std::uint8_t child;
        };
        std::array<Slot, kMaxLeaves + 1> stack{};
        std::size_t depth = 0;
        const auto pushChildren = [&](std::int16_t id) {
            if (!m_leaf[static_cast<std::size_t>(id)]) {
                stack[depth++] = {id, 1};
                stack[depth++] = {id, 0};
            }
        };
        pushChildren(readNode());
        while (depth > 0) {
            const Slot slot = stack[--depth];
            const std::int16_t id = readNode();
            m_child[static_cast<std::size_t>(slot.parent)][slot.child] = id;
            pushChildren(id);
        }
    }

    // The depths of the shallowest and the deepest leaf.
    std::pair<unsigned, unsigned> codeLengths() const
    {
        std::array<std::pair<std::int16_t, unsigned>, kMaxNodes> queue{};
        std::size_t head = 0;
        std::size_t tail = 0;
        queue[tail++] = {0, 0};
        unsigned shortest = std::numeric_limits<unsigned>::max();
        unsigned longest = 0;
        while (head < tail) {
            const auto [node, depth] = queue[head++];
            if (m_leaf[static_cast<std::size_t>(node)]) {
                shortest = std::min(shortest, depth);
                longest = std::max(longest, depth);
                continue;
            }
            for (const std::int16_t child : m_child[static_cast<std::size_t>(node)])
                queue[tail++] = {child, depth + 1};
        }
        return {shortest, std::max(longest, 1u)};
    }

    void buildFastTable()
    {
        for (std::size_t bitsValue = 0; bitsValue < kFastSize; ++bitsValue) {
            std::int16_t node = 0;
            unsigned length = 0;
            while (!m_leaf[static_cast<std::size_t>(node)] && length < kFastBits) {
                node = m_child[static_cast<std::size_t>(node)][(bitsValue >> length) & 1u];
                ++length;
            }
            const auto at = static_cast<std::size_t>(node);
            m_fast[bitsValue] = m_leaf[at] ? Fast{-1, m_symbol[at], static_cast<std::uint8_t>(length)}
                                           : Fast{node, 0, static_cast<std::uint8_t>(length)};
        }
    }

    InputWindow& m_window;
    unsigned m_bit = 0; // of the window's first byte
    std::uint64_t m_codeStart = 0;
    std::uint64_t m_left;
    unsigned m_shortest = 0;
    unsigned m_longest = 1;
    int m_nodes = 0;
    std::array<std::array<std::int16_t, 2>, kMaxNodes> m_child{};
    std::array<bool, kMaxNodes> m_leaf{};
    std::array<std::uint8_t, kMaxNodes> m_symbol{};
    std::array<Fast, kFastSize> m_fast{};
};

class MoveToFrontDecoder {
public:
    MoveToFrontDecoder() { std::iota(m_list.begin(), m_list.end(), std::uint8_t{0}); }
    explicit MoveToFrontDecoder(const std::array<std::uint8_t, 256>& list) : m_list(list) {}

    // The list is worked on in a local, which a store to a byte cannot alias.
    void apply(std::span<std::uint8_t> data)
    {
        std::array<std::uint8_t, 256> list = m_list;
        for (std::uint8_t& b : data) {
            const std::uint8_t value = list[b];
            if (b < 16) {
                for (std::size_t i = b; i > 0; --i)
                    list[i] = list[i - 1];
            } else {
                std::memmove(list.data() + 1, list.data(), b);
            }
            list[0] = value;
            b = value;
        }
        m_list = list;
    }

    const std::array<std::uint8_t, 256>& list() const { return m_list; }

private:
    std::array<std::uint8_t, 256> m_list{};
};

// Where decoded bytes go: to an Output in pieces (Decoder), or compared
// (decodesTo).
class PieceOutput {
public:
    PieceOutput(Output& out, std::uint64_t maxSize) : m_out(out), m_max(maxSize), m_buffer(kFirstPiece) {}

    void append(const std::uint8_t* bytes, std::size_t count)
    {
        grow(count);
        while (count > 0) {
            const std::size_t part = std::min(count, m_buffer.size() - m_fill);
            std::memcpy(m_buffer.data() + m_fill, bytes, part);
            m_fill += part;
            bytes += part;
            count -= part;
            if (m_fill == m_buffer.size())
                flush();
        }
    }

    void fill(std::uint8_t b, std::size_t count)
    {
        grow(count);
        while (count > 0) {
            const std::size_t part = std::min(count, m_buffer.size() - m_fill);
            std::memset(m_buffer.data() + m_fill, b, part);
            m_fill += part;
            count -= part;
            if (m_fill == m_buffer.size())
                flush();
        }
    }

    void flush()
    {
        if (m_fill > 0)
            m_out.write(m_buffer.data(), m_fill);
        m_fill = 0;
        // A larger content goes out in larger pieces.
        if (m_buffer.size() < kPiece)
            m_buffer.resize(2 * m_buffer.size());
    }

private:
    static constexpr std::size_t kFirstPiece = std::size_t{1} << 16;
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    void grow(std::size_t count)
    {
        if (m_max - m_size < count)
            throw FormatError("the content is larger than the limit of " + std::to_string(m_max) + " bytes");
        m_size += count;
    }

    Output& m_out;
    std::uint64_t m_max;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_fill = 0;
};

struct Mismatch {};

// Compares each piece with the next bytes that expected gives, read a
// window at a time.
class ComparedOutput {
public:
    explicit ComparedOutput(Input& expected) : m_expected(expected), m_buffer(kFirstPiece) {}

    void append(const std::uint8_t* bytes, std::size_t count)
    {
        while (count > 0) {
            const std::span<const std::uint8_t> there = next();
            const std::size_t part = std::min(count, there.size());
            if (part == 0 || std::memcmp(there.data(), bytes, part) != 0)
                throw Mismatch{};
            m_pos += part;
            m_compared += part;
            bytes += part;
            count -= part;
        }
    }

    void fill(std::uint8_t b, std::size_t count)
    {
        while (count > 0) {
            const std::span<const std::uint8_t> there = next();
            const std::size_t part = std::min(count, there.size());
            if (part == 0)
                throw Mismatch{};
            for (std::size_t i = 0; i < part; ++i) {
                if (there[i] != b)
                    throw Mismatch{};
            }
            m_pos += part;
            m_compared += part;
            count -= part;
        }
    }

    void flush() {}

    std::uint64_t compared() const { return m_compared; }
    bool whole() { return next().empty(); }

private:
    static constexpr std::size_t kFirstPiece = std::size_t{1} << 16;
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    std::span<const std::uint8_t> next()
    {
        if (m_pos == m_end && !m_ended) {
            if (m_end == m_buffer.size() && m_buffer.size() < kPiece)
                m_buffer.resize(2 * m_buffer.size());
            m_end = m_expected.read(m_buffer.data(), m_buffer.size());
            m_pos = 0;
            m_ended = m_end == 0;
        }
        return {m_buffer.data() + m_pos, m_end - m_pos};
    }

    Input& m_expected;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_ended = false;
    std::uint64_t m_compared = 0;
};

template <class Out>
class RleDecoder {
public:
    explicit RleDecoder(Out& out) : m_out(out) {}

    // Bytes up to the one that needs a count go out in one piece. The state
    // is worked on in locals, which a store to a byte cannot alias.
    void feed(std::span<const std::uint8_t> data)
    {
        const std::uint8_t* at = data.data();
        const std::uint8_t* const end = at + data.size();
        std::uint8_t previous = m_previous;
        unsigned run = m_run;
        bool wantCount = m_wantCount;
        while (at < end) {
            if (wantCount) {
                const std::uint8_t count = *at++;
                // The clients take 2 to 4 as runs of five with nothing more.
                if (count < 2)
                    fail("an RLE count is below 2");
                if (count > 5)
                    m_out.fill(previous, count - 5u);
                run = 0;
                wantCount = false;
                continue;
            }
            const std::uint8_t* const begin = at;
            while (at < end) {
                const std::uint8_t b = *at++;
                if (b != previous) {
                    previous = b;
                    run = 1;
                } else if (++run == 5) {
                    wantCount = true;
                    break;
                }
            }
            m_out.append(begin, static_cast<std::size_t>(at - begin));
        }
        m_previous = previous;
        m_run = run;
        m_wantCount = wantCount;
    }

    void finish()
    {
        if (m_wantCount)
            fail("the data ends before an RLE count");
    }

private:
    Out& m_out;
    std::uint8_t m_previous = 0;
    unsigned m_run = 0;
    bool m_wantCount = false;
};

// A block's n, first and last, from its header; left is the count of stream
// bytes after the header.
struct BlockHead {
    std::size_t n;
    std::size_t first;
    std::size_t last;
};

BlockHead readBlockHead(const std::uint8_t* head, std::uint64_t left)
{
    const std::int32_t n = bits::loadInt(head);
    const std::int32_t first = bits::loadInt(head + 4);
    const std::int32_t last = bits::loadInt(head + 8);
    // The encoder writes no empty block; allowing one would let a file
    // spend time without producing anything.
    if (n <= 0)
        fail("a BWT block is empty or of negative length");
    if (static_cast<std::size_t>(n) > kMaxBlock)
        fail("a BWT block is longer than 0x40000 bytes");
    if (static_cast<std::uint64_t>(n) + 1 > left)
        fail("a BWT block is longer than the data left");
    if (first < 0 || first > n)
        fail("a BWT block's first is outside the block");
    if (last < 0 || last > n)
        fail("a BWT block's last is outside the block");
    return {static_cast<std::size_t>(n), static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

// Undoes one block's sort; a thread's own, for its scratch space.
class Unsorter {
public:
    // The n bytes that block (n + 1 bytes) is the sort of, with its first and
    // last, to out.
    void run(std::span<const std::uint8_t> sorted, std::size_t first, std::size_t last, std::uint8_t* out)
    {
        link<true>(sorted, last);
        const std::size_t size = sorted.size();
        const std::uint8_t* block = sorted.data();
        const std::uint32_t* next = m_next.data();
        const std::uint32_t* back = m_back.data();

        // The walk from first is one chain of loads, each waiting on the
        // last. In a block the encoder wrote it ends at index n (the position
        // that holds nothing sorts last), so its second half can be walked
        // back from there at the same time. Where the halves do not meet, the
        // second half is walked forward again.
        const std::size_t n = size - 1;
        const std::size_t walked = n / 2;
        const std::size_t middle = n - walked;
        // A block that the encoder wrote is one cycle through all its n + 1
        // places; anything else is no sort of any bytes, and decoding it
        // would give garbage. Each place is marked as the walk passes it.
        Marks marks(m_seen, size);
        std::size_t ahead = first;
        std::uint8_t aheadByte = block[first];
        std::size_t behind = n;
        std::uint8_t behindByte = block[n];
        for (std::size_t k = 0; k < walked; ++k) {
            marks.mark(ahead);
            out[k] = aheadByte;
            const std::uint32_t step = next[ahead];
            ahead = step & kPlaceMask;
            aheadByte = static_cast<std::uint8_t>(step >> kByteShift);
            marks.mark(behind);
            out[n - 1 - k] = behindByte;
            const std::uint32_t stepBack = back[behind];
            behind = stepBack & kPlaceMask;
            behindByte = static_cast<std::uint8_t>(stepBack >> kByteShift);
        }
        if (middle > walked) {
            marks.mark(ahead);
            out[walked] = aheadByte;
            ahead = next[ahead] & kPlaceMask;
        }
        // The two halves meet, and the cycle closes through the one place
        // left unwalked, position 0's: from the last place to it, and from
        // it to the start.
        if (marks.repeated || first == last || (walked > 0 && (back[ahead] & kPlaceMask) != behind)
            || (next[n] & kPlaceMask) != last || (next[last] & kPlaceMask) != first)
            fail("a BWT block is not one cycle of its bytes");
    }

    // The same for a block of more than kFewestChained bytes, given the rows
    // where the stretches of its walk after the first start: all of them are
    // walked at once, and each must end where the next starts. Throws
    // FormatError when they do not, or when the block is not one cycle.
    void runChained(std::span<const std::uint8_t> sorted, std::size_t first, std::size_t last,
                    std::span<const std::uint32_t, detail::kWalkChains - 1> rows, std::uint8_t* out)
    {
        constexpr std::size_t kChains = detail::kWalkChains;
        const std::size_t size = sorted.size();
        const std::size_t n = size - 1;
        if (n <= detail::kFewestChained)
            fail("a BWT block is too short for stretches");
        link<false>(sorted, last);
        const std::uint8_t* block = sorted.data();
        const std::uint32_t* next = m_next.data();
        const std::size_t stride = detail::walkStride(n);
        const std::size_t lastStretch = n - (kChains - 1) * stride;

        std::array<std::uint32_t, kChains> starts{};
        starts[0] = static_cast<std::uint32_t>(first);
        for (std::size_t c = 1; c < kChains; ++c) {
            if (rows[c - 1] >= size)
                fail("a BWT block's stretch starts past its end");
            starts[c] = rows[c - 1];
        }
        // Each chain's place, and in its top byte the byte that place gives.
        std::array<std::uint32_t, kChains> at{};
        for (std::size_t c = 0; c < kChains; ++c)
            at[c] = starts[c] | std::uint32_t{block[starts[c]]} << kByteShift;
        Marks marks(m_seen, size);
        const auto step = [&](std::size_t c, std::size_t k) {
            const std::uint32_t place = at[c] & kPlaceMask;
            marks.mark(place);
            out[c * stride + k] = static_cast<std::uint8_t>(at[c] >> kByteShift);
            at[c] = next[place];
        };
        std::size_t k = 0;
        for (; k < lastStretch; ++k)
            for (std::size_t c = 0; c < kChains; ++c)
                step(c, k);
        for (; k < stride; ++k)
            for (std::size_t c = 0; c + 1 < kChains; ++c)
                step(c, k);
        bool linked = (at[kChains - 1] & kPlaceMask) == last;
        for (std::size_t c = 0; c + 1 < kChains; ++c)
            linked = linked && (at[c] & kPlaceMask) == starts[c + 1];
        marks.mark(last);
        if (!linked || marks.repeated || (next[last] & kPlaceMask) != first)
            fail("a BWT block is not one cycle of its bytes, or not as its stretches say");
    }

private:
    // A block's places take 19 bits.
    static constexpr unsigned kByteShift = 24;
    static constexpr std::uint32_t kPlaceMask = (std::uint32_t{1} << kByteShift) - 1;
    static_assert(kMaxBlock + 1 <= kPlaceMask);

    // The places a walk has passed, and whether it passed one twice.
    struct Marks {
        Marks(std::vector<std::uint64_t>& bits, std::size_t size)
        {
            bits.assign(size / 64 + 1, 0);
            seen = bits.data();
        }
        void mark(std::size_t i)
        {
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            repeated |= (seen[i / 64] & bit) != 0;
            seen[i / 64] |= bit;
        }
        std::uint64_t* seen = nullptr;
        bool repeated = false;
    };

    // next, the walk's step (and back, its inverse, when wanted) of the
    // sorted bytes, with last's byte as a 257th symbol after 255.
    template <bool kWithBack>
    void link(std::span<const std::uint8_t> sorted, std::size_t last)
    {
        // Pointers in locals: a store to a byte could otherwise alias the
        // vectors and force their reload on every step.
        const std::size_t size = sorted.size();
        const std::uint8_t* block = sorted.data();
        m_next.resize(size);
        std::uint32_t* next = m_next.data();
        std::uint32_t* back = nullptr;
        if constexpr (kWithBack) {
            m_back.resize(size);
            back = m_back.data();
        }
        const auto symbol = [&](std::size_t i) -> std::size_t { return i == last ? 256 : block[i]; };

        // The two halves of the block are counted and placed side by side:
        // a run of one byte makes each count wait on the one before, and two
        // such chains run in the time of one.
        const std::size_t half = size / 2;
        std::array<std::uint32_t, 257> low{};
        std::array<std::uint32_t, 257> high{};
        for (std::size_t i = 0; i < half; ++i) {
            ++low[symbol(i)];
            ++high[symbol(half + i)];
        }
        if (size % 2 != 0)
            ++high[symbol(size - 1)];
        std::uint32_t sum = 0;
        for (std::size_t s = 0; s < low.size(); ++s) {
            const std::uint32_t inLow = low[s];
            const std::uint32_t total = inLow + high[s];
            low[s] = sum;
            high[s] = sum + inLow;
            sum += total;
        }
        // Each entry also holds, in its top byte, the byte at the place it
        // leads to: a step is one load.
        const auto place = [&](std::size_t i, std::array<std::uint32_t, 257>& start) {
            const std::uint32_t to = start[symbol(i)]++;
            next[to] = static_cast<std::uint32_t>(i) | std::uint32_t{block[i]} << kByteShift;
            if constexpr (kWithBack)
                back[i] = to;
        };
        for (std::size_t i = 0; i < half; ++i) {
            place(i, low);
            place(half + i, high);
        }
        if (size % 2 != 0)
            place(size - 1, high);
        if constexpr (kWithBack)
            for (std::size_t i = 0; i < size; ++i)
                back[i] |= std::uint32_t{block[back[i]]} << kByteShift;
    }

    std::vector<std::uint32_t> m_next;
    std::vector<std::uint32_t> m_back;
    std::vector<std::uint64_t> m_seen;
};

// Gathers each block's header and bytes from the MTF stream, and undoes the
// sort of a wave of blocks at once, one a thread, before the RLE stage takes
// them in order. left is the count of stream bytes not yet filled in.
template <class Out>
class BlockDecoder {
public:
    BlockDecoder(RleDecoder<Out>& rle, std::uint64_t left, unsigned threads)
        : m_rle(rle)
        , m_left(left)
        , m_wave(threads)
        , m_scratch(threads)
    {
    }

    // Where the next stream bytes go: the rest of the header or of the block.
    // The stages before decode straight into it.
    std::span<std::uint8_t> space()
    {
        if (m_headFill < m_head.size())
            return std::span(m_head).subspan(m_headFill);
        return std::span(m_wave[m_count].sorted).subspan(m_fill);
    }

    // count bytes of space() are filled.
    void filled(std::size_t count)
    {
        m_left -= count;
        if (m_headFill < m_head.size()) {
            m_headFill += count;
            if (m_headFill == m_head.size())
                startBlock();
            return;
        }
        m_fill += count;
        if (m_fill == m_wave[m_count].sorted.size()) {
            m_headFill = 0;
            if (++m_count == m_wave.size())
                flush();
        }
    }

    // The blocks gathered so far go on to the RLE stage, in order; the first
    // that is broken throws. A break found in the stream after them is
    // thrown only after this, so that every thread count tells the same.
    void flush()
    {
        const std::size_t count = m_count;
        m_count = 0;
        const auto undo = [&](std::size_t i, unsigned worker) {
            Block& block = m_wave[i];
            try {
                block.plain.resize(block.sorted.size() - 1);
                m_scratch[worker].run(block.sorted, block.first, block.last, block.plain.data());
            } catch (...) {
                block.error = std::current_exception();
            }
        };
        if (count == 1)
            undo(0, 0);
        else
            detail::parallelFor(count, static_cast<unsigned>(m_scratch.size()), undo);
        for (std::size_t i = 0; i < count; ++i) {
            if (m_wave[i].error)
                std::rethrow_exception(std::exchange(m_wave[i].error, nullptr));
            m_rle.feed(m_wave[i].plain);
        }
    }

    void finish()
    {
        flush();
        if (m_headFill != 0)
            fail("the data ends inside a BWT block");
    }

private:
    struct Block {
        std::vector<std::uint8_t> sorted; // n + 1 bytes
        std::size_t first = 0;
        std::size_t last = 0;
        std::vector<std::uint8_t> plain;
        std::exception_ptr error;
    };

    void startBlock()
    {
        const BlockHead head = readBlockHead(m_head.data(), m_left);
        Block& block = m_wave[m_count];
        block.first = head.first;
        block.last = head.last;
        block.sorted.resize(head.n + 1);
        m_fill = 0;
    }

    RleDecoder<Out>& m_rle;
    std::uint64_t m_left;
    std::array<std::uint8_t, 12> m_head{};
    std::size_t m_headFill = 0;
    std::vector<Block> m_wave;
    std::size_t m_count = 0; // blocks of the wave gathered whole
    std::size_t m_fill = 0;  // of the block being gathered
    std::vector<Unsorter> m_scratch;
};

// Where the second form's extra RLE stage puts what it undoes: into the
// blocks, through the MTF decoder, a piece at a time.
template <class Out>
class BlockStream {
public:
    BlockStream(BlockDecoder<Out>& blocks, MoveToFrontDecoder& mtf) : m_blocks(blocks), m_mtf(mtf) {}

    void append(const std::uint8_t* bytes, std::size_t count)
    {
        while (count > 0) {
            const std::span<std::uint8_t> space = m_blocks.space();
            const std::size_t part = std::min(count, space.size());
            std::memcpy(space.data(), bytes, part);
            take(space.first(part));
            bytes += part;
            count -= part;
        }
    }

    void fill(std::uint8_t b, std::size_t count)
    {
        while (count > 0) {
            const std::span<std::uint8_t> space = m_blocks.space();
            const std::size_t part = std::min(count, space.size());
            std::memset(space.data(), b, part);
            take(space.first(part));
            count -= part;
        }
    }

private:
    void take(std::span<std::uint8_t> part)
    {
        m_mtf.apply(part);
        m_blocks.filled(part.size());
    }

    BlockDecoder<Out>& m_blocks;
    MoveToFrontDecoder& m_mtf;
};

// The body after the name: the stages run side by side, a block (or a wave
// of blocks) at a time, so that no stage's whole output is ever held. The
// second form has an RLE stage between MTF and Huffman, undone as the codes
// come.
template <class Out>
void decodeBody(InputWindow& in, Out& out, bool secondRle, unsigned threads)
{
    in.want(4);
    const std::int32_t total = ByteReader(in.bytes()).integer("the file ends before the Huffman total");
    in.consume(4);
    if (total < 0)
        fail("the Huffman total is negative");
    HuffmanDecoder huffman(in, static_cast<std::uint32_t>(total));
    MoveToFrontDecoder mtf;
    RleDecoder<Out> rle(out);
    // What the second form's stream will hold is not known before its RLE
    // is undone; a block is bounded by its own limit then.
    BlockDecoder<Out> blocks(rle, secondRle ? std::numeric_limits<std::uint64_t>::max() : huffman.left(),
                             std::clamp(threads, 1u, kMaxThreads));
    try {
        if (secondRle) {
            BlockStream<Out> stream(blocks, mtf);
            RleDecoder<BlockStream<Out>> second(stream);
            std::vector<std::uint8_t> piece(std::size_t{1} << 16);
            while (huffman.left() > 0) {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(huffman.left(), piece.size()));
                huffman.decode(piece.data(), count);
                second.feed(std::span(piece.data(), count));
            }
            second.finish();
        } else {
            while (huffman.left() > 0) {
                const std::span<std::uint8_t> space = blocks.space();
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(huffman.left(), space.size()));
                huffman.decode(space.data(), count);
                mtf.apply(space.first(count));
                blocks.filled(count);
            }
        }
        huffman.finish();
    } catch (const FormatError&) {
        // The blocks before the break come first, as they would one at a
        // time.
        blocks.flush();
        throw;
    }
    blocks.finish();
    rle.finish();
    out.flush();
}

class VectorOutput : public Output {
public:
    void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }

    std::vector<std::uint8_t> data;
};

} // namespace

std::size_t BytesInput::read(std::uint8_t* into, std::size_t count)
{
    const std::size_t part = std::min(count, m_data.size() - m_pos);
    if (part == 0)
        return 0;
    std::memcpy(into, m_data.data() + m_pos, part);
    m_pos += part;
    return part;
}

struct Decoder::State {
    State(Input& in, unsigned threadCount) : window(in), header(readHeader(window)), threads(threadCount) {}

    InputWindow window;
    Header header;
    unsigned threads;
    bool decoded = false;
};

Decoder::Decoder(Input& in, unsigned threads) : m_state(std::make_unique<State>(in, threads)) {}

Decoder::~Decoder() = default;

const std::string& Decoder::name() const
{
    return m_state->header.name;
}

void Decoder::decode(Output& out, std::uint64_t maxSize)
{
    if (std::exchange(m_state->decoded, true))
        throw std::logic_error("a .uz's content is decoded once");
    PieceOutput pieces(out, maxSize);
    decodeBody(m_state->window, pieces, m_state->header.secondRle, m_state->threads);
}

Package decompress(std::span<const std::uint8_t> file, std::uint64_t maxSize, unsigned threads)
{
    BytesInput in(file);
    Decoder decoder(in, threads);
    VectorOutput out;
    decoder.decode(out, maxSize);
    return {decoder.name(), std::move(out.data)};
}

Comparison compare(Input& file, std::string_view name, Input& data, unsigned threads)
{
    InputWindow window(file);
    const Header header = readHeader(window);
    if (header.name != name)
        return {Comparison::Kind::OtherName, header.name, 0};
    ComparedOutput out(data);
    try {
        decodeBody(window, out, header.secondRle, threads);
    } catch (const Mismatch&) {
        return {Comparison::Kind::OtherBytes, {}, 0};
    }
    if (!out.whole())
        return {Comparison::Kind::Shorter, {}, out.compared()};
    return {};
}

bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data,
               unsigned threads)
{
    BytesInput in(file);
    BytesInput expected(data);
    return compare(in, name, expected, threads).kind == Comparison::Kind::Same;
}

namespace {

// A wave of blocks that the map places: each decoded from its own bit on.
struct MappedBlock {
    std::vector<std::uint8_t> stream; // its header and sorted bytes
    std::array<std::uint8_t, 256> moves{};
    std::vector<std::uint8_t> plain;
    std::exception_ptr error;
};

// decodesTo through the map: true or false only when the file is as the map
// says (every block's codes begin where it says); Mismatch thrown at a
// difference; anything else is not the map's file, and nullopt sends the
// caller to the plain way, which tells exactly what is wrong.
std::optional<bool> decodeMapped(std::span<const std::uint8_t> file, std::string_view name, Input& data,
                                 unsigned threads, const BlockMap& map)
{
    BytesInput in(file);
    InputWindow window(in);
    const Header header = readHeader(window);
    if (header.name != name)
        return false;
    if (header.secondRle)
        return std::nullopt;
    window.want(4);
    const std::int32_t total = ByteReader(window.bytes()).integer("the file ends before the Huffman total");
    window.consume(4);
    if (total < 0)
        return std::nullopt;
    const std::uint64_t tableAt = window.offset();
    const HuffmanDecoder huffman(window, static_cast<std::uint32_t>(total));
    const std::span<const std::uint8_t> stream = file.subspan(static_cast<std::size_t>(tableAt));
    const std::uint64_t streamBits = std::uint64_t{stream.size()} * 8;
    const std::size_t blocks = map.codeStarts.size();
    std::uint64_t symbols = 0;
    for (const std::uint32_t count : map.symbols)
        symbols += count;
    const bool chained = map.walkRows.size() == blocks * (detail::kWalkChains - 1);
    if (blocks == 0 || map.symbols.size() != blocks || map.codeStarts[0] != huffman.codeStart()
        || symbols != static_cast<std::uint64_t>(total)
        || symbols * huffman.shortestCode() > streamBits - huffman.codeStart())
        return std::nullopt;

    ComparedOutput out(data);
    RleDecoder<ComparedOutput> rle(out);
    std::array<std::uint8_t, 256> list{};
    std::iota(list.begin(), list.end(), std::uint8_t{0});
    std::uint64_t left = symbols;
    const std::size_t waveSize = 2 * std::size_t{threads};
    std::vector<MappedBlock> wave(std::min(waveSize, blocks));
    std::vector<Unsorter> scratch(threads);
    // The blocks of a wave go on to the RLE stage, in order, while the next
    // wave's codes are decoded.
    struct NotAsMapped {};
    std::size_t waiting = 0;
    const auto feed = [&] {
        for (std::size_t i = 0; i < waiting; ++i) {
            if (wave[i].error)
                throw NotAsMapped{};
            rle.feed(wave[i].plain);
        }
        waiting = 0;
    };
    try {
        for (std::size_t from = 0; from < blocks; from += waveSize) {
            const std::size_t count = std::min(waveSize, blocks - from);
            // Each block's codes, and what its stretch of the stream does to
            // the MTF list, taken from a list of its own positions: the list
            // before it is known only once the blocks before are done.
            std::atomic<bool> placed = true;
            const std::size_t fed = waiting > 0 ? 1 : 0;
            detail::parallelFor(count + fed, threads, [&](std::size_t task) {
                if (task < fed) {
                    feed();
                    return;
                }
                const std::size_t i = task - fed;
                const std::size_t k = from + i;
                MappedBlock& block = wave[i];
                block.stream.resize(map.symbols[k]);
                const std::uint64_t end = huffman.decodeAt(stream, map.codeStarts[k], block.stream.data(),
                                                           map.symbols[k]);
                const bool fits = k + 1 < blocks ? end == map.codeStarts[k + 1]
                                                 : end <= streamBits && streamBits - end < 8;
                if (!fits)
                    placed = false;
                // On one thread the blocks come in order, and the list before
                // each is known.
                if (threads == 1) {
                    MoveToFrontDecoder moves(list);
                    moves.apply(block.stream);
                    list = moves.list();
                    return;
                }
                MoveToFrontDecoder positions;
                positions.apply(block.stream);
                block.moves = positions.list();
            });
            if (!placed)
                return std::nullopt;
            std::vector<std::array<std::uint8_t, 256>> before(threads == 1 ? 0 : count);
            for (std::size_t i = 0; i < before.size(); ++i) {
                before[i] = list;
                for (std::size_t j = 0; j < 256; ++j)
                    list[j] = before[i][wave[i].moves[j]];
            }
            std::vector<std::uint64_t> leftAt(count);
            for (std::size_t i = 0; i < count; ++i) {
                leftAt[i] = left - 12;
                left -= map.symbols[from + i];
            }
            detail::parallelFor(count, threads, [&](std::size_t i, unsigned worker) {
                MappedBlock& block = wave[i];
                try {
                    if (!before.empty())
                        for (std::uint8_t& b : block.stream)
                            b = before[i][b];
                    if (block.stream.size() < 13)
                        fail("a BWT block is longer than the data left");
                    const BlockHead head = readBlockHead(block.stream.data(), leftAt[i]);
                    if (head.n + 13 != block.stream.size())
                        fail("a BWT block's length is not the map's");
                    block.plain.resize(head.n);
                    const std::span<const std::uint8_t> sorted = std::span(block.stream).subspan(12);
                    if (chained && head.n > detail::kFewestChained)
                        scratch[worker].runChained(sorted, head.first, head.last,
                                                   std::span(map.walkRows)
                                                       .subspan((from + i) * (detail::kWalkChains - 1))
                                                       .first<detail::kWalkChains - 1>(),
                                                   block.plain.data());
                    else
                        scratch[worker].run(sorted, head.first, head.last, block.plain.data());
                } catch (...) {
                    block.error = std::current_exception();
                }
            });
            waiting = count;
        }
        feed();
    } catch (const NotAsMapped&) {
        return std::nullopt;
    }
    rle.finish();
    return out.whole();
}

} // namespace

bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, Input& data, unsigned threads,
               const BlockMap& map)
{
    threads = std::clamp(threads, 1u, kMaxThreads);
    if (!map.codeStarts.empty()) {
        try {
            if (const std::optional<bool> result = decodeMapped(file, name, data, threads, map))
                return *result;
        } catch (const Mismatch&) {
            return false;
        } catch (const FormatError&) {
        }
        if (!data.restart())
            throw FormatError("the content cannot be read again for a check of the whole file");
    }
    BytesInput in(file);
    return compare(in, name, data, threads).kind == Comparison::Kind::Same;
}

bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data,
               unsigned threads, const BlockMap& map)
{
    BytesInput expected(data);
    return decodesTo(file, name, expected, threads, map);
}

std::uint64_t largestFileFor(std::uint64_t contentSize)
{
    // Past this, the format's 32-bit Total holds no such file anyway.
    constexpr std::uint64_t kBeyond = std::uint64_t{1} << 40;
    if (contentSize > kBeyond)
        return std::numeric_limits<std::uint64_t>::max();
    const auto rle = [](std::uint64_t size) { return size + size / 5 + 6; };
    const auto blocks = [](std::uint64_t size) { return size + 13 * (size / kMaxBlock + 1); };
    // The second form runs RLE over the stream once more.
    const std::uint64_t symbols = rle(blocks(rle(contentSize)));
    // A code is at most 255 bits; the table at most 2559.
    return kLongestHeader + 4 + (symbols * 255 + 2559 + 7) / 8;
}

} // namespace uz
