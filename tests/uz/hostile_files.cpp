/*
 * Makes .uz files with one fault each, put in at the stage where it belongs, so that what the
 * decoder reads before it is in order and the refusal is the one the row names. Faults in the bit
 * stream are written through withBits, faults in a BWT block enter at withStream and faults in the
 * run lengths at withRle; the stages after that encode as usual. Header faults are bytes patched
 * or written by hand, some of them before a sound body. Each row carries the phrase it expects, so
 * a reworded refusal has to be changed here too.
 */
#include "uz/hostile_files.h"

#include "support/bytes.h"
#include "uz/detail.h"
#include "uz/reference_encoder.h"
#include "uz/uz.h"

#include <span>

namespace uztest {

namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::bytesOf;

// The cast to unsigned lets a negative value be shifted as its bit pattern, lowest byte first: -5
// becomes FB FF FF FF.
void appendInt(Bytes& out, std::int32_t value)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k)));
}

// A header and the Huffman coding of the MTF of a BWT-level stream.
Bytes withStream(const std::string& name, Bytes stream)
{
    Bytes out;
    uzreference::appendHeader(out, name);
    // This works in place, which is why stream is taken by value. MTF and Huffman code bytes
    // whatever they mean, so a false block header gets through to the decoder's BWT stage
    // unchanged.
    uz::detail::mtfEncode(stream);
    uz::detail::huffmanEncode(stream, out);
    return out;
}

// The block headers come out right here, so the decoder can undo the BWT and meets the fault only
// in the run lengths.
Bytes withRle(const std::string& name, const Bytes& rle)
{
    return withStream(name, uz::detail::bwtEncode(rle));
}

// A BWT block header and the bytes that follow it.
Bytes block(std::int32_t n, std::int32_t first, std::int32_t last, std::size_t bytes)
{
    // The count of bytes is separate from n so that the two can disagree. A complete block has n +
    // 1 bytes after its 12-byte header: n of 4 with 5 bytes is whole, n of 100 with 100 bytes is
    // one short.
    Bytes out;
    appendInt(out, n);
    appendInt(out, first);
    appendInt(out, last);
    out.insert(out.end(), bytes, 'x');
    return out;
}

// A header, Total and a bit stream given as '0' and '1', first bit first.
Bytes withBits(std::int32_t total, const std::string& bits)
{
    Bytes out;
    uzreference::appendHeader(out, "hostile.u");
    // Total is written as given, not counted from bits, so a row can promise more codes than the
    // stream holds.
    appendInt(out, total);
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        // A last byte that is not filled keeps zeros in its high bits, and the decoder sees them
        // as bits too. "0101" becomes 0x0A: the 0 of a leaf and seven more bits, one short of the
        // leaf's byte.
        std::uint8_t byte = 0;
        for (std::size_t k = 0; k < 8 && i + k < bits.size(); ++k)
            byte = static_cast<std::uint8_t>(byte | ((bits[i + k] == '1' ? 1u : 0u) << k));
        out.push_back(byte);
    }
    return out;
}

std::string leafBits(std::uint8_t byte)
{
    // The 0 marks a leaf, and its byte follows from the lowest bit: 'a', 0x61, gives 010000110.
    std::string bits = "0";
    for (int k = 0; k < 8; ++k)
        bits += ((byte >> k) & 1) ? '1' : '0';
    return bits;
}

Bytes cut(Bytes file, std::size_t keep)
{
    // keep must not exceed the size of the file, since resize would then add zeros instead of
    // cutting.
    file.resize(keep);
    return file;
}

// A valid body under a header with a name in the 16-bit form, of the code
// units given, with its terminating zero unit unless told not to.
Bytes wideName(const std::vector<std::uint16_t>& units, const std::string& data, bool terminated = true)
{
    Bytes out{0xd2, 0x04, 0x00, 0x00};
    // The length counts 16-bit units, not bytes. It must stay below 64, because bit 0x40 of this
    // byte announces another length byte and 0x80, the sign, marks the 16-bit form. The units
    // 0xD800 and 'x' with their zero give 0x83.
    const auto count = static_cast<std::uint8_t>(units.size() + (terminated ? 1 : 0));
    out.push_back(static_cast<std::uint8_t>(0x80 | count));
    for (const std::uint16_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminated) {
        out.push_back(0);
        out.push_back(0);
    }
    const Bytes body = uz::compress("x", Bytes(data.begin(), data.end()));
    out.insert(out.end(), body.begin() + 7, body.end());
    return out;
}

} // namespace

// The data is the same in each row, so the name alone decides. The device rows differ in case, in
// extension and in the digit, 0xB9 being the superscript one of Latin-1, because the refusal has
// to cover all these spellings.
std::vector<HostileFile> refusedNames()
{
    const std::string data = "a package with a name that no file may have";
    const std::string longName(256, 'n');
    // What the program refuses to write, for each of which the decoder
    // returns the name as the header holds it.
    return {
        {"empty name", validFile("", data), "the name is empty"},
        {"name of a dot", validFile(".", data), "the name is only dots"},
        {"name of two dots", validFile("..", data), "the name is only dots"},
        {"name of three dots", validFile("...", data), "the name is only dots"},
        {"name with a slash", validFile("../x.u", data), "the name holds a folder separator"},
        {"name with a backslash", validFile("..\\x.u", data), "the name holds a folder separator"},
        {"name with a colon", validFile("C:x.u", data), "the name holds ':'"},
        {"name with a star", validFile("x*.u", data), "the name holds a character that Windows forbids"},
        {"name with a line feed", validFile("x\n.u", data), "the name holds a control character"},
        {"name with DEL", validFile("x\x7f.u", data), "the name holds a control character"},
        {"name with a C1 control", validFile("x\x9b.u", data), "the name holds a control character"},
        {"name ending in a dot", validFile("Good.u.", data), "the name ends in a dot or a blank"},
        {"name ending in a blank", validFile("Good.u ", data), "the name ends in a dot or a blank"},
        {"name of a device", validFile("nul.u", data), "the name is one that Windows keeps for a device"},
        {"name of a port", validFile("COM1", data), "the name is one that Windows keeps for a device"},
        {"name of port 0", validFile("lpt0.unr", data), "the name is one that Windows keeps for a device"},
        {"name of a superscript port", validFile("COM\xb9.u", data), "the name is one that Windows keeps for a device"},
        {"name of the console", validFile("CONIN$", data), "the name is one that Windows keeps for a device"},
        {"name of the console out", validFile("conout$.txt", data), "the name is one that Windows keeps for a device"},
    };
}

Bytes validFile(const std::string& name, const std::string& data)
{
    Bytes out;
    // The reference encoder writes the name without checking it, so names that are refused
    // elsewhere can be put in a header. An empty name becomes a length of 1 and the zero.
    uzreference::appendHeader(out, name);
    const Bytes body = uz::compress("x", bytesOf(data));
    // The body follows the 4 bytes of signature, 1 of length, "x" and 0.
    out.insert(out.end(), body.begin() + 7, body.end());
    return out;
}

std::vector<HostileFile> hostileFiles()
{
    const std::string data = "a package of some length, aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, with runs";
    const Bytes good = validFile("hostile.u", data);
    // Signature, length byte, "hostile.u" and its zero.
    const std::size_t bodyAt = 4 + 1 + 9 + 1;

    Bytes wrongSignature = good;
    wrongSignature[0] = 0xd3;
    Bytes totalTooLarge = good;
    // This byte of Total counts in steps of 65,536, so 0x10 makes Total at least 1,048,576. Even
    // at one bit a code that needs 131,072 bytes.
    totalTooLarge[bodyAt + 2] = 0x10;
    Bytes totalNegative = good;
    // The top byte holds the sign bit of Total.
    totalNegative[bodyAt + 3] = 0x80;

    // 0x8a is the sign and 10, so the name claims ten 16-bit units, 20 bytes, where only 10 bytes
    // follow.
    Bytes negativeLength{0xd2, 0x04, 0x00, 0x00, 0x8a};
    const Bytes name = bytesOf("hostile.u");
    negativeLength.insert(negativeLength.end(), name.begin(), name.end());
    negativeLength.push_back(0);
    // 0x3f is 63, the largest length that fits in one byte; three bytes follow it.
    Bytes lengthPastEnd{0xd2, 0x04, 0x00, 0x00, 0x3f, 'a', 'b', 0};
    // Each length byte announces another. Six bits and four times seven make 34, more than a
    // 32-bit length can hold, so the decoder must not let the sum wrap to a small or negative
    // number.
    Bytes hugeLength{0xd2, 0x04, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 'a', 0};
    // The length of 3 ends at 'c', where the zero should stand. A sound body follows, so the name
    // does not run past the end instead.
    Bytes unterminated{0xd2, 0x04, 0x00, 0x00, 0x03, 'a', 'b', 'c'};
    unterminated.insert(unterminated.end(), good.begin() + bodyAt, good.end());

    // 256 nodes, each with a leaf for child 0: one leaf too many.
    std::string manyLeaves;
    // Child 1 of each node is the next node, and the leaf added after the loop closes the last
    // one.
    for (int i = 0; i < 256; ++i)
        manyLeaves += "1" + leafBits(static_cast<std::uint8_t>(i));
    manyLeaves += leafBits(0);
    // Codes 0, 10 and 11; Total allows one bit for each, but every code
    // read is two bits long.
    const std::string threeCodes = "1" + leafBits('a') + "1" + leafBits('b') + leafBits('c');
    // The table row takes 20 of these: twenty nested nodes, then four zeros of padding that start
    // a leaf and give three of its eight bits.
    const std::string ones(64, '1');

    // Two blocks of bytes without runs, and a Total lowered to end with the
    // first block: it would decode to 262,144 of its 300,000 bytes.
    std::string twoBlocks(300000, '\0');
    // The fixed seed gives the same bytes on each run. The top byte is used because the low bits
    // of such a generator repeat in short cycles. Runs would add counts to the RLE stream and move
    // the block's end within the data.
    std::uint32_t state = 1999;
    for (char& c : twoBlocks) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    Bytes endsAtTheFirstBlock = validFile("hostile.u", twoBlocks);
    // Total counts bytes of the BWT stream: 12 of block header, 262,144 of block and the one
    // extra, 262,157 in all, written as 0D 00 04 00.
    const std::int32_t firstBlock = 12 + static_cast<std::int32_t>(uz::detail::kMaxBlock) + 1;
    for (int k = 0; k < 4; ++k)
        endsAtTheFirstBlock[bodyAt + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
            static_cast<std::uint32_t>(firstBlock) >> (8 * k));
    // Even an empty name has a length of 1 for its zero, so 0 is no valid length.
    Bytes zeroLength{0xd2, 0x04, 0x00, 0x00, 0x00};
    Bytes joined = good;
    joined.insert(joined.end(), good.begin(), good.end());

    const std::string longName(256, 'n');
    // Some rows also fix the order of the decoder's checks. The block of 0x40001 brings only 40
    // bytes, so its phrase needs the limit tested before the data left. The million 1 bits must be
    // stopped by the count of leaves, not by the end of the bits. In the row with threeCodes, 16
    // ones make eight codes and the three padding zeros three more, 11 of the 16 promised. A lone
    // leaf has a code of no bits, so a Total of 100 would use up nothing.
    std::vector<HostileFile> files = {
        {"wrong signature", wrongSignature, "the signature is not that of a .uz"},
        {"shorter than a signature", {0xd2, 0x04}, "the file is too short for a .uz"},
        {"empty", {}, "the file is too short for a .uz"},
        {"cut in the name", cut(good, 9), "the name runs past the end of the file"},
        {"cut before the total", cut(good, bodyAt + 2), "the file ends before the Huffman total"},
        {"cut in the table", cut(good, bodyAt + 5), "the Huffman table runs out of bits"},
        {"cut in the codes", cut(good, good.size() - 3), "the Huffman codes run out of bits"},
        {"16-bit name past the end", negativeLength, "the name runs past the end of the file"},
        {"name length past the end", lengthPastEnd, "the name runs past the end of the file"},
        {"five-byte name length", hugeLength, "the name runs past the end of the file"},
        {"name without its zero", unterminated, "the name lacks its terminating zero"},
        {"name of 256 characters", validFile(longName, data), "the name is longer than 255 characters"},
        {"16-bit name with a lone surrogate", wideName({0xD800, 'x'}, data), "the name is not valid UTF-16"},
        {"16-bit name without its zero", wideName({'x', 'y'}, data, false), "the name lacks its terminating zero"},
        {"zero length", zeroLength, "the name's length is zero"},
        {"negative Huffman total", totalNegative, "the Huffman total is negative"},
        {"Huffman total beyond its bits", totalTooLarge, "the Huffman total is larger than its bit stream can hold"},
        {"table of 257 leaves", withBits(0, manyLeaves), "the Huffman table describes more than 256 leaves"},
        {"table of endless 1 bits", withBits(1, std::string(1000000, '1')),
         "the Huffman table describes more than 256 leaves"},
        {"table without its leaves", withBits(1, ones.substr(0, 20)), "the Huffman table runs out of bits"},
        {"leaf without its byte", withBits(1, "0101"), "the Huffman table runs out of bits"},
        {"codes longer than Total allows", withBits(16, threeCodes + std::string(16, '1')),
         "the Huffman codes run out of bits"},
        {"lone leaf with data", withBits(100, leafBits(1)), "the Huffman table holds a lone leaf"},
        {"block longer than 0x40000", withStream("hostile.u", block(0x40001, 0, 0, 40)),
         "a BWT block is longer than 0x40000 bytes"},
        {"block longer than the data", withStream("hostile.u", block(100, 0, 0, 100)),
         "a BWT block is longer than the data left"},
        {"empty block", withStream("hostile.u", block(0, 0, 0, 1)), "a BWT block is empty or of negative length"},
        {"negative block", withStream("hostile.u", block(-5, 0, 0, 1)), "a BWT block is empty or of negative length"},
        {"first past the block", withStream("hostile.u", block(4, 5, 0, 5)),
         "a BWT block's first is outside the block"},
        {"negative first", withStream("hostile.u", block(4, -1, 0, 5)), "a BWT block's first is outside the block"},
        {"negative last", withStream("hostile.u", block(4, 0, -1, 5)), "a BWT block's last is outside the block"},
        {"last past the block", withStream("hostile.u", block(4, 0, 5, 5)), "a BWT block's last is outside the block"},
        {"cut in a block header", withStream("hostile.u", cut(block(4, 1, 0, 5), 7)),
         "the data ends inside a BWT block"},
        // Its places make three cycles; the walk from first goes round the
        // first one for ever.
        {"block whose walk loops", withStream("hostile.u", block(4, 1, 2, 5)),
         "a BWT block is not one cycle of its bytes"},
        // One byte, its first and last the same place: no walk at all.
        {"one-byte block with first at last", withStream("hostile.u", block(1, 1, 1, 2)),
         "a BWT block is not one cycle of its bytes"},
        {"Total lowered to a block's end", endsAtTheFirstBlock, "data follows the end of the .uz's stream"},
        {"two .uz joined", joined, "data follows the end of the .uz's stream"},
        {"RLE count of 1", withRle("hostile.u", bytesOf("xaaaaa\x01y")), "an RLE count is below 2"},
        {"RLE count of 0", withRle("hostile.u", {'a', 'a', 'a', 'a', 'a', 0}), "an RLE count is below 2"},
        {"RLE run without its count", withRle("hostile.u", bytesOf("xyzzzzz")), "the data ends before an RLE count"},
    };
    return files;
}

} // namespace uztest
