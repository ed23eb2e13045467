#include "uz/detail.h"
#include "uz/uz.h"

#include "uz/bits.h"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace uz {

namespace {

using detail::kMaxBlock;

// Each maximal stretch of equal bytes, in pieces of at most 255: the runs
// that the RLE stage emits, in order.
template <class Sink>
void forEachRun(std::span<const std::uint8_t> data, Sink&& sink)
{
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t b = data[i];
        std::size_t end = i + 1;
        while (end < data.size() && data[end] == b)
            ++end;
        for (std::size_t left = end - i; left > 0;) {
            const std::size_t piece = std::min<std::size_t>(left, 255);
            sink(b, static_cast<unsigned>(piece));
            left -= piece;
        }
        i = end;
    }
}

void appendRun(std::vector<std::uint8_t>& out, std::uint8_t b, unsigned count)
{
    for (unsigned i = std::min(count, 5u); i > 0; --i)
        out.push_back(b);
    if (count >= 5)
        out.push_back(static_cast<std::uint8_t>(count));
}

// Sorts blocks through the suffix array of the inverted bytes: that order,
// reversed, is the format's (a suffix that is a prefix of another after it).
class BlockSorter {
public:
    void append(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& out)
    {
        const std::size_t n = block.size();
        m_inverted.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_inverted[i] = static_cast<std::uint8_t>(255 - block[i]);
        m_suffixes.resize(n);
        const auto count = static_cast<saidx_t>(n);
        if (divsufsort(m_inverted.data(), m_suffixes.data(), count) != 0)
            throw std::bad_alloc();

        const std::size_t at = out.size();
        out.resize(at + 12 + n + 1);
        std::uint8_t* bytes = out.data() + at + 12;
        // Position n, which holds nothing, sorts last; for a block of one byte
        // it is also position 1.
        saidx_t first = count;
        saidx_t last = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const saidx_t p = m_suffixes[n - 1 - k];
            bytes[k] = block[p == 0 ? 0 : static_cast<std::size_t>(p) - 1];
            if (p == 1)
                first = static_cast<saidx_t>(k);
            else if (p == 0)
                last = static_cast<saidx_t>(k);
        }
        bytes[n] = block[n - 1];
        bits::storeInt(out.data() + at, count);
        bits::storeInt(out.data() + at + 4, first);
        bits::storeInt(out.data() + at + 8, last);
    }

private:
    std::vector<std::uint8_t> m_inverted;
    std::vector<saidx_t> m_suffixes;
};

class MoveToFront {
public:
    MoveToFront() { std::iota(m_list.begin(), m_list.end(), std::uint8_t{0}); }

    // After a BWT most indices are small: those shift while searching, the
    // others take the library's search and move.
    void apply(std::span<std::uint8_t> data)
    {
        constexpr std::size_t kNear = 8;
        for (std::uint8_t& b : data) {
            std::size_t index = 0;
            while (index < kNear && m_list[index] != b)
                ++index;
            if (index == kNear) {
                const auto* at = static_cast<const std::uint8_t*>(std::memchr(m_list.data(), b, m_list.size()));
                index = static_cast<std::size_t>(at - m_list.data());
                std::memmove(m_list.data() + 1, m_list.data(), index);
            } else {
                for (std::size_t i = index; i > 0; --i)
                    m_list[i] = m_list[i - 1];
            }
            m_list[0] = b;
            b = static_cast<std::uint8_t>(index);
        }
    }

private:
    std::array<std::uint8_t, 256> m_list{};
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

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    // count is at most Code::kPiece; bits holds nothing above it.
    void put(std::uint64_t bits, unsigned count)
    {
        m_pending |= bits << m_used;
        m_used += count;
        while (m_used >= 8) {
            m_out.push_back(static_cast<std::uint8_t>(m_pending));
            m_pending >>= 8;
            m_used -= 8;
        }
    }

    void put(const Code& code)
    {
        const unsigned whole = code.length / Code::kPiece;
        for (unsigned i = 0; i < whole; ++i)
            put(code.pieces[i], Code::kPiece);
        if (const unsigned rest = code.length % Code::kPiece)
            put(code.pieces[whole], rest);
    }

    void finish()
    {
        if (m_used > 0)
            m_out.push_back(static_cast<std::uint8_t>(m_pending));
        m_pending = 0;
        m_used = 0;
    }

private:
    std::vector<std::uint8_t>& m_out;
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

} // namespace

namespace detail {

void appendHeader(std::vector<std::uint8_t>& out, std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("a .uz needs a name without zero bytes");
    if (name.size() > kMaxNameLength)
        throw std::invalid_argument("a .uz name holds at most 255 bytes");
    bits::appendInt(out, kSignature);
    // The compact index of the length with its terminating zero.
    const std::size_t length = name.size() + 1;
    if (length < 0x40) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else {
        out.push_back(static_cast<std::uint8_t>(0x40 | (length & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(length >> 6));
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

std::vector<std::uint8_t> rleEncode(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    forEachRun(data, [&](std::uint8_t b, unsigned count) { appendRun(out, b, count); });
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
    MoveToFront().apply(data);
}

void huffmanEncode(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("the file is too large for a .uz");
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t b : data)
        ++counts[b];
    const HuffmanTree tree(counts);
    std::uint64_t bitCount = 0;
    const std::array<Code, 256> codes = tree.codes(bitCount);
    for (std::size_t b = 0; b < 256; ++b)
        bitCount += counts[b] * codes[b].length;
    out.reserve(out.size() + 4 + static_cast<std::size_t>((bitCount + 7) / 8));

    bits::appendInt(out, static_cast<std::int32_t>(data.size()));
    BitWriter writer(out);
    tree.writeTable(writer);
    for (const std::uint8_t b : data)
        writer.put(codes[b]);
    writer.finish();
}

} // namespace detail

std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    detail::appendHeader(out, name);

    // The RLE stream is cut into blocks a batch at a time; the blocks of a
    // batch are sorted side by side, then moved to front in order. No stage
    // but the last holds its whole output.
    std::vector<std::uint8_t> stream;
    stream.reserve(data.size() + data.size() / 64 + 64);
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<BlockSorter> sorters(workers);
    std::vector<std::vector<std::uint8_t>> blocks(workers);
    std::vector<std::vector<std::uint8_t>> sorted(workers);
    MoveToFront mtf;
    std::size_t filled = 0; // blocks of the batch that are full
    const auto sortBatch = [&] {
        const std::size_t count = filled + (filled < workers && !blocks[filled].empty() ? 1 : 0);
        const auto sortOne = [&](std::size_t i) {
            sorted[i].clear();
            sorters[i].append(blocks[i], sorted[i]);
        };
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < count; ++i)
            threads.emplace_back(sortOne, i);
        if (count > 0)
            sortOne(0);
        threads.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = stream.size();
            if (at + sorted[i].size() > stream.capacity())
                stream.reserve(std::max(at + sorted[i].size(), stream.capacity() + stream.capacity() / 4));
            stream.insert(stream.end(), sorted[i].begin(), sorted[i].end());
            mtf.apply(std::span(stream).subspan(at));
            blocks[i].clear();
        }
        filled = 0;
    };
    for (std::vector<std::uint8_t>& block : blocks)
        block.reserve(std::min(kMaxBlock, data.size()) + 6);
    forEachRun(data, [&](std::uint8_t b, unsigned count) {
        std::vector<std::uint8_t>& block = blocks[filled];
        appendRun(block, b, count);
        if (block.size() < kMaxBlock)
            return;
        // A run may pass the block's end; its rest opens the next block.
        const std::size_t over = block.size() - kMaxBlock;
        if (filled + 1 == workers) {
            const std::vector<std::uint8_t> rest(block.end() - static_cast<std::ptrdiff_t>(over), block.end());
            block.resize(kMaxBlock);
            ++filled;
            sortBatch();
            blocks[0].assign(rest.begin(), rest.end());
        } else {
            blocks[filled + 1].assign(block.end() - static_cast<std::ptrdiff_t>(over), block.end());
            block.resize(kMaxBlock);
            ++filled;
        }
    });
    if (filled > 0 || !blocks[0].empty())
        sortBatch();

    detail::huffmanEncode(stream, out);
    return out;
}

} // namespace uz
