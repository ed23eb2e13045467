#include "support/case_name.h"
#include "support/param_name.h"
#include "uz/detail.h"
#include "uz/hostile_files.h"
#include "uz/reference_encoder.h"
#include "uz/uz.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes fromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

struct RealOutput {
    const char* name;
    std::string content;
    std::string uz;
};

class RealOutputs : public ::testing::TestWithParam<RealOutput> {};

TEST_P(RealOutputs, AreWrittenAndReadBack)
{
    const RealOutput& row = GetParam();
    const Bytes content = fromText(row.content);
    const Bytes expected = fromHex(row.uz);
    EXPECT_EQ(uz::compress(row.name, content), expected);
    const uz::Package package = uz::decompress(expected);
    EXPECT_EQ(package.name, row.name);
    EXPECT_EQ(package.data, content);
}

INSTANTIATE_TEST_SUITE_P(
    GameTool, RealOutputs,
    ::testing::Values(RealOutput{"zzg_abcd.bin", std::string("\0\1\2\3", 4),
                                 "d20400000d7a7a675f616263642e62696e00110000000b48200203008cc53f6e"},
                      RealOutput{"zzg_hello.bin", "HELLO WORLD!",
                                 "d20400000e7a7a675f68656c6c6f2e62696e00190000007f55a84c91ea8ad59c"
                                 "342d0a94a7152010f0ffffff952031424408101f3c74e0b04143060c172c54a0"
                                 "30414204080f1c3460e884c906087c0b14244070c0e092208dc912a5ffffff8f"
                                 "c810214180fcf0d183c70e1d3970dcb05183c60c193160bc70d182c50a152950"
                                 "76c4481180d0af7ef1f39ed6c32219e5510b"}),
    [](const ::testing::TestParamInfo<RealOutput>& row) { return testsupport::caseName(row.param.name); });

// Random bytes, none equal to the one before it, so that RLE passes them
// through unchanged and a row's RLE size is its own.
Bytes withoutRuns(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const auto b = static_cast<std::uint8_t>(random());
        if (out.empty() || b != out.back())
            out.push_back(b);
    }
    return out;
}

Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (std::uint8_t& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

Bytes run(std::size_t count, std::uint8_t b)
{
    return Bytes(count, b);
}

Bytes periodic(std::size_t size, const std::string& period)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(period[i % period.size()]);
    return out;
}

Bytes text(std::size_t size)
{
    static const char* const words[] = {"the",    "level", "of",     "Deck",     "sixteen", "holds",
                                        "a",      "map",   "and",    "textures", "for",     "every",
                                        "player", "who",   "joins,", "then",     "leaves."};
    std::mt19937 random(7);
    std::string out;
    while (out.size() < size)
        out += std::string(words[random() % std::size(words)]) + (random() % 9 == 0 ? "\n" : " ");
    return fromText(out.substr(0, size));
}

Bytes joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TableRow;
void PrintTo(const TableRow& row, std::ostream* out);

struct TableRow {
    std::string name;
    Bytes data;
    std::size_t rleSize = 0; // when the row is about block edges: its RLE output's size
};

std::vector<TableRow> referenceTable()
{
    Bytes all(256);
    for (std::size_t b = 0; b < 256; ++b)
        all[b] = static_cast<std::uint8_t>(b);
    constexpr std::size_t block = uz::detail::kMaxBlock;
    return {
        {"Empty", {}},
        {"OneByte", {0x41}},
        {"OneZero", {0x00}},
        {"AllValues", all},
        {"RunOf4", run(4, 'q')},
        {"RunOf5", run(5, 'q')},
        {"RunOf6", run(6, 'q')},
        {"RunOf255", run(255, 'q')},
        {"RunOf256", run(256, 'q')},
        {"RunOf600", run(600, 'q')},
        {"RunOf5Zeros", run(5, 0)},
        {"RunsBetweenBytes", joined(joined(fromText("ab"), run(260, 'c')), joined(run(5, 'd'), run(4, 'e')))},
        {"Periodic", periodic(4096, "abcdefg")},
        {"PeriodicOfOne", periodic(3000, "ab")},
        {"Random", randomBytes(65536, 1)},
        {"Text", text(16384)},
        {"OneBlock", withoutRuns(block, 2), block},
        {"OneBlockAndOneByte", withoutRuns(block + 1, 3), block + 1},
        {"ThreeBlocksAndAFew", withoutRuns(3 * block + 7, 4), 3 * block + 7},
        // Five of the run close the first block; its count opens the second.
        {"RunCutByTheBlockEnd", joined(withoutRuns(block - 5, 5), run(10, 'z')), block + 1},
    };
}

void PrintTo(const TableRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReferenceTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(ReferenceTable, FastEncoderEqualsTheReferenceAndReadsBack)
{
    const TableRow& row = GetParam();
    if (row.rleSize != 0) {
        ASSERT_EQ(uz::detail::rleEncode(row.data).size(), row.rleSize);
    }
    const Bytes file = uz::compress("Row.u", row.data);
    EXPECT_EQ(file, uzreference::compress("Row.u", row.data));
    // The same bytes whatever the count of threads.
    for (const unsigned threads : {2u, 3u, 8u})
        EXPECT_EQ(uz::compress("Row.u", row.data, threads), file) << threads << " threads";
    const uz::Package package = uz::decompress(file);
    EXPECT_EQ(package.name, "Row.u");
    EXPECT_EQ(package.data, row.data);
    EXPECT_TRUE(uz::decodesTo(file, "Row.u", row.data));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReferenceTable, ::testing::ValuesIn(referenceTable()), testsupport::ByName());

// Many blocks and many of the later stages' stretches: the parallel stages
// write the one-thread encoder's bytes for every count of threads.
TEST(Codec, EveryCountOfThreadsWritesTheSameBytes)
{
    std::mt19937 random(30);
    Bytes mixed;
    while (mixed.size() < (std::size_t{5} << 20)) {
        const auto kind = random() % 4;
        const std::size_t length = 1 + random() % 5000;
        for (std::size_t i = 0; i < length; ++i) {
            switch (kind) {
            case 0: mixed.push_back(static_cast<std::uint8_t>(random())); break;
            case 1: mixed.push_back('z'); break;
            case 2: mixed.push_back(static_cast<std::uint8_t>("Unreal package "[i % 15])); break;
            default: mixed.push_back(static_cast<std::uint8_t>(i % 7)); break;
            }
        }
    }
    const Bytes one = uz::compress("Mixed.unr", mixed);
    for (const unsigned threads : {2u, 4u, 7u, 16u})
        EXPECT_EQ(uz::compress("Mixed.unr", mixed, threads), one) << threads << " threads";
    EXPECT_TRUE(uz::decodesTo(one, "Mixed.unr", mixed));
}

TEST(Codec, LongNamesTakeTwoLengthBytes)
{
    for (const std::size_t length : {62u, 63u, 64u, 255u}) {
        const std::string name(length, 'm');
        const Bytes data = fromText("content");
        const Bytes file = uz::compress(name, data);
        EXPECT_EQ(file, uzreference::compress(name, data)) << length;
        EXPECT_EQ(uz::decompress(file).name, name) << length;
    }
}

TEST(Codec, RefusesNamesItCannotStore)
{
    const Bytes data = fromText("content");
    EXPECT_THROW(uz::compress("", data), std::invalid_argument);
    EXPECT_THROW(uz::compress(std::string("a\0b", 3), data), std::invalid_argument);
    EXPECT_THROW(uz::compress(std::string(256, 'm'), data), std::invalid_argument);
    EXPECT_THROW(uz::compress("Caf\xe9.u", data), std::invalid_argument) << "a name is given in UTF-8";
}

// Names are UTF-8 in the library, in the 8-bit form when every character is
// below U+0100 (one byte a letter, as Latin-1) and in the 16-bit form
// otherwise, its count negative and its code units two bytes each.
TEST(Codec, NamesTakeTheFormTheirLettersNeed)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header; // after the signature
    };
    const std::vector<Case> cases = {
        {"a.u", {0x04, 'a', '.', 'u', 0}},
        {"Caf\xc3\xa9.u", {0x07, 'C', 'a', 'f', 0xe9, '.', 'u', 0}},
        // U+0141 and U+20AC: the 16-bit form.
        {"\xc5\x81\xe2\x82\xac", {0x83, 0x41, 0x01, 0xac, 0x20, 0x00, 0x00}},
        // A letter beyond the 16 bits: two code units.
        {"\xf0\x9f\x98\x80", {0x83, 0x3d, 0xd8, 0x00, 0xde, 0x00, 0x00}},
    };
    const Bytes data = fromText("content of a package");
    for (const Case& c : cases) {
        const Bytes file = uz::compress(c.name, data);
        ASSERT_GE(file.size(), 4 + c.header.size()) << c.name;
        EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 4 + static_cast<std::ptrdiff_t>(c.header.size())), c.header)
            << c.name;
        const uz::Package package = uz::decompress(file);
        EXPECT_EQ(package.name, c.name);
        EXPECT_EQ(package.data, data);
        EXPECT_TRUE(uz::decodesTo(file, c.name, data)) << c.name;
    }
    // 255 code units of the 16-bit form fit; one more does not.
    std::string many;
    for (int i = 0; i < 255; ++i)
        many += "\xd0\x96";
    EXPECT_EQ(uz::decompress(uz::compress(many, data)).name, many);
    EXPECT_THROW(uz::compress(many + "\xd0\x96", data), std::invalid_argument);
}

// The second form, which the game's compress never writes: signature 5678
// and an RLE stage between MTF and Huffman.
TEST(Codec, ReadsTheSecondFormToo)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{600000}}) {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 'a' : (i / 300) % 3);
        Bytes stream = uz::detail::bwtEncode(uz::detail::rleEncode(data));
        uz::detail::mtfEncode(stream);
        Bytes file;
        uz::detail::appendHeader(file, "Second.u");
        file[0] = 0x2e; // 5678
        file[1] = 0x16;
        uz::detail::huffmanEncode(uz::detail::rleEncode(stream), file);

        const uz::Package package = uz::decompress(file);
        EXPECT_EQ(package.name, "Second.u") << size;
        EXPECT_EQ(package.data, data) << size;
        EXPECT_TRUE(uz::decodesTo(file, "Second.u", data)) << size;
        if (size > 0) {
            Bytes other = data;
            other.back() ^= 1;
            EXPECT_FALSE(uz::decodesTo(file, "Second.u", other)) << size;
        }
    }
}

// The program decides which names it writes: the library returns each.
TEST(Codec, ReturnsEveryStoredNameAsItIs)
{
    for (const uztest::HostileFile& row : uztest::refusedNames())
        EXPECT_NO_THROW(uz::decompress(row.bytes)) << row.what;
}

class HostileFiles : public ::testing::TestWithParam<uztest::HostileFile> {};

TEST_P(HostileFiles, AreRefusedWithWhatIsWrong)
{
    const uztest::HostileFile& row = GetParam();
    try {
        uz::decompress(row.bytes);
        FAIL() << "decoded";
    } catch (const uz::FormatError& error) {
        EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Breaks, HostileFiles, ::testing::ValuesIn(uztest::hostileFiles()),
                         testsupport::NameFromWhat());

TEST(Codec, EveryCutOfAFileIsRefused)
{
    const Bytes data = joined(text(3000), run(700, 0));
    const Bytes file = uz::compress("cut.u", data);
    for (std::size_t keep = 0; keep < file.size(); ++keep)
        EXPECT_THROW(uz::decompress(std::span(file).first(keep)), uz::FormatError) << keep << " bytes kept";
}

TEST(Codec, StopsAtTheSizeLimit)
{
    const Bytes data = run(100000, 'z');
    const Bytes file = uz::compress("big.u", data);
    EXPECT_EQ(uz::decompress(file, data.size()).data, data);
    try {
        uz::decompress(file, data.size() - 1);
        FAIL() << "decoded";
    } catch (const uz::FormatError& error) {
        EXPECT_STREQ(error.what(), "the content is larger than the limit of 99999 bytes");
    }
}

TEST(Codec, DecodesToTellsEveryDifference)
{
    const Bytes data = text(5000);
    const Bytes file = uz::compress("Text.u", data);
    EXPECT_TRUE(uz::decodesTo(file, "Text.u", data));
    EXPECT_FALSE(uz::decodesTo(file, "text.u", data));
    Bytes changed = data;
    changed[4321] ^= 1;
    EXPECT_FALSE(uz::decodesTo(file, "Text.u", changed));
    EXPECT_FALSE(uz::decodesTo(file, "Text.u", std::span(data).first(data.size() - 1)));
    EXPECT_FALSE(uz::decodesTo(file, "Text.u", joined(data, {0})));
    // A break before any difference is a break, not a difference.
    EXPECT_THROW(uz::decodesTo(std::span(file).first(file.size() - 2), "Text.u", data), uz::FormatError);
}

} // namespace
