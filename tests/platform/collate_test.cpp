// Names here are UTF-8, as the file system gives them on Linux, where the
// word sort copies lstrcmpA. The Windows build turns them into Windows-1252
// (dropping what that code page cannot spell) and holds the same tables
// against the real lstrcmpA, run under Wine by scripts/test.

#include "platform/collate.h"
#include "platform/word_sort.h"

#include "platform/atomicfile.h"
#include "platform/filesystem.h"
#include "support/environment.h"
#include "support/tempdir.h"
#include "support/wine.h"
#include "support/windows1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::caseFoldKey;
using platform::compareCaptions;
using platform::equalsIgnoringCase;

using List = std::vector<std::string>;

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The names of a list that this platform can spell, in its own bytes.
List native(const List& list)
{
    List result;
    for (const std::string& name : list) {
        if (auto spelled = testsupport::nativeName(name))
            result.push_back(*spelled);
    }
    return result;
}

const std::vector<List>& writtenLists()
{
    static const std::vector<List> lists = {
        // The documented examples.
        {"ab", "a-b", "aB", "Ab", "A-b", "AB"},
        {"coop", "co-op", "coopa"},
        {"its", "it's"},
        {"x.unr", "-x.unr", "z.unr"},
        {".u", "[..]", "[_backup]", "[1999]", "[Maps]", "_x.unr", "1.unr", "10.unr", "2.unr", "a b.unr", "a_b.unr",
         "ab.unr"},

        // Blank and punctuation, then digits, then letters with lower case first.
        {" x", "!x", "\"x", "#x",  "$x", "%x", "&x", "(x", ")x", "*x", ",x", ".x", "/x", ":x", ";x",
         "?x", "@x", "[x",  "\\x", "]x", "^x", "_x", "`x", "{x", "|x", "}x", "~x", "+x", "<x", "=x",
         ">x", "0x", "1x",  "2x",  "3x", "4x", "5x", "6x", "7x", "8x", "9x", "ax", "Ax", "bx", "Bx",
         "mx", "Mx", "wx",  "Wx",  "'x", "-x", "xx", "Xx", "yx", "Yx", "zx", "Zx"},
        // Latin-1 and Windows-1252 signs among the ASCII ones.
        {" x", "\u00A0x", "\tx", "!x", "^x", "_x", "~x", "¡x", "¦x", "¨x", "¯x", "´x", "¸x", "¿x", "˜x", "‘x",
         "’x", "‚x",      "“x",  "”x", "„x", "‹x", "›x", "¢x", "£x", "¤x", "¥x", "€x", "+x", "<x", "=x", ">x",
         "±x", "«x",      "»x",  "×x", "÷x", "§x", "©x", "¬x", "®x", "°x", "µx", "¶x", "·x", "…x", "†x", "‡x",
         "•x", "‰x",      "0x",  "¼x", "½x", "¾x", "1x", "¹x", "2x", "²x", "3x", "³x", "4x"},
        {"¼", "½", "¾", "1", "1/2", "1/4", "14", "2", "3", "3/4"},

        // An accented letter is its base letter first; accents decide before case.
        {"ax", "Ax", "ªx", "áx", "Áx", "àx", "Àx", "âx", "Âx", "äx", "Äx", "ãx", "Ãx", "åx", "Åx", "bx"},
        {"cx", "Cx", "çx", "Çx", "dx", "Dx", "ðx", "Ðx", "ex", "Ex", "éx",
         "Éx", "èx", "Èx", "êx", "Êx", "ëx", "Ëx", "fx", "Fx", "ƒx", "gx"},
        {"ix", "Ix", "íx", "Íx", "ìx", "Ìx", "îx", "Îx", "ïx", "Ïx", "jx", "nx", "Nx", "ñx", "Ñx", "ox"},
        {"ox", "Ox", "ºx", "óx", "Óx", "òx", "Òx", "ôx", "Ôx", "öx", "Öx", "õx", "Õx", "øx", "Øx", "px"},
        {"rx", "ßx", "sx", "Sx", "šx", "Šx", "þx", "Þx", "tx", "Tx", "™x",
         "ux", "Ux", "úx", "Úx", "ùx", "Ùx", "ûx", "Ûx", "üx", "Üx", "vx"},
        {"xx", "yx", "Yx", "ýx", "Ýx", "ÿx", "Ÿx", "zx", "Zx", "žx", "Žx"},
        {"1", "¹", "2", "²", "3", "³", "a", "A", "ª", "ax", "d", "D", "ð", "dx", "o", "O", "º", "ø", "ox"},
        {"a", "a-áb", "ab", "a-b", "aB", "a'B", "A-b", "áb", "á-b", "-áb", "Áb"},
        {"¹E", "1è"},
        {"t²—", "T2"},
        {"Za", "zª"},
        {"Àa", "–à'ª"},

        // Ligatures and the like sort as their spelling.
        {"ad", "æ", "aE", "Ae", "AE", "aé", "aea", "æb", "af"},
        {"sr", "ß", "sS", "Ss", "SS", "ßa", "st"},
        {"t", "ta", "tg", "þ", "tH", "Th", "þa", "ti"},
        {"od", "œ", "Œ", "of"},
        {"t", "T", "ta", "tm", "TM", "tma", "tz", "™", "™a"},

        // Hyphens, apostrophes and dashes decide last: one further right sorts
        // first, at the same place apostrophe, hyphen, en dash, em dash.
        {"ab",  "ab'", "ab-",  "a'b",  "a'-b", "a-b", "a-'b", "a--b", "a–b", "a—b",
         "'ab", "-ab", "-a-b", "--ab", "–ab",  "aB",  "a-B",  "-aB",  "Ab",  "A-b"},
        {"abc", "abc-", "ab-c", "ab-c-", "a-bc", "a-b-c", "abC", "ab-C", "Abc", "A-bc", "abd", "a-bd"},
        {"ab-c", "a'bc", "a'b-c", "a-bc-", "a-b'c"},
        {"", "'", "-", "--", " ", " -", "- ", "a", "-a"},
        {" ab", "a", "a ", "a  b", "a b", "a.b", "a_b", "ab", "ab "},
        // Control characters weigh only as tie-breakers, before the apostrophe.
        {"a b", "a\tb", "a!b", "ab",
         "a\x01"
         "b",
         "a\x1f"
         "b",
         "a\x7f"
         "b"},
        {"\x01", "—"},
        {"\x01X", "'X"},

        // Typical game folders.
        {"[..]",
         "[_old]",
         "[maps]",
         "[Maps]",
         "[Music]",
         "[System]",
         "[Textures]",
         "Ambient.uax",
         "AS-Frigate.unr",
         "Botpack.int",
         "Botpack.u",
         "BotPack.u",
         "Core.u",
         "CTF-Coret.unr",
         "CTF-face.unr",
         "CTF-Face.unr",
         "CTF-Face][.unr",
         "CTF-FaceSE.unr",
         "CTFM-Face.unr",
         "DM-Curse.unr",
         "DM-Curse][.unr",
         "DM-CurseII.unr",
         "DM-Deck16.unr",
         "DM-deck16][.unr",
         "DM-Deck16][.unr",
         "DM-Deck16][-fix.unr",
         "DM-Deck17.unr",
         "DM-Morpheus 2.unr",
         "DM-Morpheus(2).unr",
         "DM-Morpheus.unr",
         "DM-Morpheus.unr.uz",
         "DM-Morpheus.uz",
         "DM-Morpheus[2].unr",
         "DM-Morpheus_v2.unr",
         "DM-Morpheus2.unr",
         "DM-Morpheus-v2.unr",
         "DOM-Cinder.unr",
         "Engine.u",
         "mech8.umx",
         "Mech8.umx",
         "Soldier.utx",
         "SoldierSkins.utx",
         "Soldier-Skins.utx",
         "UnrealI.u",
         "UnrealShare.u",
         "x.unr",
         "X.unr"},

        // Other characters and bytes that are not UTF-8 sort after the letters by
        // their bytes.
        {"zz", "Zz", "\xC3(", "Ā", "Ω", "\xE2\x80", "中", "\xF0\x9F\x98\x80", "\xFF"},
        {"é", "zz", "\xC3",
         "\xC3"
         "a",
         "\xC3\xC3\xA9"},
    };
    return lists;
}

const std::vector<List>& ascendingLists()
{
    static const std::vector<List> lists = [] {
        std::vector<List> result;
        for (const List& list : writtenLists())
            result.push_back(native(list));
        return result;
    }();
    return lists;
}

// The Windows build compares in the ANSI code page; the tables assume 1252.
class CodePage : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        if (testsupport::ansiCodePage() != 1252)
            GTEST_SKIP() << "the ANSI code page is " << testsupport::ansiCodePage()
                         << ", the tables are written for 1252";
#endif
    }
};

using CompareCaptions = CodePage;
using CaseFolding = CodePage;

TEST_F(CompareCaptions, ListsAreAscending)
{
    for (const List& list : ascendingLists()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(compareCaptions(list[i], list[i]), 0) << list[i];
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                EXPECT_LT(compareCaptions(list[i], list[j]), 0) << "\"" << list[i] << "\" < \"" << list[j] << "\"";
                EXPECT_GT(compareCaptions(list[j], list[i]), 0) << "\"" << list[j] << "\" > \"" << list[i] << "\"";
            }
        }
    }
}

#ifdef _WIN32
// The word sort that stands in for the system's collation on Linux, built
// here beside lstrcmpW: it keeps the same lists.
TEST_F(CompareCaptions, TheLinuxWordSortKeepsTheSameLists)
{
    for (const List& list : ascendingLists()) {
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            EXPECT_LT(platform::wordsort::compare(list[i], list[i + 1]), 0) << list[i] << " / " << list[i + 1];
    }
}
#endif

TEST_F(CompareCaptions, SortingRestoresEachList)
{
    std::mt19937 random(1999);
    for (const List& list : ascendingLists()) {
        List shuffled = list;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::sort(shuffled.begin(), shuffled.end(),
                  [](const std::string& a, const std::string& b) { return compareCaptions(a, b) < 0; });
        EXPECT_EQ(shuffled, list);
    }
}

// Names that lstrcmpA holds equal. They still get a fixed order, next to each
// other: every other name compares the same with both.
TEST_F(CompareCaptions, EqualForWindowsStillOrderedAndAdjacent)
{
    const std::vector<std::pair<std::string, std::string>> ties = {
        {"ae", "æ"},  {"aeb", "æb"},          {"ss", "ß"}, {"th", "þ"}, {"oe", "œ"}, {"OE", "Œ"}, {"ab", "a\u00ADb"},
        {"^x", "ˆx"}, {"DM-\u00ADx", "DM-x"},
    };
    List others;
    for (const List& list : ascendingLists())
        others.insert(others.end(), list.begin(), list.end());
    for (const auto& [writtenX, writtenY] : ties) {
        const auto nativeX = testsupport::nativeName(writtenX);
        const auto nativeY = testsupport::nativeName(writtenY);
        ASSERT_TRUE(nativeX && nativeY) << writtenX << " / " << writtenY;
        const std::string& x = *nativeX;
        const std::string& y = *nativeY;
        const int xy = compareCaptions(x, y);
        EXPECT_NE(xy, 0) << x << " / " << y;
        EXPECT_EQ(sign(xy), -sign(compareCaptions(y, x))) << x << " / " << y;
        for (const std::string& z : others) {
            if (z == x || z == y)
                continue;
            EXPECT_EQ(sign(compareCaptions(x, z)), sign(compareCaptions(y, z))) << x << " / " << y << " vs " << z;
        }
    }
}

TEST_F(CompareCaptions, IsAStrictTotalOrder)
{
    List names;
    for (const List& list : ascendingLists())
        names.insert(names.end(), list.begin(), list.end());
    for (const char* extra : {"æ", "ae", "a\u00ADb", "ˆ", "^", "\xC3", "\xC3\x80", "\xE2\x80\x93", "a\x01", "a\x7f"}) {
        if (auto spelled = testsupport::nativeName(extra))
            names.push_back(*spelled);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    const std::size_t n = names.size();
    std::vector<signed char> order(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            order[i * n + j] = static_cast<signed char>(sign(compareCaptions(names[i], names[j])));

    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(order[i * n + i], 0) << names[i];
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            ASSERT_NE(order[i * n + j], 0) << names[i] << " / " << names[j];
            ASSERT_EQ(order[i * n + j], -order[j * n + i]) << names[i] << " / " << names[j];
        }
    }
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            if (order[a * n + b] >= 0)
                continue;
            for (std::size_t c = 0; c < n; ++c) {
                if (order[b * n + c] < 0) {
                    ASSERT_LT(order[a * n + c], 0) << names[a] << " < " << names[b] << " < " << names[c];
                }
            }
        }
}

// Many random names, sorted here by the Linux word sort and then checked by
// the Windows build against lstrcmpW. scripts/test runs the Linux tests first
// and hands the list over in the Wine prefix that both builds share.
const char* const kHandOverName = "mossvane-caption-order.txt";

#ifndef _WIN32
TEST_F(CompareCaptions, RandomNamesSortedForTheWindowsCheck)
{
    const auto prefix = testsupport::environment("MOSSVANE_TEST_WINEPREFIX");
    if (!prefix || prefix->empty())
        GTEST_SKIP() << "MOSSVANE_TEST_WINEPREFIX is not set: scripts/test hands this list to the Windows build";

    // Every character of Windows-1252 but the control characters: letters,
    // digits, punctuation, accents, ligatures, dashes and quotes.
    std::vector<std::string> alphabet;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F)
            continue;
        if (const auto character = testsupport::fromWindows1252(std::string(1, static_cast<char>(byte))))
            alphabet.push_back(*character);
    }
    // Plain letters and the signs that only break ties, more often, so that
    // names meet at every level.
    for (const char* common : {"a", "A", "b", "e", "E", "s", "-", "'", " ", "1"}) {
        for (int i = 0; i < 6; ++i)
            alphabet.emplace_back(common);
    }

    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 10);
    List names;
    for (int n = 0; n < 20000; ++n) {
        std::string name;
        for (int i = length(random); i > 0; --i)
            name += alphabet[pick(random)];
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareCaptions(a, b) < 0; });

    // Distinct names never compare equal here, so the list has one order.
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (names[i - 1] != names[i]) {
            ASSERT_LT(compareCaptions(names[i - 1], names[i]), 0) << names[i - 1] << " / " << names[i];
        }
    }

    // In UTF-8, as both builds keep names.
    std::string handOver;
    for (const std::string& name : names)
        handOver += name + "\n";
    const std::string path = *prefix + "/drive_c/" + kHandOverName;
    ASSERT_TRUE(platform::replaceFileAtomically(path, handOver)) << path;
}
#else
TEST_F(CompareCaptions, RandomNamesSortedOnLinuxAreInTheOrderOfLstrcmpW)
{
    const std::string path = std::string("C:\\") + kHandOverName;
    std::string content;
    if (platform::readWholeFile(path, content) != platform::ReadResult::Ok)
        GTEST_SKIP() << path << " is missing: scripts/test writes it in its Linux tests";
    List names;
    for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(content.substr(start, end - start));
    ASSERT_GT(names.size(), 1000u);
    int disagreements = 0;
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (testsupport::windowsCaptionOrder(names[i - 1], names[i]) > 0) {
            ++disagreements;
            if (disagreements <= 20)
                ADD_FAILURE() << "lstrcmpW puts \"" << names[i] << "\" before \"" << names[i - 1] << "\"";
        }
    }
    EXPECT_EQ(disagreements, 0);
}
#endif

struct FoldCase {
    const char* a;
    const char* b;
    bool equal;
};

#ifdef _WIN32
constexpr bool kWindows1252Folds = true;
#else
constexpr bool kWindows1252Folds = false;
#endif

const FoldCase kFoldCases[] = {
    {"", "", true},
    {"ABCXYZ", "abcxyz", true},
    {"DM-Deck16][.unr", "dm-deck16][.UNR", true},
    {"System", "SYSTEM", true},
    {"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ", "àáâãäåæçèéêëìíîï", true},
    {"ÐÑÒÓÔÕÖØÙÚÛÜÝÞ", "ðñòóôõöøùúûüýþ", true},
    {"MüLLeR", "mÜller", true},
    {"abc", "abd", false},
    {"abc", "abcd", false},
    {"a", "á", false},
    // Only letters fold: these pairs are 0x20 apart like a case pair.
    {"@[\\]^_", "`{|}~\x7f", false},
    {"×", "÷", false},
    {"\xC3\x90", "\xC3\xB0", true},
    // ß has no capital; the capitals of other scripts do not fold. Those
    // that Windows-1252 adds (Ÿ, Š, Œ, Ž) fold in the Windows build, as its
    // file system folds them; UTF-8 spells them beyond Latin-1, so not here.
    {"ß", "ss", false},
    {"ß", "SS", false},
    {"ÿ", "Ÿ", kWindows1252Folds},
    {"š", "Š", kWindows1252Folds},
    {"œ", "Œ", kWindows1252Folds},
    {"ž", "Ž", kWindows1252Folds},
    {"ā", "Ā", false},
    // Bytes that do not spell a Latin-1 capital stay as they are.
    {"\xC0", "\xE0", false},
    {"x\x80", "x\xA0", false},
    {"\xC4\x80", "\xC4\xA0", false},
    {"\xC3", "\xC3", true},
    {"\xC3\xC3\x80", "\xC3\xC3\xA0", true},
};

struct NativeFoldCase {
    std::string a;
    std::string b;
    bool equal;
};

// The cases this platform can spell, in its own bytes.
std::vector<NativeFoldCase> nativeFoldCases()
{
    std::vector<NativeFoldCase> cases;
    for (const FoldCase& c : kFoldCases) {
        const auto a = testsupport::nativeName(c.a);
        const auto b = testsupport::nativeName(c.b);
        if (a && b)
            cases.push_back({*a, *b, c.equal});
    }
    return cases;
}

TEST_F(CaseFolding, EqualsIgnoringCaseAndKeysAgree)
{
    for (const NativeFoldCase& c : nativeFoldCases()) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
        EXPECT_EQ(caseFoldKey(c.a) == caseFoldKey(c.b), c.equal) << c.a << " / " << c.b;
    }
}

#ifdef _WIN32
// The file system of drive C: (a folder of the Wine prefix under scripts/test)
// finds a file by another spelling exactly when the two are equal here.
TEST_F(CaseFolding, AgreesWithTheFileSystem)
{
    const auto fileName = [](const std::string& name) {
        return !name.empty() && name.find_first_of("\\/:*?\"<>|\x7f") == std::string::npos;
    };
    for (const NativeFoldCase& c : nativeFoldCases()) {
        if (!fileName(c.a) || !fileName(c.b))
            continue;
        testsupport::TempDir temp;
        ASSERT_EQ(temp.path().rfind("C:\\", 0), 0u) << temp.path();
        temp.file(c.a, "x");
        EXPECT_EQ(platform::isFile(temp.path() + c.b), c.equal) << c.a << " / " << c.b;
    }
}
#endif

TEST_F(CaseFolding, KeyIsTheLowerCaseText)
{
    const std::pair<const char*, const char*> keys[] = {{"DM-Deck16][.UNR", "dm-deck16][.unr"},
                                                        {"ÀÞ×ß", "àþ×ß"},
                                                        {"\xC3\xC3\x80Z", "\xC3\xC3\xA0z"}};
    for (const auto& [text, key] : keys) {
        const auto nativeText = testsupport::nativeName(text);
        if (nativeText) {
            EXPECT_EQ(caseFoldKey(*nativeText), *testsupport::nativeName(key));
        }
    }
    // A key is its own key, so keys can be looked up again.
    for (const NativeFoldCase& c : nativeFoldCases())
        EXPECT_EQ(caseFoldKey(caseFoldKey(c.a)), caseFoldKey(c.a)) << c.a;
}

// Names that differ only in case are adjacent in the caption order and compare
// equal under the folding.
TEST_F(CaseFolding, CaseVariantsSortTogether)
{
    const List names = {"dm-deck16.unr", "DM-Deck16.unr", "DM-DECK16.UNR", "DM-Deck17.unr", "dm-deck16][.unr"};
    for (const std::string& a : names)
        for (const std::string& b : names)
            EXPECT_EQ(equalsIgnoringCase(a, b), caseFoldKey(a) == caseFoldKey(b)) << a << " / " << b;
    EXPECT_TRUE(equalsIgnoringCase(names[0], names[2]));
    EXPECT_LT(compareCaptions(names[0], names[1]), 0);
    EXPECT_LT(compareCaptions(names[1], names[2]), 0);
    EXPECT_LT(compareCaptions(names[2], names[4]), 0);
}

} // namespace
