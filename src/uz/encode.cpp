#include "uz/detail.h"
#include "uz/uz.h"
#include "uz/names.h"

#include "uz/bits.h"
#include "uz/parallel.h"
#include "uz/scratch.h"

#include <divsufsort.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <span>
#include <stdexcept>

namespace uz {

namespace {

using detail::kMaxBlock;
using detail::parallelFor;

// The RLE stage's output, of data that may come a piece at a time (a run
// then goes on into the next piece), given to a sink as it comes: bytes that
// pass unchanged (sink.literal), and each run of five or more in pieces of at
// most 255 (sink.run), with the odd bytes after a run's last full piece as
// a run of fewer. Bytes that no run of five holds go out as one stretch.
class RunFinder {
public:
    template <class Sink>
    void feed(std::span<const std::uint8_t> data, Sink& sink)
    {
        const std::uint8_t* at = data.data();
        const std::uint8_t* const end = at + data.size();
        if (at == end)
            return;
        // The run that the pieces before left open.
        if (m_count > 0) {
            while (at < end && *at == m_byte) {
                ++at;
                ++m_count;
            }
            if (at == end) {
                keepOpen(sink);
                return;
            }
            emitRun(m_byte, m_count, sink);
            m_count = 0;
        }
        const std::uint8_t* literal = at;
        while (at < end) {
            const std::uint8_t b = *at;
            const std::uint8_t* stop = at + 1;
            while (stop < end && *stop == b)
                ++stop;
            if (stop == end) {
                // The last run may go on in the next piece.
                sink.literal(literal, static_cast<std::size_t>(at - literal));
                m_byte = b;
                m_count = static_cast<std::size_t>(stop - at);
                keepOpen(sink);
                return;
            }
            if (stop - at >= 5) {
                sink.literal(literal, static_cast<std::size_t>(at - literal));
                emitRun(b, static_cast<std::size_t>(stop - at), sink);
                literal = stop;
            }
            at = stop;
        }
    }

    // The last run, which no later byte ends.
    template <class Sink>
    void finish(Sink& sink)
    {
        if (m_count > 0)
            emitRun(m_byte, m_count, sink);
        m_count = 0;
    }

private:
    template <class Sink>
    static void emitRun(std::uint8_t b, std::size_t count, Sink& sink)
    {
        for (; count > 255; count -= 255)
            sink.run(b, 255u);
        sink.run(b, static_cast<unsigned>(count));
    }

    // A run's full pieces go out at once; more of its byte only adds more.
    template <class Sink>
    void keepOpen(Sink& sink)
    {
        for (; m_count > 255; m_count -= 255)
            sink.run(m_byte, 255u);
    }

    std::uint8_t m_byte = 0;
    std::size_t m_count = 0;
};

// The most bytes RLE makes of size bytes: a run of five becomes six.
std::size_t rleBound(std::size_t size)
{
    return size + size / 5;
}

// A run's bytes (at most six) at out, which has room for six; returns their
// end. Writing five bytes whatever the count spares a loop.
std::uint8_t* putRun(std::uint8_t* out, std::uint8_t b, unsigned count)
{
    std::memset(out, b, 5);
    if (count < 5)
        return out + count;
    out[5] = static_cast<std::uint8_t>(count);
    return out + 6;
}

// RunFinder's output written on at a place with room for all of it and six
// bytes more.
struct RleWriter {
    std::uint8_t* end;

    void literal(const std::uint8_t* bytes, std::size_t count)
    {
        std::memcpy(end, bytes, count);
        end += count;
    }
    void run(std::uint8_t b, unsigned count) { end = putRun(end, b, count); }
};

// Sorts blocks through the suffix array of the inverted bytes: that order,
// reversed, is the format's (a suffix that is a prefix of another after it).
class BlockSorter {
public:
    // rows, when given, receives the block's kWalkChains - 1 walk rows.
    void append(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& out, std::uint32_t* rows = nullptr)
    {
        const std::size_t at = out.size();
        out.resize(at + 12 + block.size() + 1);
        write(block, std::span(out).subspan(at), rows);
    }

    // The block's header and sorted bytes into out, which holds 12 + n + 1.
    void write(std::span<const std::uint8_t> block, std::span<std::uint8_t> slot, std::uint32_t* rows = nullptr)
    {
        const std::size_t n = block.size();
        std::uint8_t* inverted = m_inverted.take(n);
        for (std::size_t i = 0; i < n; ++i)
            inverted[i] = static_cast<std::uint8_t>(255 - block[i]);
        saidx_t* suffixes = m_suffixes.take(n);
        const auto count = static_cast<saidx_t>(n);
        if (divsufsort(inverted, suffixes, count) != 0)
            throw std::bad_alloc();

        // The walk's stretch j starts at byte j * stride, which the row of
        // the suffix one after it gives; the suffixes sought are flagged.
        // The last can be n, which sorts last and is in no suffix array.
        const std::size_t stride = detail::walkStride(n);
        const bool chained = rows && n > detail::kFewestChained;
        std::uint64_t* sought = nullptr;
        if (rows) {
            std::fill_n(rows, detail::kWalkChains - 1, static_cast<std::uint32_t>(n));
            if (chained) {
                sought = m_sought.take(n / 64 + 1);
                std::fill_n(sought, n / 64 + 1, 0);
                for (std::size_t j = 1; j < detail::kWalkChains; ++j)
                    if (const std::size_t p = j * stride + 1; p < n)
                        sought[p / 64] |= std::uint64_t{1} << (p % 64);
            }
        }

        std::uint8_t* bytes = slot.data() + 12;
        // Position n, which holds nothing, sorts last; for a block of one byte
        // it is also position 1.
        saidx_t first = count;
        saidx_t last = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const saidx_t p = suffixes[n - 1 - k];
            const auto place = static_cast<std::size_t>(p);
            bytes[k] = block[p == 0 ? 0 : place - 1];
            if (p == 1)
                first = static_cast<saidx_t>(k);
            else if (p == 0)
                last = static_cast<saidx_t>(k);
            if (chained && ((sought[place / 64] >> (place % 64)) & 1) != 0)
                rows[(place - 1) / stride - 1] = static_cast<std::uint32_t>(k);
        }
        bytes[n] = block[n - 1];
        bits::storeInt(slot.data(), count);
        bits::storeInt(slot.data() + 4, first);
        bits::storeInt(slot.data() + 8, last);
    }

private:
    detail::Scratch<std::uint8_t> m_inverted;
    detail::Scratch<saidx_t> m_suffixes;
    detail::Scratch<std::uint64_t> m_sought;
};

// The move-to-front list as 32 words of eight entries, entry i in bits
// 8 * (i % 8) of word i / 8. Most indices after a BWT are small, and a word at
// a time finds and shifts them faster than a byte loop or a call to memchr
// and memmove each time. The first word lives in a local while a span is
// worked on: each byte's search waits on the last one's move, and a store to
// a byte could otherwise alias the list and force a reload.
class MoveToFrontList {
public:
    MoveToFrontList()
    {
        for (unsigned i = 0; i < 256; ++i)
            m_words[i / 8] |= std::uint64_t{i} << (8 * (i % 8));
    }

    // The list in the order given, front first.
    explicit MoveToFrontList(const std::array<std::uint8_t, 256>& order)
    {
        for (unsigned i = 0; i < 256; ++i)
            m_words[i / 8] |= std::uint64_t{order[i]} << (8 * (i % 8));
    }

    // Each byte becomes its index, and moves to the front.
    void encode(std::span<std::uint8_t> data)
    {
        std::uint64_t front = m_words[0];
        for (std::uint8_t& b : data) {
            const std::uint64_t pattern = kOnes * b;
            if (const std::uint64_t zero = zeroBytes(front ^ pattern)) {
                front = shifted(front, zero, b);
                b = static_cast<std::uint8_t>(std::countr_zero(zero) / 8);
                continue;
            }
            std::uint64_t carry = front >> 56;
            front = (front << 8) | b;
            // Every value is in the list once, so some word holds it.
            for (unsigned w = 1;; ++w) {
                const std::uint64_t word = m_words[w];
                if (const std::uint64_t zero = zeroBytes(word ^ pattern)) {
                    m_words[w] = shifted(word, zero, carry);
                    b = static_cast<std::uint8_t>(8 * w + static_cast<unsigned>(std::countr_zero(zero)) / 8);
                    break;
                }
                m_words[w] = (word << 8) | carry;
                carry = word >> 56;
            }
        }
        m_words[0] = front;
    }

private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101u;
    static constexpr std::uint64_t kHighs = 0x8080808080808080u;

    // The top bit of each zero byte of x, and perhaps of bytes above the first
    // one: a borrow only runs upwards, so the lowest flag is exact.
    static std::uint64_t zeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }

    // The word with the entries up to the lowest flagged one moved up one
    // (that entry dropping out) and carry in entry 0; the entries above stay.
    static std::uint64_t shifted(std::uint64_t word, std::uint64_t flags, std::uint64_t carry)
    {
        const std::uint64_t moved = flags ^ (flags - 1);
        return (((word << 8) | carry) & moved) | (word & ~moved);
    }

    std::array<std::uint64_t, 32> m_words{};
};

// A leaf's path from the root, in the order the bits are written, in pieces
// that one write of the bit writer takes.
struct Code {
    static constexpr unsigned kPiece = 56;
    std::array<std::uint64_t, 5> pieces{};
    unsigned length = 0;

    void appendBit(unsigned bit)
    {
        pieces[length / kPiece] |= std::uint64_t{bit} << (length % kPiece);
        ++length;
    }
};

// Writes at out, which has room for the whole stream and eight bytes more:
// each put stores eight bytes at once and moves on by the whole ones, so the
// bits not yet a whole byte are always at out already.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : m_out(out) {}

    // count is at most Code::kPiece; bits holds nothing above it.
    void put(std::uint64_t bits, unsigned count)
    {
        m_pending |= bits << m_used;
        m_used += count;
        storeWord(m_out, m_pending);
        m_out += m_used / 8;
        m_pending >>= m_used & ~7u;
        m_used &= 7u;
    }

    void put(const Code& code)
    {
        const unsigned whole = code.length / Code::kPiece;
        for (unsigned i = 0; i < whole; ++i)
            put(code.pieces[i], Code::kPiece);
        if (const unsigned rest = code.length % Code::kPiece)
            put(code.pieces[whole], rest);
    }

    // The bits written since start, where the writer began.
    std::uint64_t bitsSince(const std::uint8_t* start) const
    {
        return static_cast<std::uint64_t>(m_out - start) * 8 + m_used;
    }

    // The end of the stream, padded to a whole byte.
    std::uint8_t* finish() const { return m_out + (m_used > 0 ? 1 : 0); }

private:
    static void storeWord(std::uint8_t* at, std::uint64_t word)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &word, 8);
        } else {
            for (unsigned k = 0; k < 8; ++k)
                at[k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }

    std::uint8_t* m_out;
    std::uint64_t m_pending = 0;
    unsigned m_used = 0;
};

// The tree that the game's tool builds: leaves in byte order, the trailing
// unused ones dropped, the last two entries joined again and again.
class HuffmanTree {
public:
    explicit HuffmanTree(const std::array<std::uint64_t, 256>& counts)
    {
        m_nodes.reserve(511);
        for (const std::uint64_t count : counts)
            m_nodes.push_back({count, {-1, -1}});
        std::vector<int> list(256);
        std::iota(list.begin(), list.end(), 0);
        while (list.size() > 1 && m_nodes[static_cast<std::size_t>(list.back())].count == 0)
            list.pop_back();
        while (list.size() > 1) {
            Node node{0, {-1, -1}};
            for (int& child : node.children) {
                child = list.back();
                list.pop_back();
                node.count += m_nodes[static_cast<std::size_t>(child)].count;
            }
            const int id = static_cast<int>(m_nodes.size());
            m_nodes.push_back(node);
            const auto at = std::find_if(list.begin(), list.end(), [&](int entry) {
                return m_nodes[static_cast<std::size_t>(entry)].count < node.count;
            });
            list.insert(at, id);
        }
        m_root = list.front();
    }

    // Every leaf's code; the bits of the table are counted into tableBits.
    std::array<Code, 256> codes(std::uint64_t& tableBits) const
    {
        std::array<Code, 256> result{};
        tableBits = 0;
        std::vector<std::pair<int, Code>> stack{{m_root, Code{}}};
        while (!stack.empty()) {
            auto [id, code] = stack.back();
            stack.pop_back();
            const Node& node = m_nodes[static_cast<std::size_t>(id)];
            if (node.children[0] < 0) {
                result[static_cast<std::size_t>(id)] = code;
                tableBits += 9;
                continue;
            }
            tableBits += 1;
            for (unsigned bit = 0; bit < 2; ++bit) {
                Code longer = code;
                longer.appendBit(bit);
                stack.emplace_back(node.children[bit], longer);
            }
        }
        return result;
    }

    // Preorder: a node is 1, child 0, child 1; a leaf is 0 and its byte.
    void writeTable(BitWriter& out) const
    {
        std::vector<int> stack{m_root};
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            const Node& node = m_nodes[static_cast<std::size_t>(id)];
            if (node.children[0] < 0) {
                out.put(static_cast<std::uint64_t>(id) << 1, 9);
            } else {
                out.put(1, 1);
                stack.push_back(node.children[1]);
                stack.push_back(node.children[0]);
            }
        }
    }

private:
    struct Node {
        std::uint64_t count;
        std::array<int, 2> children; // -1 for a leaf, whose byte is its index
    };
    std::vector<Node> m_nodes;
    int m_root = 0;
};

// What a stretch of the MTF stage's input does to its list: its bytes by
// their last place in it, the latest first.
struct Recency {
    std::array<std::uint8_t, 256> latest{};
    unsigned count = 0;
};

Recency recencyOf(std::span<const std::uint8_t> data)
{
    Recency r;
    std::array<bool, 256> seen{};
    for (std::size_t i = data.size(); i-- > 0 && r.count < 256;) {
        const std::uint8_t b = data[i];
        if (!seen[b]) {
            seen[b] = true;
            r.latest[r.count++] = b;
        }
    }
    return r;
}

// The list after the stretch, from the list before it.
std::array<std::uint8_t, 256> listAfter(const Recency& r, const std::array<std::uint8_t, 256>& before)
{
    std::array<std::uint8_t, 256> after{};
    std::array<bool, 256> moved{};
    for (unsigned k = 0; k < r.count; ++k) {
        after[k] = r.latest[k];
        moved[r.latest[k]] = true;
    }
    unsigned n = r.count;
    for (const std::uint8_t b : before) {
        if (!moved[b])
            after[n++] = b;
    }
    return after;
}

// Gives the pages of what was freed back to the system, where the allocator
// would keep them: the stream's blocks, freed on many threads, would
// otherwise count beside the .uz made after them.
void returnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// The Huffman stage over the stream's blocks on threads: the counts of all,
// one tree, and each block's codes written at the bit where the ones before
// end, which map receives. A block is let go once its codes are written, and
// the .uz made once every block is gone: the stream and the codes are never
// held twice over.
void huffmanEncodeBlocks(std::vector<std::vector<std::uint8_t>>&& blocks, std::vector<std::uint8_t>& out,
                         unsigned threads, BlockMap* map)
{
    const std::size_t pieces = blocks.size();
    std::vector<std::array<std::uint64_t, 256>> partCounts(pieces);
    std::uint64_t total = 0;
    for (const std::vector<std::uint8_t>& block : blocks)
        total += block.size();
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("the file is too large for a .uz");
    parallelFor(pieces, threads, [&](std::size_t k) {
        for (const std::uint8_t b : blocks[k])
            ++partCounts[k][b];
    });
    std::array<std::uint64_t, 256> counts{};
    for (const auto& part : partCounts)
        for (std::size_t b = 0; b < 256; ++b)
            counts[b] += part[b];

    const HuffmanTree tree(counts);
    std::uint64_t tableBits = 0;
    const std::array<Code, 256> codes = tree.codes(tableBits);
    std::vector<std::uint64_t> startBit(pieces + 1, tableBits);
    for (std::size_t k = 0; k < pieces; ++k) {
        std::uint64_t bitsOf = 0;
        for (std::size_t b = 0; b < 256; ++b)
            bitsOf += partCounts[k][b] * codes[b].length;
        startBit[k + 1] = startBit[k] + bitsOf;
    }
    if (map) {
        map->codeStarts.assign(startBit.begin(), startBit.end() - 1);
        map->symbols.resize(pieces);
        for (std::size_t k = 0; k < pieces; ++k)
            map->symbols[k] = static_cast<std::uint32_t>(blocks[k].size());
    }

    // Each block's bits begin within a byte; its own buffer starts with that
    // many zero bits, so that it is ORed into place byte for byte.
    std::vector<std::vector<std::uint8_t>> written(pieces);
    parallelFor(pieces, threads, [&](std::size_t k) {
        const unsigned shift = static_cast<unsigned>(startBit[k] % 8);
        written[k].assign(static_cast<std::size_t>((shift + startBit[k + 1] - startBit[k] + 7) / 8) + 8, 0);
        BitWriter writer(written[k].data());
        writer.put(0, shift);
        for (const std::uint8_t b : blocks[k]) {
            const Code& code = codes[b];
            if (code.length <= Code::kPiece)
                writer.put(code.pieces[0], code.length);
            else
                writer.put(code);
        }
        written[k].resize(static_cast<std::size_t>(writer.finish() - written[k].data()));
        blocks[k] = {};
    });
    blocks = {};
    returnFreedMemory();

    const auto bytes = static_cast<std::size_t>((startBit[pieces] + 7) / 8);
    const std::size_t at = out.size();
    out.resize(at + 4 + bytes + 8);
    bits::storeInt(out.data() + at, static_cast<std::int32_t>(total));
    std::uint8_t* const stream = out.data() + at + 4;
    BitWriter table(stream);
    tree.writeTable(table);
    for (std::size_t k = 0; k < pieces; ++k) {
        std::vector<std::uint8_t>& part = written[k];
        if (!part.empty()) {
            std::uint8_t* place = stream + startBit[k] / 8;
            place[0] |= part[0];
            std::memcpy(place + 1, part.data() + 1, part.size() - 1);
        }
        part = {};
    }
    out.resize(at + 4 + bytes);
}

// RLE of a piece of the data on threads, appended to out: the piece is cut
// where a byte differs from the one before, so that no run is split, and
// each stretch is encoded on its own, as the whole would encode it. runs
// holds the run that the pieces before left open, and then this piece's.
void rleEncodePiece(std::span<const std::uint8_t> piece, RunFinder& runs, std::vector<std::uint8_t>& out,
                    std::vector<std::vector<std::uint8_t>>& parts, unsigned threads)
{
    constexpr std::size_t kStretch = std::size_t{1} << 20;
    std::vector<std::size_t> cuts{0};
    std::size_t cut = 0;
    for (std::size_t at = kStretch; at < piece.size(); at += kStretch) {
        // A run may pass the next marks too; each byte is looked at once.
        if (cut >= at)
            continue;
        cut = at;
        while (cut < piece.size() && piece[cut] == piece[cut - 1])
            ++cut;
        if (cut == piece.size())
            break;
        cuts.push_back(cut);
    }
    cuts.push_back(piece.size());
    const std::size_t stretches = cuts.size() - 1;
    std::vector<RunFinder> finders(stretches);
    finders[0] = runs;
    // The stretches' buffers stay for the next piece.
    if (parts.size() < stretches)
        parts.resize(stretches);
    parallelFor(stretches, threads, [&](std::size_t k) {
        const auto stretch = piece.subspan(cuts[k], cuts[k + 1] - cuts[k]);
        // An open run of up to 255 bytes may come before; putRun writes six.
        parts[k].resize(rleBound(stretch.size() + 255) + 12);
        RleWriter put{parts[k].data()};
        finders[k].feed(stretch, put);
        // The next stretch starts with another byte, which ends this run.
        if (k + 1 < stretches)
            finders[k].finish(put);
        parts[k].resize(static_cast<std::size_t>(put.end - parts[k].data()));
    });
    runs = finders.back();
    for (std::size_t k = 0; k < stretches; ++k)
        out.insert(out.end(), parts[k].begin(), parts[k].end());
}

// The data a piece at a time, each filled whole where the data allows, so
// that the work on it splits evenly.
class PieceReader {
public:
    explicit PieceReader(Input& data) : m_data(data) {}

    // The next piece into buffer: its size, 0 at the end.
    std::size_t fill(std::vector<std::uint8_t>& buffer)
    {
        std::size_t got = 0;
        while (!m_ended && got < buffer.size()) {
            const std::size_t part = m_data.read(buffer.data() + got, buffer.size() - got);
            m_ended = part == 0;
            got += part;
        }
        m_total += got;
        if (m_total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::length_error("the file is too large for a .uz");
        return got;
    }

private:
    Input& m_data;
    std::uint64_t m_total = 0;
    bool m_ended = false;
};

// Total, the table and the codes of data; codeStarts, when given, receives
// the bit (from the table's first) where each of the pieces of blockSizes
// bytes, one after another, begins.
void huffmanEncodeStream(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                         std::span<const std::uint32_t> blockSizes, std::vector<std::uint64_t>* codeStarts)
{
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("the file is too large for a .uz");
    // Four tables, so that a run of one value does not wait on its own count.
    std::array<std::array<std::uint32_t, 256>, 4> partCounts{};
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k)
            ++partCounts[k][data[i + k]];
    }
    for (; i < data.size(); ++i)
        ++partCounts[0][data[i]];
    std::array<std::uint64_t, 256> counts{};
    for (std::size_t b = 0; b < 256; ++b)
        counts[b] = std::uint64_t{partCounts[0][b]} + partCounts[1][b] + partCounts[2][b] + partCounts[3][b];

    const HuffmanTree tree(counts);
    std::uint64_t bitCount = 0;
    const std::array<Code, 256> codes = tree.codes(bitCount);
    for (std::size_t b = 0; b < 256; ++b)
        bitCount += counts[b] * codes[b].length;
    const auto bytes = static_cast<std::size_t>((bitCount + 7) / 8);

    const std::size_t at = out.size();
    out.resize(at + 4 + bytes + 8);
    bits::storeInt(out.data() + at, static_cast<std::int32_t>(data.size()));
    std::uint8_t* const tableAt = out.data() + at + 4;
    BitWriter writer(tableAt);
    tree.writeTable(writer);
    const auto put = [&](std::span<const std::uint8_t> part) {
        for (const std::uint8_t b : part) {
            const Code& code = codes[b];
            if (code.length <= Code::kPiece)
                writer.put(code.pieces[0], code.length);
            else
                writer.put(code);
        }
    };
    std::size_t done = 0;
    if (codeStarts) {
        codeStarts->clear();
        for (const std::uint32_t size : blockSizes) {
            codeStarts->push_back(writer.bitsSince(tableAt));
            put(data.subspan(done, size));
            done += size;
        }
    }
    put(data.subspan(done));
    if (writer.finish() != out.data() + at + 4 + bytes)
        throw std::logic_error("the Huffman stream's length differs from its count");
    out.resize(at + 4 + bytes);
}

std::vector<std::uint8_t> compressOnOneThread(std::string_view name, Input& data, BlockMap* map)
{
    std::vector<std::uint8_t> out;
    detail::appendHeader(out, name);

    // The RLE stream is cut into blocks as it is made, and each block is
    // sorted and moved to front at once: no stage but the last holds its
    // whole output. One thread is enough: the faces already run a tool per
    // core, and the sort is far from the slowest part of a job.
    std::vector<std::uint8_t> stream;
    const std::uint64_t expected = data.size().value_or(0);
    if (expected <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        stream.reserve(static_cast<std::size_t>(expected + expected / 64 + 64));
    BlockSorter sorter;
    MoveToFrontList mtf;
    // A run may pass the block's end by five bytes, and putRun writes six.
    std::vector<std::uint8_t> block(kMaxBlock + 6);
    std::uint8_t* const blockStart = block.data();
    std::uint8_t* fill = blockStart;
    std::vector<std::uint32_t> blockSizes;
    const auto sortBlock = [&](std::size_t size) {
        const std::size_t at = stream.size();
        // Grows by a quarter, not double, should RLE have made the data longer.
        if (at + size + 13 > stream.capacity())
            stream.reserve(std::max(at + size + 13, stream.capacity() + stream.capacity() / 4));
        std::uint32_t* rows = nullptr;
        if (map) {
            map->walkRows.resize(map->walkRows.size() + detail::kWalkChains - 1);
            rows = map->walkRows.data() + map->walkRows.size() - (detail::kWalkChains - 1);
        }
        sorter.append(std::span(blockStart, size), stream, rows);
        blockSizes.push_back(static_cast<std::uint32_t>(size + 13));
        mtf.encode(std::span(stream).subspan(at));
    };
    // Bytes go into the block up to its end; a run may pass it, and its rest
    // opens the next block.
    struct BlockFiller {
        std::uint8_t* const start;
        std::uint8_t*& fill;
        const decltype(sortBlock)& sort;

        void literal(const std::uint8_t* bytes, std::size_t count)
        {
            while (count > 0) {
                const std::size_t part = std::min(count, kMaxBlock - static_cast<std::size_t>(fill - start));
                std::memcpy(fill, bytes, part);
                fill += part;
                bytes += part;
                count -= part;
                if (fill == start + kMaxBlock) {
                    sort(kMaxBlock);
                    fill = start;
                }
            }
        }

        void run(std::uint8_t b, unsigned count)
        {
            fill = putRun(fill, b, count);
            const auto size = static_cast<std::size_t>(fill - start);
            if (size < kMaxBlock)
                return;
            sort(kMaxBlock);
            std::memcpy(start, start + kMaxBlock, size - kMaxBlock);
            fill = start + (size - kMaxBlock);
        }
    } put{blockStart, fill, sortBlock};
    RunFinder runs;
    PieceReader reader(data);
    std::vector<std::uint8_t> piece(std::size_t{1} << 20);
    for (std::size_t got; (got = reader.fill(piece)) > 0;)
        runs.feed(std::span<const std::uint8_t>(piece.data(), got), put);
    runs.finish(put);
    if (fill != blockStart)
        sortBlock(static_cast<std::size_t>(fill - blockStart));

    huffmanEncodeStream(stream, out, blockSizes, map ? &map->codeStarts : nullptr);
    if (map)
        map->symbols = std::move(blockSizes);
    return out;
}

} // namespace

namespace detail {

void appendHeader(std::vector<std::uint8_t>& out, std::string_view name)
{
    const auto points = names::decodeUtf8(name);
    if (!points)
        throw std::invalid_argument("a .uz name is given in UTF-8");
    if (points->empty() || std::find(points->begin(), points->end(), U'\0') != points->end())
        throw std::invalid_argument("a .uz needs a name without zero characters");
    bits::appendInt(out, kSignature);
    // The 8-bit form when every character is below U+0100, as the game
    // writes it; otherwise the 16-bit form, its count negative.
    if (std::all_of(points->begin(), points->end(), [](char32_t c) { return c < 0x100; })) {
        if (points->size() > kMaxNameLength)
            throw std::invalid_argument("a .uz name holds at most 255 characters");
        names::appendCompactIndex(out, static_cast<std::int32_t>(points->size() + 1));
        for (const char32_t c : *points)
            out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
        return;
    }
    const std::u16string units = names::toUtf16(*points);
    if (units.size() > kMaxNameLength)
        throw std::invalid_argument("a .uz name holds at most 255 characters");
    names::appendCompactIndex(out, -static_cast<std::int32_t>(units.size() + 1));
    for (const char16_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

std::vector<std::uint8_t> rleEncode(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out(rleBound(data.size()) + 6);
    RleWriter put{out.data()};
    RunFinder runs;
    runs.feed(data, put);
    runs.finish(put);
    out.resize(static_cast<std::size_t>(put.end - out.data()));
    return out;
}

std::vector<std::uint8_t> bwtEncode(std::span<const std::uint8_t> rle)
{
    std::vector<std::uint8_t> out;
    BlockSorter sorter;
    for (std::size_t at = 0; at < rle.size(); at += kMaxBlock)
        sorter.append(rle.subspan(at, std::min(kMaxBlock, rle.size() - at)), out);
    return out;
}

void mtfEncode(std::span<std::uint8_t> data)
{
    MoveToFrontList().encode(data);
}

void huffmanEncode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    huffmanEncodeStream(data, out, {}, nullptr);
}

} // namespace detail

std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data, unsigned threads,
                                   BlockMap* map)
{
    BytesInput in(data);
    return compress(name, in, threads, map);
}

std::vector<std::uint8_t> compress(std::string_view name, Input& data, unsigned threads, BlockMap* map)
{
    if (map)
        *map = {};
    // One block or one thread: the stages one after another, a block at a
    // time, hold less.
    const std::optional<std::uint64_t> size = data.size();
    if (threads <= 1 || (size && *size <= kMaxBlock))
        return compressOnOneThread(name, data, map);
    std::vector<std::uint8_t> out;
    detail::appendHeader(out, name);

    // The data a piece at a time: its RLE, and every block that it fills
    // sorted into a place of its own. What is left of the RLE stream waits
    // for the next piece.
    // Each thread keeps its sorter's space, and the RLE its stretches',
    // from one piece to the next.
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::uint32_t> walkRows;
    std::vector<std::uint8_t> rle;
    RunFinder runs;
    std::vector<BlockSorter> sorters(threads);
    std::vector<std::vector<std::uint8_t>> stretches;
    // alongside, when given, runs as one more task beside the sorts.
    const auto sortBlocks = [&](bool all, const std::function<void()>& alongside) {
        const std::size_t whole = all ? (rle.size() + kMaxBlock - 1) / kMaxBlock : rle.size() / kMaxBlock;
        const std::size_t first = blocks.size();
        blocks.resize(first + whole);
        walkRows.resize(blocks.size() * (detail::kWalkChains - 1));
        const std::size_t extra = alongside ? 1 : 0;
        parallelFor(whole + extra, threads, [&](std::size_t task, unsigned worker) {
            if (task < extra) {
                alongside();
                return;
            }
            const std::size_t k = task - extra;
            const std::size_t n = std::min(kMaxBlock, rle.size() - k * kMaxBlock);
            blocks[first + k].resize(12 + n + 1);
            sorters[worker].write(std::span(rle).subspan(k * kMaxBlock, n), blocks[first + k],
                                  walkRows.data() + (first + k) * (detail::kWalkChains - 1));
        });
        rle.erase(rle.begin(), rle.begin() + static_cast<std::ptrdiff_t>(std::min(rle.size(), whole * kMaxBlock)));
    };
    // Two pieces: the next is read while the blocks of this one are sorted.
    PieceReader reader(data);
    const std::size_t pieceSize = std::max<std::size_t>(std::size_t{4} << 20, std::size_t{threads} << 20);
    std::array<std::vector<std::uint8_t>, 2> pieces{std::vector<std::uint8_t>(pieceSize),
                                                    std::vector<std::uint8_t>(pieceSize)};
    std::size_t got = reader.fill(pieces[0]);
    for (std::size_t current = 0; got > 0; current ^= 1) {
        rleEncodePiece(std::span(pieces[current]).first(got), runs, rle, stretches, threads);
        std::size_t next = 0;
        sortBlocks(false, [&] { next = reader.fill(pieces[current ^ 1]); });
        got = next;
    }
    pieces = {};
    stretches = {};
    std::vector<BlockSorter>().swap(sorters);
    std::uint8_t last[6 + 255 + 6];
    RleWriter put{last};
    runs.finish(put);
    rle.insert(rle.end(), last, put.end);
    sorters.resize(threads);
    sortBlocks(true, {});
    rle = {};
    std::vector<BlockSorter>().swap(sorters);

    // MTF: each block starts from the list that the ones before leave, which
    // their recencies give without running them.
    std::vector<Recency> recency(blocks.size());
    parallelFor(blocks.size(), threads, [&](std::size_t k) { recency[k] = recencyOf(blocks[k]); });
    std::vector<std::array<std::uint8_t, 256>> listBefore(blocks.size());
    std::iota(listBefore[0].begin(), listBefore[0].end(), std::uint8_t{0});
    for (std::size_t k = 1; k < blocks.size(); ++k)
        listBefore[k] = listAfter(recency[k - 1], listBefore[k - 1]);
    parallelFor(blocks.size(), threads, [&](std::size_t k) { MoveToFrontList(listBefore[k]).encode(blocks[k]); });

    huffmanEncodeBlocks(std::move(blocks), out, threads, map);
    if (map)
        map->walkRows = std::move(walkRows);
    return out;
}

std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data)
{
    BytesInput in(data);
    return compressOnOneThread(name, in, nullptr);
}

} // namespace uz
