// mossvane-uz as a child process of the build at hand: the Linux program, or
// mossvane-uz.exe under wine in the Windows build. Each .uz it writes must be
// the library's bytes for that file; the game tool's two outputs and a fixed
// digest of a larger file tie what both builds write to one another.

#include "platform/filesystem.h"
#include "platform/process.h"
#include "support/tempdir.h"
#include "support/windows1252.h"
#include "uz/uz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

int runProgram(const std::string& command, const std::vector<std::string>& files)
{
    platform::GuardedProcess process;
    std::vector<std::string> arguments{command};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return process.runAndWait({MOSSVANE_UZ_PATH, arguments});
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// FNV-1a, 64 bits.
std::uint64_t digestOf(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string libraryUz(const std::string& headerName, const std::string& content)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(content.data());
    const std::vector<std::uint8_t> out = uz::compress(headerName, {first, content.size()});
    return {out.begin(), out.end()};
}

// Package-like bytes, about 600 KB, that stay above two BWT blocks after RLE:
// padding, runs of every length, a periodic stretch, noise and text.
std::string mixedPackage()
{
    std::string data(40000, '\0');
    for (int length = 1; length < 300; ++length)
        data.append(static_cast<std::size_t>(length), static_cast<char>(length));
    for (int i = 0; i < 120000; ++i)
        data += "Mossvane"[i % 7];
    std::uint32_t state = 2463534242u;
    for (int i = 0; i < 250000; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data += static_cast<char>(state >> 24);
    }
    for (int line = 0; line < 4000; ++line)
        data += "Begin Actor Class=Light Name=Light" + std::to_string(line)
            + " Location=(X=" + std::to_string(line * 37 % 1000) + ")\r\n";
    return data;
}

struct ProgramCase {
    const char* name; // UTF-8
    std::string content;
    const char* expectedHex;      // the game's tool's .uz, where known
    std::uint64_t expectedDigest; // where no hex is given
};

std::vector<ProgramCase> programCases()
{
    return {
        {"zzg_abcd.bin", std::string("\x00\x01\x02\x03", 4),
         "d20400000d7a7a675f616263642e62696e00110000000b48200203008cc53f6e", 0},
        {"zzg_hello.bin", "HELLO WORLD!",
         "d20400000e7a7a675f68656c6c6f2e62696e00190000007f55a84c91ea8ad59c"
         "342d0a94a7152010f0ffffff952031424408101f3c74e0b04143060c172c54a0"
         "30414204080f1c3460e884c906087c0b14244070c0e092208dc912a5ffffff8f"
         "c810214180fcf0d183c70e1d3970dcb05183c60c193160bc70d182c50a152950"
         "76c4481180d0af7ef1f39ed6c32219e5510b",
         0},
        // The Linux build's .uz of these; the Windows build must give the same.
        {"DM-Mixed.unr", mixedPackage(), nullptr, 0x3cc9c40e81928805ull},
        {"\xC3\x9Cnreal.unr", std::string(3000, 'U') + "nreal", nullptr, 0},
        // Beyond Latin-1, in the 16-bit form: Cyrillic, Polish, the euro sign.
        {"DM-\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.unr", mixedPackage().substr(0, 50000), nullptr,
         0x3506087d0481f14cull},
        {"DM-\xc5\x81\xc3\xb3\x64\xc5\xba.unr", mixedPackage().substr(0, 50000), nullptr, 0x7b5d5bb0d1406301ull},
        {"DM-\xe2\x82\xacuro.unr", mixedPackage().substr(0, 50000), nullptr, 0x625e81b51f84071dull},
    };
}

std::set<std::string> entriesOf(const std::string& dir)
{
    std::set<std::string> names;
    const std::vector<platform::DirEntry> entries = platform::enumerateDirectory(dir).value();
    for (const platform::DirEntry& entry : entries) {
        if (entry.name != "." && entry.name != "..")
            names.insert(entry.name);
    }
    return names;
}

TEST(UzProgram, CompressWritesTheLibrarysBytesForEveryFile)
{
    TempDir temp;
    std::vector<std::string> paths;
    std::set<std::string> expectedNames;
    const std::vector<ProgramCase> cases = programCases();
    for (const ProgramCase& c : cases) {
        const std::string native = c.name; // UTF-8 in both builds
        paths.push_back(temp.file(native, c.content));
        expectedNames.insert(native);
        expectedNames.insert(native + ".uz");
    }

    ASSERT_EQ(runProgram("compress", paths), 0);

    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(entriesOf(temp.path()), expectedNames);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string written = testsupport::readFile(paths[i] + ".uz");
        const std::string library = libraryUz(cases[i].name, cases[i].content);
        EXPECT_TRUE(written == library) << written.size() << " bytes, the library's " << library.size();
        if (cases[i].expectedHex) {
            EXPECT_EQ(hexOf(written), cases[i].expectedHex);
        }
        if (cases[i].expectedDigest) {
            EXPECT_EQ(digestOf(written), cases[i].expectedDigest) << written.size() << " bytes";
        }
    }
}

// The name the header holds, in either form, is the file's name in the
// .uz's folder.
TEST(UzProgram, DecompressWritesTheFileTheHeaderNames)
{
    TempDir temp;
    const std::string content = mixedPackage().substr(0, 300000);
    for (const char* name : {"\xC3\x9Cnreal.unr", "DM-\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.unr"}) {
        const std::string uzFile = temp.file("Packed.uz", libraryUz(name, content));
        ASSERT_EQ(runProgram("decompress", {uzFile}), 0) << name;
        EXPECT_EQ(entriesOf(temp.path()), (std::set<std::string>{"Packed.uz", name}));
        EXPECT_TRUE(testsupport::readFile(temp.path() + name) == content) << name;
        platform::deleteFile(temp.path() + name);
    }
}
} // namespace
