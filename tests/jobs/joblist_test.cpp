#include "jobs/joblist.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "support/tempdir.h"
#include "support/param_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using jobs::JobList;

std::vector<std::string> captions(const JobList& list)
{
    std::vector<std::string> out;
    for (const auto& row : list.rows())
        out.push_back(row.caption);
    return out;
}

class JobListTest : public ::testing::Test {
protected:
    testsupport::TempDir m_tmp;
    JobList m_list;
};

TEST_F(JobListTest, KeepsRowsInCaptionOrderAcrossBatches)
{
    const std::string b = m_tmp.file("b.unr", "bb");
    const std::string a = m_tmp.file("a.unr", "a");
    m_list.addFiles({b});
    m_list.addFiles({a});
    EXPECT_EQ(captions(m_list), (std::vector<std::string>{a, b}));

    // A second batch in scrambled order merges into the rows already there.
    const std::string d = m_tmp.file("d.unr"), c = m_tmp.file("c.unr"), e = m_tmp.file("E.unr");
    const auto result = m_list.addFiles({e, a, c, d});
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(result.failedAt, JobList::npos);
    EXPECT_EQ(captions(m_list), (std::vector<std::string>{a, b, c, d, e}));
    EXPECT_EQ(m_list.row(0).before, "1");
    EXPECT_EQ(m_list.row(1).before, "2");
    EXPECT_EQ(m_list.row(1).after, "");
    EXPECT_EQ(m_list.row(1).ratio, "");
}

TEST_F(JobListTest, ManyFilesInSeveralBatchesEndSortedAndFindable)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 600; ++i)
        paths.push_back(m_tmp.file("f" + std::to_string(i * 7919 % 1000) + ".utx"));
    std::shuffle(paths.begin(), paths.end(), std::mt19937(42));
    m_list.addFiles({paths.begin(), paths.begin() + 250});
    m_list.addFiles({paths.begin() + 200, paths.end()}); // overlaps the first batch

    ASSERT_EQ(m_list.count(), paths.size());
    for (const std::string& path : paths) {
        const std::size_t at = m_list.find(path);
        ASSERT_NE(at, JobList::npos) << path;
        EXPECT_EQ(m_list.row(at).caption, path);
    }
    // For names fN.utx the caption order is the byte order of the digits:
    // they compare as characters, and "." sorts before any digit
    // (f10.utx, f100.utx, f11.utx).
    const auto digits = [](const std::string& path) {
        const auto start = path.rfind(platform::kSeparator) + 2;
        return path.substr(start, path.size() - start - 4);
    };
    for (std::size_t i = 1; i < m_list.count(); ++i)
        EXPECT_LT(digits(m_list.row(i - 1).caption), digits(m_list.row(i).caption)) << i;
}

// How the second path of a case comes to be.
enum class Second {
    Spelling,     // a path written otherwise, with no file of its own
    SeparateFile, // a file of its own
    HardLink,     // the same file under another name, as a case-insensitive mount shows it
    SymbolicLink,
};

enum class Outcome {
    Duplicate, // passed over: the first row keeps its caption and size
    SecondRow,
    CannotOpen,
};

struct DuplicateCase {
    const char* name;
    const char* stored;
    const char* again;
    Second second;
    Outcome outcome;
    bool againFirst = false; // for SecondRow: in caption order the second path comes first
};

class JobListDuplicateTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(JobListDuplicateTest, APathIsListedOncePerFile)
{
    const DuplicateCase& c = GetParam();
    testsupport::TempDir tmp;
    JobList list;
    const std::string first = tmp.file(c.stored, "abc");
    ASSERT_EQ(list.addFiles({first}).added, 1u);
    const std::string again = tmp.path() + c.again;
    namespace fs = std::filesystem;
    switch (c.second) {
    case Second::Spelling: break;
    case Second::SeparateFile: tmp.file(c.again, "xy"); break;
    case Second::HardLink: fs::create_hard_link(first, again); break;
    case Second::SymbolicLink: fs::create_symlink(first, again); break;
    }

    // The file grows; a path already listed is passed over before anything
    // is opened.
    tmp.file(c.stored, "abcdefgh");
    const auto result = list.addFiles({again});
    switch (c.outcome) {
    case Outcome::Duplicate:
        EXPECT_EQ(result.added, 0u);
        EXPECT_EQ(result.failedAt, JobList::npos);
        EXPECT_EQ(captions(list), (std::vector<std::string>{first}));
        EXPECT_EQ(list.row(0).before, "3");
        EXPECT_EQ(list.find(again), 0u);
        break;
    case Outcome::SecondRow:
        EXPECT_EQ(result.added, 1u);
        EXPECT_EQ(captions(list),
                  c.againFirst ? (std::vector<std::string>{again, first}) : (std::vector<std::string>{first, again}));
        EXPECT_EQ(list.row(list.find(again)).caption, again);
        EXPECT_EQ(list.row(list.find(again)).before, "2");
        EXPECT_EQ(list.row(list.find(first)).caption, first);
        break;
    case Outcome::CannotOpen:
        EXPECT_EQ(result.failedAt, 0u);
        EXPECT_EQ(captions(list), (std::vector<std::string>{first}));
        EXPECT_EQ(list.find(again), JobList::npos);
        break;
    }
}

// e acute, as the file system spells it: in the system code page on Windows,
// in UTF-8 elsewhere.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Spellings, JobListDuplicateTest,
    ::testing::Values(DuplicateCase{"SamePath", "Map.unr", "Map.unr", Second::Spelling, Outcome::Duplicate},
                      DuplicateCase{"Capitals", "Map.unr", "MAP.UNR", Second::Spelling, Outcome::Duplicate},
                      DuplicateCase{"Mixed", "map.unr", "mAp.UnR", Second::Spelling, Outcome::Duplicate},
                      DuplicateCase{"Accented", "caf\xe9.u", "CAF\xc9.U", Second::Spelling, Outcome::Duplicate}),
    testsupport::ByName());
#else
// Names that differ only in letter case are two files here, unless the file
// system makes them one (a case-insensitive mount), which shows as one file
// under two names.
INSTANTIATE_TEST_SUITE_P(
    Spellings, JobListDuplicateTest,
    ::testing::Values(
        DuplicateCase{"SamePath", "Map.unr", "Map.unr", Second::Spelling, Outcome::Duplicate},
        DuplicateCase{"OtherCaseIsAnotherFile", "Map.unr", "map.unr", Second::SeparateFile, Outcome::SecondRow, true},
        DuplicateCase{"OtherCaseInAFolder", "Sub/x.unr", "sub/x.unr", Second::SeparateFile, Outcome::SecondRow, true},
        DuplicateCase{"AccentedOtherCase", "caf\xc3\xa9.u", "CAF\xc3\x89.U", Second::SeparateFile, Outcome::SecondRow},
        DuplicateCase{"OtherCaseWithoutAFile", "Map.unr", "MAP.UNR", Second::Spelling, Outcome::CannotOpen},
        DuplicateCase{"TheSameFileUnderAnotherName", "Map.unr", "map.unr", Second::HardLink, Outcome::Duplicate},
        DuplicateCase{"ALinkToIt", "Map.unr", "Link.unr", Second::SymbolicLink, Outcome::Duplicate}),
    testsupport::ByName());
#endif

TEST_F(JobListTest, DuplicatesWithinOneBatchKeepTheFirst)
{
    const std::string lower = m_tmp.file("tex.utx", "12");
    const std::string other = m_tmp.path() + "TEX.UTX";
#ifndef _WIN32
    std::filesystem::create_hard_link(lower, other); // one file under both names
#endif
    const auto result = m_list.addFiles({lower, other, lower});
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.failedAt, JobList::npos);
    EXPECT_EQ(captions(m_list), (std::vector<std::string>{lower}));
}

TEST_F(JobListTest, StopsAtTheFileThatCannotBeOpened)
{
    const std::string one = m_tmp.file("one.unr", "1");
    const std::string missing = m_tmp.path() + "two.unr";
    const std::string three = m_tmp.file("three.unr", "333");

    const auto result = m_list.addFiles({one, missing, three});
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.failedAt, 1u);
    EXPECT_EQ(captions(m_list), (std::vector<std::string>{one}));
    EXPECT_EQ(m_list.find(missing), JobList::npos);
    EXPECT_EQ(m_list.find(three), JobList::npos);

    // The list stays usable; the third goes in by itself.
    EXPECT_EQ(m_list.addFiles({three}).added, 1u);
    EXPECT_EQ(m_list.count(), 2u);
}

TEST_F(JobListTest, AddJobFilesThrowsTheMessageAfterKeepingEarlierRows)
{
    const std::string one = m_tmp.file("one.unr");
    const std::string missing = m_tmp.path() + "gone.unr";
    try {
        m_list.addJobFiles({one, missing, m_tmp.file("later.unr")});
        FAIL() << "no error for " << missing;
    } catch (const platform::AppError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + missing + ".");
    }
    EXPECT_EQ(captions(m_list), (std::vector<std::string>{one}));
    EXPECT_EQ(m_list.addJobFiles({one}), 0u);
}

TEST_F(JobListTest, AFolderCannotBeOpened)
{
    const std::string folder = m_tmp.dir("Maps");
    for (const std::string& path : {folder, folder.substr(0, folder.size() - 1)}) {
        const auto result = m_list.addFiles({path});
        EXPECT_EQ(result.failedAt, 0u) << path;
        EXPECT_TRUE(m_list.empty());
        EXPECT_THROW(m_list.addJobFiles({path}), platform::AppError);
    }
    // The failed path left nothing in the index either.
    EXPECT_EQ(m_list.find(folder), JobList::npos);
}

TEST_F(JobListTest, BeforeCellHoldsTheSize)
{
    const std::string empty = m_tmp.file("empty.unr");
    const std::string some = m_tmp.file("some.unr", std::string(12345, 'x'));
    m_list.addFiles({empty, some});
    EXPECT_EQ(m_list.row(m_list.find(empty)).before, "0");
    EXPECT_EQ(m_list.row(m_list.find(some)).before, "12345");
}

TEST_F(JobListTest, SizesBeyondTwoGibibytes)
{
    const std::string big = m_tmp.file("big.umx");
    std::error_code ec;
    std::filesystem::resize_file(big, 3ull << 30, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file here: " << ec.message();
    m_list.addFiles({big});
    ASSERT_EQ(m_list.count(), 1u);
    EXPECT_EQ(m_list.row(0).before, "3221225472");
}

#ifdef _WIN32
TEST_F(JobListTest, FindIgnoresCaseWhereVariantsSortApart)
{
    // In caption order "AB" would come after "a-b"; a binary search for the
    // spelling asked for instead of the one stored would miss "ab".
    const std::string ab = m_tmp.file("ab");
    const std::string aHyphenB = m_tmp.file("a-b");
    const std::string ac = m_tmp.file("ac");
    m_list.addFiles({ac, aHyphenB, ab});
    ASSERT_EQ(captions(m_list), (std::vector<std::string>{ab, aHyphenB, ac}));

    EXPECT_EQ(m_list.find(m_tmp.path() + "AB"), 0u);
    EXPECT_EQ(m_list.find(m_tmp.path() + "A-B"), 1u);
    EXPECT_EQ(m_list.find(m_tmp.path() + "aC"), 2u);
    EXPECT_EQ(m_list.find(m_tmp.path() + "a"), JobList::npos);
    EXPECT_EQ(m_list.find(m_tmp.path() + "ab "), JobList::npos);
}
#endif

struct RemovalCase {
    const char* name;
    std::vector<std::size_t> selected;
    std::vector<std::size_t> remaining; // original positions
};

void PrintTo(const RemovalCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobListRemovalTest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(JobListRemovalTest, RemovesExactlyTheSelectedRows)
{
    testsupport::TempDir tmp;
    JobList list;
    std::vector<std::string> paths;
    // Capitals as real maps have them: the index is keyed by the folded name.
    for (const char* name : {"a.unr", "B.unr", "CTF-Face.unr", "DM-Deck16][.unr", "e.UNR"})
        paths.push_back(tmp.file(name, "bytes"));
    list.addFiles(paths);
    ASSERT_EQ(captions(list), paths);
    for (std::size_t i = 0; i < list.count(); ++i) {
        list.setAfter(i, std::to_string(i));
        list.setRatio(i, std::to_string(i * 10) + "%");
    }

    list.removeRows(GetParam().selected);

    ASSERT_EQ(list.count(), GetParam().remaining.size());
    for (std::size_t i = 0; i < list.count(); ++i) {
        const std::size_t was = GetParam().remaining[i];
        EXPECT_EQ(list.row(i).caption, paths[was]);
        EXPECT_EQ(list.row(i).before, "5");
        EXPECT_EQ(list.row(i).after, std::to_string(was));
        EXPECT_EQ(list.row(i).ratio, std::to_string(was * 10) + "%");
    }
    // The index follows: removed paths are gone and can come back, kept ones
    // are found where they now are.
    for (std::size_t was = 0; was < paths.size(); ++was) {
        const auto kept = std::find(GetParam().remaining.begin(), GetParam().remaining.end(), was);
        if (kept == GetParam().remaining.end())
            EXPECT_EQ(list.find(paths[was]), JobList::npos);
        else
            EXPECT_EQ(list.find(paths[was]), static_cast<std::size_t>(kept - GetParam().remaining.begin()));
    }
    list.addFiles(paths);
    EXPECT_EQ(captions(list), paths);
}

INSTANTIATE_TEST_SUITE_P(Selections, JobListRemovalTest,
                         ::testing::Values(RemovalCase{"FirstThree", {0, 1, 2}, {3, 4}},
                                           RemovalCase{"SecondAndFourth", {1, 3}, {0, 2, 4}},
                                           RemovalCase{"All", {0, 1, 2, 3, 4}, {}},
                                           RemovalCase{"Nothing", {}, {0, 1, 2, 3, 4}},
                                           RemovalCase{"UnorderedWithRepeats", {4, 0, 4}, {1, 2, 3}}),
                         testsupport::ByName());

TEST_F(JobListTest, RemovingFromAnEmptyListOrPastTheEnd)
{
    m_list.removeRows({});
    EXPECT_TRUE(m_list.empty());
    EXPECT_THROW(m_list.removeRows({0}), std::out_of_range);

    const std::string a = m_tmp.file("a.unr"), b = m_tmp.file("b.unr");
    m_list.addFiles({a, b});
    EXPECT_THROW(m_list.removeRows({0, 2}), std::out_of_range);
    EXPECT_EQ(captions(m_list), (std::vector<std::string>{a, b}));
}

} // namespace
