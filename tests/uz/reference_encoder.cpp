/*
 * Encodes a .uz in plain, slow steps that share no code with the stages in uz::detail. The data
 * passes through run lengths, block sorting, move-to-front and Huffman coding, in that order, and
 * each stage takes the whole output of the one before. The block headers written by the sorting
 * are therefore coded like any other bytes. The name's header stays outside all this and comes
 * first, uncompressed.
 */
#include "uz/reference_encoder.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>

namespace uzreference {

namespace {

using Bytes = std::vector<std::uint8_t>;

void writeInt(Bytes& out, std::int32_t value)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k)));
}

// A run of five or more is written as five bytes and its full length, so 7 times 'a' gives aaaaa
// and 7. Shorter runs stay as they are. The length must fit a byte, so 260 times 'a' is split into
// aaaaa 255 aaaaa 5.
Bytes runLengths(std::span<const std::uint8_t> data)
{
    Bytes out;
    // With count at 0 the first emit writes nothing, so it does not matter whether the data begins
    // with a 0 byte, and empty data gives an empty result.
    std::uint8_t previous = 0;
    unsigned count = 0;
    const auto emit = [&] {
        for (unsigned i = 0; i < std::min(count, 5u); ++i)
            out.push_back(previous);
        if (count >= 5)
            out.push_back(static_cast<std::uint8_t>(count));
    };
    for (const std::uint8_t b : data) {
        if (b != previous || count == 255) {
            emit();
            previous = b;
            count = 0;
        }
        ++count;
    }
    emit();
    return out;
}

// Blocks are cut from the RLE stream without regard to runs, so a run and its count may fall into
// different blocks. "ba" sorts to the positions 1, 0, 2 and gives n 2, first 0, last 1 and the
// bytes "bba".
Bytes sortBlocks(const Bytes& rle)
{
    Bytes out;
    for (std::size_t start = 0; start < rle.size(); start += 0x40000) {
        const std::size_t n = std::min<std::size_t>(0x40000, rle.size() - start);
        const std::uint8_t* block = rle.data() + start;
        // There is one place more than bytes: position n stands for the empty suffix.
        std::vector<std::size_t> order(n + 1);
        for (std::size_t p = 0; p <= n; ++p)
            order[p] = p;
        std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
            const std::size_t length = n - std::max(p, q);
            for (std::size_t k = 0; k < length; ++k) {
                if (block[p + k] != block[q + k])
                    return block[p + k] < block[q + k];
            }
            // When one suffix is the start of the other, the longer one goes first, so the empty
            // suffix comes last. Changing this tie changes the bytes written.
            return p < q;
        });
        const auto indexOf = [&](std::size_t position) {
            return static_cast<std::int32_t>(std::find(order.begin(), order.end(), position) - order.begin());
        };
        // n is at least 1 here, so positions 0 and 1 are both in order and indexOf finds them.
        writeInt(out, static_cast<std::int32_t>(n));
        writeInt(out, indexOf(1));
        writeInt(out, indexOf(0));
        // Position 0 has no byte before it, so block[0] fills its place, the one that last points
        // to.
        for (const std::size_t p : order)
            out.push_back(block[p == 0 ? 0 : p - 1]);
    }
    return out;
}

void moveToFront(Bytes& data)
{
    std::vector<std::uint8_t> list;
    for (int b = 0; b < 256; ++b)
        list.push_back(static_cast<std::uint8_t>(b));
    // One list serves the whole stream and is not reset between blocks. "bba" becomes 98, 0, 98,
    // as 'b' in front moves 'a' from 97 to 98.
    for (std::uint8_t& b : data) {
        const auto at = std::find(list.begin(), list.end(), b);
        const auto index = at - list.begin();
        list.erase(at);
        list.insert(list.begin(), b);
        // b refers into data, so it is overwritten only after its old value has gone to the front
        // of the list.
        b = static_cast<std::uint8_t>(index);
    }
}

// A node owns its children and has both of them; writeTable follows them without a test.
struct Tree {
    std::size_t count = 0;
    int byte = -1; // a leaf's byte; -1 for a node
    std::unique_ptr<Tree> children[2];
    std::vector<int> leaves; // the bytes of the leaves below
};

void writeTable(const Tree& tree, std::string& bits)
{
    if (tree.byte >= 0) {
        bits += '0';
        for (int k = 0; k < 8; ++k)
            bits += ((tree.byte >> k) & 1) ? '1' : '0';
        return;
    }
    bits += '1';
    writeTable(*tree.children[0], bits);
    writeTable(*tree.children[1], bits);
}

Bytes huffman(const Bytes& data)
{
    std::size_t counts[256] = {};
    for (const std::uint8_t b : data)
        ++counts[b];
    std::list<std::unique_ptr<Tree>> list;
    for (int b = 0; b < 256; ++b) {
        auto leaf = std::make_unique<Tree>();
        leaf->byte = b;
        leaf->count = counts[b];
        leaf->leaves = {b};
        list.push_back(std::move(leaf));
    }
    // The size test keeps one tree even when all counts are 0. An empty stream so ends as Total 0
    // and the nine bits of leaf 0, six bytes in all.
    while (list.size() > 1 && list.back()->count == 0)
        list.pop_back();
    std::string codes[256];
    while (list.size() > 1) {
        auto node = std::make_unique<Tree>();
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<Tree> child = std::move(list.back());
            list.pop_back();
            // Codes grow from the leaf up to the root, so each joining puts its bit in front of
            // the codes of all leaves below.
            for (const int leaf : child->leaves)
                codes[leaf].insert(codes[leaf].begin(), i == 0 ? '0' : '1');
            node->count += child->count;
            node->leaves.insert(node->leaves.end(), child->leaves.begin(), child->leaves.end());
            node->children[i] = std::move(child);
        }
        auto at = list.begin();
        // A new node goes behind trees of the same count. Another choice would still decode but
        // give other codes.
        while (at != list.end() && (*at)->count >= node->count)
            ++at;
        list.insert(at, std::move(node));
    }

    std::string bits;
    writeTable(*list.front(), bits);
    for (const std::uint8_t b : data)
        bits += codes[b];
    Bytes out;
    writeInt(out, static_cast<std::int32_t>(data.size()));
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t k = 0; k < 8 && i + k < bits.size(); ++k)
            byte = static_cast<std::uint8_t>(byte | ((bits[i + k] == '1' ? 1u : 0u) << k));
        out.push_back(byte);
    }
    return out;
}

} // namespace

void appendHeader(std::vector<std::uint8_t>& out, std::string_view name)
{
    writeInt(out, 1234);
    // The compact index in general form: sign, 6 bits, then 7 bits a byte.
    std::uint32_t length = static_cast<std::uint32_t>(name.size()) + 1;
    // A name of 256 characters has length 257 with its zero: the lead takes 1 and the flag 0x40,
    // giving 0x41, and the remaining 4 follows as 0x04.
    std::uint8_t lead = static_cast<std::uint8_t>(length & 0x3F);
    length >>= 6;
    out.push_back(static_cast<std::uint8_t>(lead | (length ? 0x40 : 0)));
    while (length) {
        const auto part = static_cast<std::uint8_t>(length & 0x7F);
        length >>= 7;
        out.push_back(static_cast<std::uint8_t>(part | (length ? 0x80 : 0)));
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

std::vector<std::uint8_t> compress(std::string_view name, std::span<const std::uint8_t> data)
{
    Bytes out;
    appendHeader(out, name);
    Bytes stream = sortBlocks(runLengths(data));
    // This keeps the length, so the Total that huffman writes is the size of the sorted stream
    // with its block headers, not that of data.
    moveToFront(stream);
    const Bytes body = huffman(stream);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace uzreference
