#include "support/case_name.h"
#include "support/param_name.h"
#include "uz/detail.h"
#include "uz/hostile_files.h"
#include "uz/reference_encoder.h"
#include "uz/uz.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Random bytes in runs of random length, most of them short.
Bytes randomRuns(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const std::size_t length = random() % 8 == 0 ? 5 + random() % 300 : 1 + random() % 6;
        out.insert(out.end(), length, static_cast<std::uint8_t>(random()));
    }
    out.resize(size);
    return out;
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
        // Every run exactly five: the RLE stream is as long as it can be.
        {"RunsOfFive", periodic(3000, "aaaaabbbbb"), 3600},
        // Runs short and long, their count bytes all through three blocks.
        {"BlocksOfRuns", randomRuns(4000000, 6), 727718},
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

// Reads a few bytes at a time, so that every window's edge falls somewhere
// new.
class TrickleInput : public uz::Input {
public:
    explicit TrickleInput(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t read(std::uint8_t* into, std::size_t count) override
    {
        const std::size_t part = std::min({count, m_data.size() - m_pos, 1 + m_reads++ % 7});
        std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), part, into);
        m_pos += part;
        return part;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::size_t m_reads = 0;
};

class KeptOutput : public uz::Output {
public:
    void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
    Bytes data;
};

Bytes mixedBlocks()
{
    return joined(joined(text(300000), randomRuns(400000, 8)), joined(run(70000, 'q'), randomBytes(200000, 9)));
}

// What a decode tells, as one text: the content's size and name, or why not.
std::string outcomeOf(const Bytes& file, unsigned threads)
{
    try {
        const uz::Package package = uz::decompress(file, uz::kDefaultMaxSize, threads);
        return package.name + " " + std::to_string(package.data.size());
    } catch (const uz::FormatError& error) {
        return error.what();
    }
}

// Read and compared a few bytes at a time, on any count of threads, a file
// of several blocks decodes to the same; and a damaged one is refused with
// the same reason, the first break in its order.
TEST(Codec, DecodesAlikeOnEveryCountOfThreadsAndEveryReadSize)
{
    const Bytes data = mixedBlocks();
    const Bytes file = uz::compress("Mixed.u", data);
    for (const unsigned threads : {1u, 3u, 16u}) {
        TrickleInput in(file);
        uz::Decoder decoder(in, threads);
        EXPECT_EQ(decoder.name(), "Mixed.u");
        KeptOutput out;
        decoder.decode(out);
        EXPECT_EQ(out.data, data) << threads << " threads";
        TrickleInput again(file);
        TrickleInput expected(data);
        EXPECT_EQ(uz::compare(again, "Mixed.u", expected, threads).kind, uz::Comparison::Kind::Same) << threads;
    }
    std::mt19937 random(11);
    for (int k = 0; k < 8; ++k) {
        Bytes damaged = file;
        const std::size_t at = 20 + random() % (file.size() - 20);
        damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        const std::string alone = outcomeOf(damaged, 1);
        EXPECT_NE(alone, "Mixed.u " + std::to_string(data.size())) << at;
        EXPECT_EQ(outcomeOf(damaged, 4), alone) << at;
        EXPECT_EQ(outcomeOf(damaged, 16), alone) << at;
    }
}

TEST(Codec, ComparisonTellsHowAFileDiffers)
{
    const Bytes data = text(400000);
    const Bytes file = uz::compress("Deck.u", data);
    const auto compare = [&](std::string_view name, const Bytes& content) {
        TrickleInput in(file);
        TrickleInput expected(content);
        return uz::compare(in, name, expected, 2);
    };
    EXPECT_EQ(compare("Deck.u", data).kind, uz::Comparison::Kind::Same);
    const uz::Comparison named = compare("deck.u", data);
    EXPECT_EQ(named.kind, uz::Comparison::Kind::OtherName);
    EXPECT_EQ(named.name, "Deck.u");
    Bytes changed = data;
    changed[300001] ^= 4;
    EXPECT_EQ(compare("Deck.u", changed).kind, uz::Comparison::Kind::OtherBytes);
    EXPECT_EQ(compare("Deck.u", Bytes(data.begin(), data.end() - 1)).kind, uz::Comparison::Kind::OtherBytes);
    const uz::Comparison shorter = compare("Deck.u", joined(data, fromText("more")));
    EXPECT_EQ(shorter.kind, uz::Comparison::Kind::Shorter);
    EXPECT_EQ(shorter.contentSize, data.size());
}

// The check of a fresh .uz through the encoder's map answers as the plain
// decode does, whether the map is true or not.
// A content in memory that counts how often the check starts it again:
// once each time it leaves the map for the plain way.
class CountedInput : public uz::BytesInput {
public:
    using BytesInput::BytesInput;
    bool restart() override
    {
        ++restarts;
        return BytesInput::restart();
    }
    int restarts = 0;
};

TEST(Codec, TheMappedCheckAnswersAsThePlainOne)
{
    const Bytes data = mixedBlocks();
    for (const unsigned threads : {0u, 1u, 4u}) {
        SCOPED_TRACE(threads);
        uz::BlockMap map;
        const Bytes file = uz::compress("Mixed.u", data, threads, &map);
        ASSERT_GE(map.codeStarts.size(), 3u);
        EXPECT_EQ(map.codeStarts.size(), map.symbols.size());
        EXPECT_EQ(map.walkRows.size(), map.symbols.size() * (uz::detail::kWalkChains - 1));
        const auto check = [&](const Bytes& content, const char* name, const uz::BlockMap& given, int restarts) {
            CountedInput in(content);
            const bool same = uz::decodesTo(file, name, in, threads, given);
            EXPECT_EQ(in.restarts, restarts);
            return same;
        };
        // The map holds: decoded through it, never read again.
        EXPECT_TRUE(check(data, "Mixed.u", map, 0));
        Bytes changed = data;
        changed[600000] ^= 1;
        EXPECT_FALSE(check(changed, "Mixed.u", map, 0));
        EXPECT_FALSE(check(data, "Other.u", map, 0));

        // A map that lies is found out, and the plain way answers.
        std::vector<uz::BlockMap> lies(5, map);
        lies[0].codeStarts[2] += 3;
        ++lies[1].symbols[0];
        --lies[1].symbols[1];
        std::swap(lies[2].walkRows[1], lies[2].walkRows[2]);
        lies[3].walkRows[uz::detail::kWalkChains] = static_cast<std::uint32_t>(uz::detail::kMaxBlock + 1);
        lies[4].walkRows[3] ^= 1;
        for (std::size_t i = 0; i < lies.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(check(data, "Mixed.u", lies[i], 1));
        }
        EXPECT_TRUE(uz::decodesTo(file, "Mixed.u", data, threads, uz::BlockMap{}));

        // A damaged .uz, whatever its map says, is refused as the plain way
        // refuses it.
        for (const std::size_t at : {file.size() / 3, file.size() / 2, file.size() - 10}) {
            Bytes damaged = file;
            damaged[at] ^= 0x20;
            std::string plain;
            std::string mapped;
            try {
                plain = uz::decodesTo(damaged, "Mixed.u", data) ? "same" : "differs";
            } catch (const uz::FormatError& error) {
                plain = error.what();
            }
            try {
                mapped = uz::decodesTo(damaged, "Mixed.u", data, threads, map) ? "same" : "differs";
            } catch (const uz::FormatError& error) {
                mapped = error.what();
            }
            EXPECT_NE(plain, "same") << at;
            EXPECT_EQ(mapped, plain) << at;
        }
    }
}

// The bound that --verify refuses a .uz by holds every real one, in either
// form, however little the content compresses.
TEST(Codec, NoUzIsLargerThanTheBoundOfItsContent)
{
    Bytes all(256);
    for (std::size_t b = 0; b < 256; ++b)
        all[b] = static_cast<std::uint8_t>(b);
    for (const Bytes& data : {Bytes{}, Bytes{7}, all, randomBytes(300000, 12), randomRuns(100000, 13), run(5, 1)}) {
        const std::string name(255, 'n');
        const Bytes file = uz::compress(name, data);
        EXPECT_LE(file.size(), uz::largestFileFor(data.size())) << data.size();
        Bytes stream = uz::detail::bwtEncode(uz::detail::rleEncode(data));
        uz::detail::mtfEncode(stream);
        Bytes second;
        uz::detail::appendHeader(second, name);
        uz::detail::huffmanEncode(uz::detail::rleEncode(stream), second);
        EXPECT_LE(second.size(), uz::largestFileFor(data.size())) << data.size();
    }
}

// A source that counts what is read of it: bytes without end after a
// header of its own.
class EndlessInput : public uz::Input {
public:
    explicit EndlessInput(Bytes head) : m_head(std::move(head)) {}

    std::size_t read(std::uint8_t* into, std::size_t count) override
    {
        for (std::size_t i = 0; i < count; ++i, ++read_)
            into[i] = read_ < m_head.size() ? m_head[read_] : 0;
        return count;
    }

    std::size_t read_ = 0;

private:
    Bytes m_head;
};

// A .uz's signature and name are judged before the rest is read: junk, or a
// name the program will refuse, costs a few hundred bytes of a file of any
// size.
TEST(Codec, TheHeaderIsJudgedFromTheFirstBytes)
{
    EndlessInput junk(fromText("JUNK"));
    EXPECT_THROW(uz::Decoder decoder(junk), uz::FormatError);
    EXPECT_LE(junk.read_, 4096u);

    Bytes head;
    uz::detail::appendHeader(head, "../evil.u");
    EndlessInput named(head);
    const uz::Decoder decoder(named);
    EXPECT_EQ(decoder.name(), "../evil.u");
    EXPECT_LE(named.read_, 4096u);
}

} // namespace
