// The .uz files themselves: read back with --verify, kept off a redirect when
// larger than their files, and written by Mossvane's own mossvane-uz.
#include "cli_fixture.h"

#include <gmock/gmock.h>

#include "support/param_name.h"
#include "uz/uz.h"

#include <span>

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string uzOf(const std::string& name, const std::string& content)
{
    const auto packed = uz::compress(name,
                                     std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    return {packed.begin(), packed.end()};
}

std::string sizeText(const std::string& path)
{
    return std::to_string(fs::file_size(path));
}

// ---- --verify -----------------------------------------------------------------

// What the tool leaves, exit code 0 every time.
enum class Left {
    ZlibOutput,  // the stand-in's own compression: no .uz at all
    Whole,       // the file's .uz, as it should be
    Damaged,     // the same with one byte of its body changed
    OtherName,   // a whole .uz of the same bytes under another name
    FewerBytes,  // a whole .uz of the file less its last byte
    MoreBytes,   // a whole .uz of the file and one byte more
    Giant,       // the file's .uz with zeros after it, to a million bytes: far more than its file could give
    NothingOverA // nothing, over a .uz from an earlier run that is no .uz
};

struct VerifyCase {
    const char* name;
    Left left;
    bool verify;
    // After "<file>: " on stderr, SIZE standing for the file's size and LESS
    // for one less; empty: the file is done.
    const char* message;
};

std::string withSizes(std::string text, std::size_t size)
{
    for (const auto& [mark, value] : {std::pair{"LESS", size - 1}, std::pair{"SIZE", size}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, std::string_view(mark).size(), std::to_string(value));
    }
    return text;
}

class CliVerify : public CliTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(CliVerify, AUzThatDoesNotDecodeToItsFileFailsIt)
{
    const VerifyCase& c = GetParam();
    const std::string prepared = m_temp.path() + "prepared.uz";
    const bool copies = c.left != Left::ZlibOutput && c.left != Left::NothingOverA;
    const std::string words = copies ? "copy=" + prepared : c.left == Left::NothingOverA ? "nooutput" : "";
    const std::string map = package("Maps/DM-Verify.unr", words);
    const std::string content = testsupport::readFile(map);
    std::string uz = uzOf("DM-Verify.unr", content);
    switch (c.left) {
    case Left::Damaged: uz[uz.size() / 2] = static_cast<char>(uz[uz.size() / 2] ^ 0x10); break;
    case Left::OtherName: uz = uzOf("DM-Other.unr", content); break;
    case Left::FewerBytes: uz = uzOf("DM-Verify.unr", content.substr(0, content.size() - 1)); break;
    case Left::MoreBytes: uz = uzOf("DM-Verify.unr", content + "x"); break;
    case Left::Giant: uz.resize(1000000); break;
    case Left::NothingOverA: m_temp.file("Maps/DM-Verify.unr.uz", "old"); break;
    default: break;
    }
    m_temp.file("prepared.uz", uz);

    std::vector<std::string> args{"--game", m_game, map};
    if (c.verify)
        args.insert(args.begin(), "--verify");
    const Result r = run(args);

    const bool done = *c.message == '\0';
    EXPECT_EQ(r.status, done ? 0 : 1) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(fieldsOf(r.lines[0])[2], done ? sizeText(map + ".uz") : "[ERROR]") << r.lines[0];
    if (done) {
        if (copies) {
            EXPECT_EQ(testsupport::readFile(map + ".uz"), uz);
        }
        EXPECT_THAT(r.err, HasSubstr("1 done, 0 failed")) << r.err;
    } else {
        EXPECT_THAT(r.err, HasSubstr(map + ": " + withSizes(c.message, content.size()))) << r.err;
        // An earlier run's file is not the tool's work, and stays.
        EXPECT_EQ(fs::exists(map + ".uz"), c.left == Left::NothingOverA);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CliVerify,
    ::testing::Values(VerifyCase{"WholeIsKept", Left::Whole, true, ""},
                      VerifyCase{"DamagedFails", Left::Damaged, true, "the .uz does not decode to its file: "},
                      VerifyCase{"DamagedIsKeptWithoutVerify", Left::Damaged, false, ""},
                      VerifyCase{"ZlibOutputFails", Left::ZlibOutput, true,
                                 "the .uz does not decode to its file: the signature is not that of a .uz"},
                      VerifyCase{"ZlibOutputIsKeptWithoutVerify", Left::ZlibOutput, false, ""},
                      VerifyCase{"OtherNameFails", Left::OtherName, true,
                                 "the .uz does not decode to its file: it holds the name DM-Other.unr"},
                      VerifyCase{"FewerBytesFail", Left::FewerBytes, true,
                                 "the .uz does not decode to its file: it holds LESS bytes, the file SIZE"},
                      VerifyCase{"MoreBytesFail", Left::MoreBytes, true,
                                 "the .uz does not decode to its file: its bytes differ from the file's"},
                      VerifyCase{"GiantFailsUnread", Left::Giant, true,
                                 "the .uz does not decode to its file: it is 1000000 bytes, more than any .uz of a "
                                 "file of SIZE bytes can be"},
                      VerifyCase{"NoOutputStaysNoOutput", Left::NothingOverA, true, "the tool wrote no .uz"}),
    testsupport::ByName());

// ---- .uz files larger than their files ------------------------------------------

struct LargerCase {
    const char* name;
    bool redirect;
    bool allowLarger;
    const char* where; // where tiny.u's .uz ends: "beside", "redirect" or "nowhere"
};

class CliLarger : public CliTest, public ::testing::WithParamInterface<LargerCase> {};

TEST_P(CliLarger, IsToldAndKeptOffTheRedirectUnlessAllowed)
{
    const LargerCase& c = GetParam();
    const std::string tiny = m_temp.file("Maps/tiny.u", "ab");
    const std::string big = package("Maps/big.unr");
    const std::string redirect = m_temp.dir("redirect");
    // The redirect's .uz of an earlier version of the file.
    m_temp.file("redirect/tiny.u.uz", "older");
    std::vector<std::string> args{"--game", m_game, m_maps};
    if (c.redirect)
        args.insert(args.begin(), {"--redirect", redirect});
    if (c.allowLarger)
        args.insert(args.begin(), "--allow-larger");

    const Result r = run(args);

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u) << r.out;
    std::string tinyAfter;
    for (const std::string& line : r.lines) {
        if (fieldsOf(line)[0] == tiny)
            tinyAfter = fieldsOf(line)[2];
    }
    const std::string where = c.where;
    const std::string told = tiny + ": its .uz (" + tinyAfter
        + " bytes) is larger than the file (2 bytes), and game clients older than version 469 crash on it";
    EXPECT_THAT(r.err,
                HasSubstr(told
                          + (where == "nowhere" ? "; kept off the redirect and deleted (--allow-larger moves "
                                                  "it); the older .uz of that name was removed from the "
                                                  "redirect\n"
                                                : "\n")))
        << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr(big + ": its .uz"))) << r.err;
    EXPECT_THAT(r.err,
                HasSubstr(where == "nowhere" ? "2 done, 0 failed, 0 skipped, 1 kept off the redirect; "
                                             : "2 done, 0 failed, 0 skipped; "))
        << r.err;
    EXPECT_EQ(fs::exists(tiny + ".uz"), where == "beside");
    EXPECT_EQ(fs::exists(redirect + "tiny.u.uz"), where != "nowhere");
    EXPECT_EQ(testsupport::readFile(redirect + "tiny.u.uz") == "older", where == "beside");
    EXPECT_TRUE(fs::exists(c.redirect ? redirect + "big.unr.uz" : big + ".uz"));
}

INSTANTIATE_TEST_SUITE_P(Redirects, CliLarger,
                         ::testing::Values(LargerCase{"WithoutRedirect", false, false, "beside"},
                                           LargerCase{"WithRedirect", true, false, "nowhere"},
                                           LargerCase{"WithRedirectAllowed", true, true, "redirect"}),
                         testsupport::ByName());

// A .uz of exactly its file's size is not larger; one byte more is.
TEST_F(CliTest, OnlyAUzOfMoreBytesThanItsFileIsKeptOffTheRedirect)
{
    const std::string redirect = m_temp.dir("redirect");
    for (const int extra : {0, 1}) {
        const std::string prepared = m_temp.path() + "prepared" + std::to_string(extra) + ".uz";
        const std::string map = package("Maps" + std::to_string(extra) + "/DM-Edge.unr", "copy=" + prepared);
        m_temp.file("prepared" + std::to_string(extra) + ".uz",
                    std::string(fs::file_size(map) + static_cast<std::size_t>(extra), 'u'));

        const Result r = run({"--game", m_game, "--redirect", redirect, map});

        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ((r.err).find("kept off the redirect") != std::string::npos, extra == 1) << r.err;
        EXPECT_EQ(fs::exists(redirect + "DM-Edge.unr.uz"), extra == 0) << extra;
        fs::remove(redirect + "DM-Edge.unr.uz");
    }
}

// ---- --builtin ------------------------------------------------------------------

TEST_F(CliTest, BuiltinNeedsNoGameAndWritesTheFormatsBytes)
{
    // Names beyond ASCII go into the .uz whole, beyond Latin-1 too.
    const std::map<std::string, std::string> files{{"Maps/Caf\xc3\xa9.unr", "Caf\xc3\xa9.unr"},
                                                   {"Maps/DM-\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.unr",
                                                    "DM-\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.unr"},
                                                   {"Maps/DM-Deck.unr", "DM-Deck.unr"},
                                                   {"Maps/Empty.utx", "Empty.utx"}};
    for (const auto& [relative, name] : files)
        m_temp.file(relative, name == "Empty.utx" ? "" : testsupport::standinContent(name + " exit=3"));

    const Result r = run({"--builtin", "--verify", m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.size(), files.size()) << r.out;
    for (const auto& [relative, name] : files) {
        const std::string file = m_temp.path() + relative;
        EXPECT_EQ(testsupport::readFile(file + ".uz"), uzOf(name, testsupport::readFile(file))) << file;
    }
    EXPECT_EQ(toolStarts(), 0) << "the stand-in ran";

    // Each .uz has its file's time of last change, as gzip's has.
    for (const auto& [relative, name] : files)
        EXPECT_EQ(fs::last_write_time(m_temp.path() + relative + ".uz"), fs::last_write_time(m_temp.path() + relative));

    // A copy of the program alone has no mossvane-uz beside it.
    const std::string alone = m_temp.dir("alone");
    const Result missing = run({"--builtin", m_maps}, programIn(alone));
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("--builtin: no mossvane-uz beside this program in " + alone)) << missing.err;
}

TEST_F(CliTest, BuiltinWritesStraightIntoTheRedirectAndNothingBesideTheFiles)
{
    const std::string map = package("Maps/DM-Served.unr");
    const std::string redirect = m_temp.dir("redirect");

    const Result r = run({"--builtin", "--verify", "--redirect", redirect, m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(testsupport::namesIn(m_maps), std::vector<std::string>{"DM-Served.unr"});
    EXPECT_EQ(testsupport::namesIn(redirect), std::vector<std::string>{"DM-Served.unr.uz"});
    EXPECT_EQ(testsupport::readFile(redirect + "DM-Served.unr.uz"), uzOf("DM-Served.unr", testsupport::readFile(map)));
    EXPECT_EQ(fieldsOf(r.lines[0])[2], sizeText(redirect + "DM-Served.unr.uz"));
}

// mossvane-uz replaces a .uz only by a rename: when it fails, the older one
// is whole and stays, and the run tells the tool's own reason.
TEST_F(CliTest, ABuiltinFailureTellsTheToolsReasonAndKeepsTheOlderUz)
{
    // A Linux name of bytes that are no UTF-8: no text for a .uz's header.
    const std::string odd = package("Maps/DM-Odd\xe9.unr");
    const std::string older = m_temp.file("Maps/DM-Odd\xe9.unr.uz", "an older .uz");

    const Result r = run({"--builtin", m_maps});

    EXPECT_EQ(r.status, 1) << r.err;
    const std::string told = m_maps + "DM-Odd\\xe9.unr"; // escaped on stderr
    EXPECT_THAT(r.err,
                HasSubstr("mossvane-cli: " + told + ": its name is not UTF-8, and a .uz stores its name as text\n"))
        << r.err;
    EXPECT_EQ(testsupport::readFile(older), "an older .uz");
}

} // namespace
} // namespace clitest
