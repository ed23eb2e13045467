#include "uz/detail.h"
#include "uz/uz.h"

#include "uz/bits.h"
#include "uz/names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

// Every count and length here comes from a file off the internet. Nothing is
// allocated by a count until the data has shown it to be real, the table is
// read without recursion, and each stage's work is bounded by what it emits.
namespace uz {

namespace {

using detail::kMaxBlock;

[[noreturn]] void fail(const char* what)
{
    throw FormatError(what);
}

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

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

    std::span<const std::uint8_t> rest() const { return m_data.subspan(m_pos); }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

struct Header {
    std::string name;       // UTF-8
    bool secondRle = false; // the second form: an RLE stage between MTF and Huffman
};

Header readHeader(ByteReader& in)
{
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
    if (length > in.left() / unit)
        fail("the name runs past the end of the file");
    if (length - 1 > kMaxNameLength)
        fail("the name is longer than 255 characters");
    const auto bytes = in.take(static_cast<std::size_t>(length * unit));
    if (bytes.back() != 0 || bytes[bytes.size() - unit] != 0)
        fail("the name lacks its terminating zero");
    if (!wide) {
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            names::appendUtf8(header.name, bytes[i]);
    } else {
        std::vector<std::uint16_t> units(static_cast<std::size_t>(length) - 1);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        auto name = names::fromUtf16(units);
        if (!name)
            fail("the name is not valid UTF-16");
        header.name = std::move(*name);
    }
    if (header.name.find('\0') != std::string::npos)
        fail("the name holds a zero character");
    return header;
}

// The bit stream after Total, least significant bit first; beyond its end it
// reads as zeros, and the decoder checks its position against bitCount().
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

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
    std::uint64_t m_pos = 0;
};

// The Huffman table and the codes after it, decoded through a table of the
// next kFastBits bits; longer codes walk the tree from there.
class HuffmanDecoder {
public:
    HuffmanDecoder(std::span<const std::uint8_t> stream, std::uint32_t total) : m_in(stream), m_left(total)
    {
        readTable();
        const unsigned shortest = shortestCode();
        if (total > 0 && shortest == 0)
            fail("the Huffman table holds a lone leaf for data that is not empty");
        if (std::uint64_t{total} * shortest > m_in.left())
            fail("the Huffman total is larger than its bit stream can hold");
        buildFastTable();
    }

    std::uint64_t left() const { return m_left; }

    // Once every symbol is decoded: the stream must end with them, padded to
    // a whole byte. A whole byte more is not the game's: a Total lowered
    // past a block's end, or a second .uz joined on.
    void finish() const
    {
        if (m_in.bitCount() - m_in.position() >= 8)
            fail("data follows the end of the .uz's stream");
    }

    // The next count symbols (count at most left()). The reader is worked on
    // in a local: a store to out could alias it and force reloads. Past the
    // stream's end it reads zeros, so its position is checked once, before
    // anything decoded is used.
    void decode(std::uint8_t* out, std::size_t count)
    {
        BitReader in = m_in;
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
        if (in.position() > in.bitCount())
            fail("the Huffman codes run out of bits");
        m_in = in;
        m_left -= count;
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

    // Preorder, with the places still to fill on a stack of its own: a run of
    // 1 bits only grows the stack until the leaf count gives out.
    void readTable()
    {
        constexpr const char* kShort = "the Huffman table runs out of bits";
        constexpr const char* kTooMany = "the Huffman table describes more than 256 leaves";
        std::size_t leaves = 0;
        std::size_t inner = 0;
        const auto readNode = [&]() -> std::int16_t {
            if (m_in.left() < 1)
                fail(kShort);
            const auto id = static_cast<std::size_t>(m_nodes++);
            if (m_in.bit() == 1) {
                if (++inner >= kMaxLeaves)
                    fail(kTooMany);
                m_leaf[id] = false;
            } else {
                if (++leaves > kMaxLeaves)
                    fail(kTooMany);
                if (m_in.left() < 8)
                    fail(kShort);
                m_leaf[id] = true;
                m_symbol[id] = static_cast<std::uint8_t>(m_in.peek() & 0xFFu);
                m_in.skip(8);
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

    unsigned shortestCode() const
    {
        // Breadth first: the first leaf met is the shallowest.
        std::array<std::pair<std::int16_t, unsigned>, kMaxNodes> queue{};
        std::size_t head = 0;
        std::size_t tail = 0;
        queue[tail++] = {0, 0};
        for (;;) {
            const auto [node, depth] = queue[head++];
            if (m_leaf[static_cast<std::size_t>(node)])
                return depth;
            for (const std::int16_t child : m_child[static_cast<std::size_t>(node)])
                queue[tail++] = {child, depth + 1};
        }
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

    BitReader m_in;
    std::uint64_t m_left;
    int m_nodes = 0;
    std::array<std::array<std::int16_t, 2>, kMaxNodes> m_child{};
    std::array<bool, kMaxNodes> m_leaf{};
    std::array<std::uint8_t, kMaxNodes> m_symbol{};
    std::array<Fast, kFastSize> m_fast{};
};

class MoveToFrontDecoder {
public:
    MoveToFrontDecoder() { std::iota(m_list.begin(), m_list.end(), std::uint8_t{0}); }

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

private:
    std::array<std::uint8_t, 256> m_list{};
};

// Where decoded bytes go: kept (decompress) or compared (decodesTo).
class KeptOutput {
public:
    explicit KeptOutput(std::uint64_t maxSize) : m_max(maxSize) {}

    void append(const std::uint8_t* bytes, std::size_t count)
    {
        if (m_data.size() - m_size < count)
            grow(count);
        std::memcpy(m_data.data() + m_size, bytes, count);
        m_size += count;
    }

    void fill(std::uint8_t b, std::size_t count)
    {
        if (m_data.size() - m_size < count)
            grow(count);
        std::memset(m_data.data() + m_size, b, count);
        m_size += count;
    }

    std::vector<std::uint8_t> take()
    {
        m_data.resize(m_size);
        return std::move(m_data);
    }

private:
    // Half as much again each time, so that the old and the new buffer
    // together stay within 2.5 times the content.
    void grow(std::size_t count)
    {
        const std::uint64_t need = std::uint64_t{m_size} + count;
        if (need > m_max)
            throw FormatError("the content is larger than the limit of " + std::to_string(m_max) + " bytes");
        const std::uint64_t capacity = m_data.size();
        const std::uint64_t wanted = std::min(std::max({need, capacity + capacity / 2, std::uint64_t{1} << 16}), m_max);
        m_data.reserve(static_cast<std::size_t>(wanted));
        m_data.resize(static_cast<std::size_t>(wanted));
    }

    std::vector<std::uint8_t> m_data;
    std::size_t m_size = 0;
    std::uint64_t m_max;
};

struct Mismatch {};

class ComparedOutput {
public:
    explicit ComparedOutput(std::span<const std::uint8_t> expected) : m_expected(expected) {}

    void append(const std::uint8_t* bytes, std::size_t count)
    {
        if (m_expected.size() - m_pos < count || std::memcmp(m_expected.data() + m_pos, bytes, count) != 0)
            throw Mismatch{};
        m_pos += count;
    }

    void fill(std::uint8_t b, std::size_t count)
    {
        if (m_expected.size() - m_pos < count)
            throw Mismatch{};
        for (std::size_t i = 0; i < count; ++i) {
            if (m_expected[m_pos + i] != b)
                throw Mismatch{};
        }
        m_pos += count;
    }

    bool whole() const { return m_pos == m_expected.size(); }

private:
    std::span<const std::uint8_t> m_expected;
    std::size_t m_pos = 0;
};

template <class Output>
class RleDecoder {
public:
    explicit RleDecoder(Output& out) : m_out(out) {}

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
    Output& m_out;
    std::uint8_t m_previous = 0;
    unsigned m_run = 0;
    bool m_wantCount = false;
};

// Gathers each block's header and bytes from the MTF stream and undoes its
// sort. left is the count of stream bytes not yet filled in.
template <class Output>
class BlockDecoder {
public:
    BlockDecoder(RleDecoder<Output>& rle, std::uint64_t left) : m_rle(rle), m_left(left) {}

    // Where the next stream bytes go: the rest of the header or of the block.
    // The stages before decode straight into it.
    std::span<std::uint8_t> space()
    {
        if (m_headFill < m_head.size())
            return std::span(m_head).subspan(m_headFill);
        return std::span(m_block).subspan(m_fill);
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
        if (m_fill == m_block.size()) {
            unsort();
            m_headFill = 0;
        }
    }

    void finish() const
    {
        if (m_headFill != 0)
            fail("the data ends inside a BWT block");
    }

private:
    void startBlock()
    {
        const std::int32_t n = bits::loadInt(m_head.data());
        const std::int32_t first = bits::loadInt(m_head.data() + 4);
        const std::int32_t last = bits::loadInt(m_head.data() + 8);
        // The encoder writes no empty block; allowing one would let a file
        // spend time without producing anything.
        if (n <= 0)
            fail("a BWT block is empty or of negative length");
        if (static_cast<std::size_t>(n) > kMaxBlock)
            fail("a BWT block is longer than 0x40000 bytes");
        if (static_cast<std::uint64_t>(n) + 1 > m_left)
            fail("a BWT block is longer than the data left");
        if (first < 0 || first > n)
            fail("a BWT block's first is outside the block");
        if (last < 0 || last > n)
            fail("a BWT block's last is outside the block");
        m_first = static_cast<std::size_t>(first);
        m_last = static_cast<std::size_t>(last);
        m_block.resize(static_cast<std::size_t>(n) + 1);
        m_fill = 0;
    }

    void unsort()
    {
        // Pointers in locals: a store to a byte could otherwise alias the
        // vectors and force their reload on every step.
        const std::size_t size = m_block.size();
        const std::uint8_t* block = m_block.data();
        m_next.resize(size);
        m_back.resize(size);
        std::uint32_t* next = m_next.data();
        std::uint32_t* back = m_back.data();
        const std::size_t last = m_last;
        // The byte at last counts as a 257th symbol, after 255.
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
        // next is the walk's step, back its inverse.
        const auto place = [&](std::size_t i, std::array<std::uint32_t, 257>& start) {
            const std::uint32_t to = start[symbol(i)]++;
            next[to] = static_cast<std::uint32_t>(i);
            back[i] = to;
        };
        for (std::size_t i = 0; i < half; ++i) {
            place(i, low);
            place(half + i, high);
        }
        if (size % 2 != 0)
            place(size - 1, high);

        // The walk from first is one chain of loads, each waiting on the
        // last. In a block the encoder wrote it ends at index n (the position
        // that holds nothing sorts last), so its second half can be walked
        // back from there at the same time. Where the halves do not meet, the
        // second half is walked forward again.
        const std::size_t n = size - 1;
        m_plain.resize(n);
        std::uint8_t* out = m_plain.data();
        const std::size_t walked = n / 2;
        const std::size_t middle = n - walked;
        // A block that the encoder wrote is one cycle through all its n + 1
        // places; anything else is no sort of any bytes, and decoding it
        // would give garbage. Each place is marked as the walk passes it.
        m_seen.assign(size / 64 + 1, 0);
        std::uint64_t* seen = m_seen.data();
        bool repeated = false;
        const auto mark = [&](std::size_t i) {
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            repeated |= (seen[i / 64] & bit) != 0;
            seen[i / 64] |= bit;
        };
        std::size_t ahead = m_first;
        std::size_t behind = n;
        for (std::size_t k = 0; k < walked; ++k) {
            mark(ahead);
            out[k] = block[ahead];
            ahead = next[ahead];
            mark(behind);
            out[n - 1 - k] = block[behind];
            behind = back[behind];
        }
        if (middle > walked) {
            mark(ahead);
            out[walked] = block[ahead];
            ahead = next[ahead];
        }
        // The two halves meet, and the cycle closes through the one place
        // left unwalked, position 0's: from the last place to it, and from
        // it to the start.
        if (repeated || m_first == m_last || (walked > 0 && back[ahead] != behind) || next[n] != m_last
            || next[m_last] != m_first)
            fail("a BWT block is not one cycle of its bytes");
        m_rle.feed(m_plain);
    }

    RleDecoder<Output>& m_rle;
    std::uint64_t m_left;
    std::array<std::uint8_t, 12> m_head{};
    std::size_t m_headFill = 0;
    std::vector<std::uint8_t> m_block;
    std::size_t m_fill = 0;
    std::size_t m_first = 0;
    std::size_t m_last = 0;
    std::vector<std::uint32_t> m_next;
    std::vector<std::uint32_t> m_back;
    std::vector<std::uint64_t> m_seen;
    std::vector<std::uint8_t> m_plain;
};

// Where the second form's extra RLE stage puts what it undoes: into the
// blocks, through the MTF decoder, a piece at a time.
template <class Output>
class BlockStream {
public:
    BlockStream(BlockDecoder<Output>& blocks, MoveToFrontDecoder& mtf) : m_blocks(blocks), m_mtf(mtf) {}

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

    BlockDecoder<Output>& m_blocks;
    MoveToFrontDecoder& m_mtf;
};

// The body after the name: the stages run side by side, a block at a time,
// so that no stage's whole output is ever held. The second form has an RLE
// stage between MTF and Huffman, undone as the codes come.
template <class Output>
void decodeBody(ByteReader& in, Output& out, bool secondRle)
{
    const std::int32_t total = in.integer("the file ends before the Huffman total");
    if (total < 0)
        fail("the Huffman total is negative");
    HuffmanDecoder huffman(in.rest(), static_cast<std::uint32_t>(total));
    MoveToFrontDecoder mtf;
    RleDecoder<Output> rle(out);
    // What the second form's stream will hold is not known before its RLE
    // is undone; a block is bounded by its own limit then.
    BlockDecoder<Output> blocks(rle, secondRle ? std::numeric_limits<std::uint64_t>::max() : huffman.left());
    if (secondRle) {
        BlockStream<Output> stream(blocks, mtf);
        RleDecoder<BlockStream<Output>> second(stream);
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
    blocks.finish();
    rle.finish();
}

} // namespace

Package decompress(std::span<const std::uint8_t> file, std::uint64_t maxSize)
{
    ByteReader in(file);
    Package package;
    const Header header = readHeader(in);
    package.name = header.name;
    KeptOutput out(maxSize);
    decodeBody(in, out, header.secondRle);
    package.data = out.take();
    return package;
}

bool decodesTo(std::span<const std::uint8_t> file, std::string_view name, std::span<const std::uint8_t> data)
{
    ByteReader in(file);
    const Header header = readHeader(in);
    if (header.name != name)
        return false;
    ComparedOutput out(data);
    try {
        decodeBody(in, out, header.secondRle);
    } catch (const Mismatch&) {
        return false;
    }
    return out.whole();
}

} // namespace uz
