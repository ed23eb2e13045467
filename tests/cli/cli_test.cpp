/*
 * Runs the command-line program as a child process and checks what a user or a script gets from
 * it: the exit status, the records on stdout, the messages on stderr and the .uz files on disk.
 * Tests write packages whose text tells the game tool how to act, such as to sleep, hang or end
 * with a code, and the tool's log then shows how often it started. Simple cases run the program to
 * its end, while those about terminals, signals and piped input start it and steer the live
 * process. Several parameterized tests choose their setup by the case's name, so a renamed case
 * needs its branch renamed too.
 */
#include "cli_fixture.h"

#include <gmock/gmock.h>

#include "support/param_name.h"
#include "support/wine_prefix.h"

#include <cmath>
#include <fstream>
#include <set>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Throws when the file is missing, which fails the test. Sizes of .uz files can therefore be asked
// for only after the run that makes them.
std::string sizeText(const std::string& path)
{
    return std::to_string(fs::file_size(path));
}

// The ratio cell as the window shows it: after as a percentage of before,
// halfway to even.
std::string ratioText(const std::string& input, const std::string& output)
{
    // The input must not be empty: 0 bytes would make the division below meaningless, and the
    // program leaves that cell blank.
    const double before = static_cast<double>(fs::file_size(input));
    const double after = static_cast<double>(fs::file_size(output));
    // In the default rounding mode nearbyint takes a tie to the even neighbour: 1 byte of 8 is
    // 12.5 and gives 12%, while 3 of 8 is 37.5 and gives 38%.
    return std::to_string(static_cast<long long>(std::nearbyint(after / before * 100.0))) + "%";
}

// ---- Output lines and exit statuses -----------------------------------------

TEST_F(CliTest, PrintsOneLinePerFileWithTheCellsOfTheFilesOnDisk)
{
    const std::string big = package("Maps/Big.unr", "");
    m_temp.file("Maps/Big2.utx", std::string(5000, 'x'));
    const std::string big2 = m_maps + "Big2.utx";
    const std::string failing = package("Maps/fails.umx", "exit=3");
    // The tool's own exit code 1 is no cancel.
    const std::string one = package("Maps/one.unr", "exit=1");
    // This tool ends without an error yet writes nothing, so a good exit code alone must not count
    // as done.
    const std::string silent = package("Maps/silent.uax", "nooutput");
    const std::string empty = m_temp.file("Maps/empty.u");
    // A stale .uz of a file that now fails goes.
    m_temp.file("Maps/fails.umx.uz", "old");

    // At 64 jobs the files can run at the same time and finish in any order, so the records are
    // compared as a set.
    const Result r = run({"--game", m_game, "-j", "64", m_maps});

    EXPECT_EQ(r.status, 1);
    // A record has four cells parted by three tabs. A failed file keeps its size before, has
    // [ERROR] in the third cell and leaves the fourth empty, so the number of tabs stays the same.
    // The set is built after the run because it reads the new .uz files' sizes.
    std::set<std::string> expected{
        big + "\t" + sizeText(big) + "\t" + sizeText(big + ".uz") + "\t" + ratioText(big, big + ".uz"),
        big2 + "\t5000\t" + sizeText(big2 + ".uz") + "\t" + ratioText(big2, big2 + ".uz"),
        failing + "\t" + sizeText(failing) + "\t[ERROR]\t",
        one + "\t" + sizeText(one) + "\t[ERROR]\t",
        silent + "\t" + sizeText(silent) + "\t[ERROR]\t",
        // An empty file has no ratio.
        empty + "\t0\t" + sizeText(empty + ".uz") + "\t",
    };
    EXPECT_EQ(std::set<std::string>(r.lines.begin(), r.lines.end()), expected) << r.out;
    // A set swallows duplicates, so the count is needed to catch a file printed twice.
    EXPECT_EQ(r.lines.size(), expected.size());
    EXPECT_FALSE(fs::exists(failing + ".uz"));
    EXPECT_THAT(r.err, HasSubstr(failing + ": exit code 3")) << r.err;
    // The line break right after the code shows that nothing such as a cancel is added to the
    // message.
    EXPECT_THAT(r.err, HasSubstr(one + ": exit code 1\n")) << r.err;
    EXPECT_THAT(r.err, HasSubstr(silent + ": the tool wrote no .uz")) << r.err;
    const auto bytes = [](const std::vector<std::string>& files) {
        std::uintmax_t sum = 0;
        for (const std::string& file : files)
            sum += fs::file_size(file);
        return std::to_string(sum);
    };
    // The byte totals take in the three done files alone. With the failed ones added, before and
    // after would not speak of the same files.
    EXPECT_THAT(r.err,
                HasSubstr("3 done, 3 failed, 0 skipped; " + bytes({big, big2, empty}) + " bytes before, "
                          + bytes({big + ".uz", big2 + ".uz", empty + ".uz"}) + " after\n"))
        << r.err;
    // Off a terminal there is no progress line.
    EXPECT_THAT(r.err, Not(HasSubstr("\r"))) << r.err;
}

TEST_F(CliTest, LinesComeInTheOrderTheFilesFinish)
{
    // Two jobs let both files run together, and the sleep makes the one named first end last.
    // Records printed in the order of the arguments would come out the other way round.
    const std::string slow = package("Maps/a.unr", "sleep=400");
    const std::string fast = package("Maps/b.unr", "");

    const Result r = run({"--game", m_game, "-j", "2", slow, fast});

    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(fieldsOf(r.lines[0])[0], fast);
    EXPECT_EQ(fieldsOf(r.lines[1])[0], slow);
}

TEST_F(CliTest, OnATerminalDrawsOneProgressLineInPlace)
{
    for (int i = 1; i <= 3; ++i)
        package("Maps/m" + std::to_string(i) + ".unr", "sleep=50");
    // One job at a time makes the steps certain: m1.unr runs at 0%, m2.unr at 33%. At width 44 a
    // drawing may take 43 columns.
    auto process = start({"--game", m_game, "-j", "1", m_maps}, cliPath(), terminal(44));
    const int status = process->wait();
    const std::string err = process->err();

    EXPECT_EQ(status, 0) << err;
    // Each drawing goes back to the line's start and clears it first, and is
    // cut one column short of the width, so the terminal never wraps it.
    const std::string redraw = "\r\x1b[K";
    // A third of 20 cells is 6.67, drawn as 6. The text before the name takes 38 columns, which
    // leaves 5 of the 43, so m2.unr loses its last letter.
    EXPECT_THAT(err, HasSubstr(redraw + "33% [######..............] 1 running: m2.un" + redraw)) << err;
    EXPECT_THAT(err, HasSubstr(redraw + "mossvane-cli: 3 done, 0 failed, 0 skipped")) << err;
    // With 0% the text is one column shorter, so m1.unr just fits with its 6 letters. This drawing
    // and the one above check both sides of the cut.
    EXPECT_THAT(err, HasSubstr(redraw + "0% [....................] 1 running: m1.unr" + redraw)) << err;
    // The lines on stdout know nothing of it.
    const auto lines = linesOf(process->out());
    EXPECT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_THAT(line, Not(HasSubstr("\r"))) << line;
}

TEST_F(CliTest, ATerminalWithoutAWidthGetsEightyColumnsAndNamesCannotCommandIt)
{
    // ESC recolours a terminal, a tab or line break would split the line.
    const std::string odd = package("Odd/e\x1b[31m\tx\n.unr", "sleep=50 exit=2");
    // Both streams on the terminal: the result line is escaped there too.
    Streams streams = terminal(0);
    // The records now arrive with the messages, so both are looked for in err below.
    streams.out = Streams::Out::Terminal;
    auto process = start({"--game", m_game, odd}, cliPath(), streams);
    EXPECT_EQ(process->wait(), 1);
    const std::string err = process->err();

    const std::string escaped = m_temp.path() + "Odd/e\\x1b[31m\\tx\\n.unr";
    // The escaped drawing is 55 columns long. It would be cut at the width of 44 used above, and
    // stands whole because a terminal that tells no width counts as 80 columns wide.
    EXPECT_THAT(err, HasSubstr("0% [....................] 1 running: e\\x1b[31m\\tx\\n.unr\r")) << err;
    EXPECT_THAT(err, HasSubstr("mossvane-cli: " + escaped + ": exit code 2")) << err;
    EXPECT_THAT(err, HasSubstr(escaped + "\t")) << err;
    // The escaped name still holds the printable rest of the sequence. What must not appear is the
    // raw ESC byte in front of it, since that is what the terminal would obey.
    EXPECT_THAT(err, Not(HasSubstr("\x1b[31m"))) << err;
    // The tabs between the result line's four cells, and no other.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\t'), 3) << err;
}

// A script reads the records as they are: the bytes of the names, whatever
// they hold, and only the three tabs as separators of a record's fields.
TEST_F(CliTest, RecordsOnAPipeOrFileKeepTheNamesRaw)
{
    // The name holds ESC, a backslash, DEL and a control character of two UTF-8 bytes, all of
    // which a terminal might get escaped. It holds no tab or line break, as those would split the
    // record this test reads.
    const std::string odd = package("Odd/e\x1b[31m back\\slash\x7f\xc2\x9f.unr");

    const Result r = run({"--game", m_game, odd});

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(fieldsOf(r.lines[0])[0], odd);
    EXPECT_EQ(fieldsOf(r.lines[0]).size(), 4u);
}

// One way for a run to end. Its message may span a line break, which then also fixes what follows
// directly after it.
struct StatusCase {
    // Selects the branch that sets the case up, and names the test in the report.
    const char* name;
    int status;
    const char* message; // a part of stderr
};

class CliStatus : public CliTest, public ::testing::WithParamInterface<StatusCase> {};

// Builds the folder and the arguments for the case, runs the program once, then applies the checks
// that hold for the status and for the file that should have been done.
TEST_P(CliStatus, EndsWithTheStatusOfWhatHappened)
{
    const StatusCase& c = GetParam();
    // ToolMissing and GameMissing write over args[1], so the game's folder must stay the second
    // element.
    std::vector<std::string> args{"--game", m_game};
    const std::string name = c.name;
    // The package that must be compressed in spite of the trouble beside it. Left empty where a
    // case has no such file, which turns that check off.
    std::string good;
    if (name == "AllDone") {
        good = package("Maps/a.unr");
        args.push_back(m_maps);
    } else if (name == "NothingToDo") {
        // An empty folder is no error: a script may run over it and still get status 0.
        args.push_back(m_temp.dir("Empty"));
    } else if (name == "MissingPathOthersRun") {
        good = package("Maps/a.unr");
        args.push_back(m_temp.path() + "nowhere.unr");
        args.push_back(good);
    } else if (name == "NotARegularFileOthersRun") {
        package("Maps/a.unr");
        // A socket in the walk, and a named pipe given by name, which a tool
        // would wait on for ever.
        const std::string socketPath = m_maps + "b.unr";
        // Binding the address makes the socket's entry in the folder, and the entry stays after
        // the socket is closed. The walk thus meets a name that ends like a package but is no
        // regular file.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than the field, not equal to it. The copy below writes no
        // terminator and relies on a zero left over from the zeroed structure.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(sock);
        const std::string pipe = m_temp.path() + "pipe.unr";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        // After them in the list, and still run.
        good = package("Maps/c.unr");
        // The folder gives a.unr and c.unr, which are done, and the socket b.unr. With the pipe
        // given by name that makes 2 done and 2 not read.
        args.push_back(m_maps);
        args.push_back(pipe);
    } else if (name == "ToolMissing") {
        package("Maps/a.unr");
        // This folder exists but holds no tool, so the message lists the places looked at. In the
        // next case the folder itself is missing, and the message says just that.
        args[1] = m_temp.dir("NoGame");
        args.push_back(m_maps);
    } else if (name == "GameMissing") {
        package("Maps/a.unr");
        args[1] = m_temp.path() + "NoSuchGame";
        args.push_back(m_maps);
    } else if (name == "RedirectMissing") {
        package("Maps/a.unr");
        // A redirect folder that does not exist is refused with status 2 and not created, so a
        // mistyped name cannot collect the files unnoticed.
        args.insert(args.end(), {"--redirect", m_temp.path() + "redirekt", m_maps});
    } else if (name == "WineCannotTakeTheName" || name == "NotUtf8Locale" || name == "WineWouldWriteAnotherUz") {
        // A Windows ucc.exe, and a wine on PATH that starts.
        m_temp.file("UnrealTournament/System/ucc.exe", "MZ");
        const std::string bin = m_temp.dir("bin");
        // This wine ends at once with success, so the start check passes and what fails the case
        // is the file's name.
        m_temp.file("bin/wine", "#!/bin/sh\nexit 0\n");
        fs::permissions(bin + "wine", fs::perms::owner_all);
        // The test's wine must come before an installed one; the system folders stay for the shell
        // that runs the script.
        m_environment["PATH"] = bin + ":/usr/bin:/bin";
        // The C locale cannot carry the accented name. The other two cases get a UTF-8 locale so
        // that they fail for their own reason and not for this one.
        m_environment["LC_ALL"] = name == "NotUtf8Locale" ? "C" : "C.UTF-8";
        if (name == "WineWouldWriteAnotherUz") {
            // Another package's .uz, whose name differs only in letter case.
            package("Maps/map.unr");
            // Linux keeps map.unr.uz and Map.unr.uz apart, but wine looks names up without regard
            // to letter case. A tool under wine that writes the second would hit the first.
            m_temp.file("Maps/map.unr.uz", "another package's");
            args.push_back(package("Maps/Map.unr"));
        } else {
            // The accented name is valid UTF-8 and fails through the locale alone. The asterisk is
            // a wildcard that no Windows file name may hold, so it fails in any locale.
            args.push_back(package(name == "NotUtf8Locale" ? "Maps/\xc3\xa9t\xc3\xa9.unr" : "Maps/a*.unr"));
        }
    } else if (name == "ToolCannotStart") {
        package("Maps/a.unr");
        // Not executable: the tool's process cannot be made.
        ::chmod((m_game + "System/ucc.exe").c_str(), 0644);
        args.push_back(m_maps);
    }

    const Result r = run(args);

    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << r.err;
    // Status 2 means that the run was refused as a whole, before a first tool. Status 1 means that
    // it went ahead and something in it failed.
    if (c.status == 2) {
        EXPECT_EQ(toolStarts(), 0);
    }
    if (!good.empty()) {
        EXPECT_TRUE(fs::exists(good + ".uz")) << r.err;
    }
    if (name == "WineWouldWriteAnotherUz") {
        // The other package's .uz must keep its bytes, and no second one may appear beside it.
        EXPECT_EQ(testsupport::readFile(m_maps + "map.unr.uz"), "another package's");
        EXPECT_FALSE(fs::exists(m_maps + "Map.unr.uz"));
    }
}

// A name here must match a branch of the test above. One that matches none would run with a game
// folder and no path at all.
INSTANTIATE_TEST_SUITE_P(
    Statuses, CliStatus,
    ::testing::Values(
        StatusCase{"AllDone", 0, "1 done, 0 failed, 0 skipped"},
        StatusCase{"NothingToDo", 0, "0 done, 0 failed, 0 skipped"},
        StatusCase{"MissingPathOthersRun", 1, "nowhere.unr: no such file or folder"},
        StatusCase{"NotARegularFileOthersRun", 1,
                   "pipe.unr: not a regular file (a pipe, device or socket)\nmossvane-cli: 2 done, 0 failed, 0 "
                   "skipped, 2 not read"},
        StatusCase{"ToolMissing", 2,
                   "NoGame/: looked for the Linux ucc-bin (System/ucc-bin, System64/ucc-bin-amd64, with the execute "
                   "right) and the Windows System/ucc.exe, letter case ignored; choose the game's folder with --game "
                   "DIR\n"},
        StatusCase{"GameMissing", 2, "NoSuchGame: no such folder\n"},
        StatusCase{"RedirectMissing", 2, "redirekt/: no such folder\n"},
        StatusCase{"ToolCannotStart", 1, "a.unr: cannot start\n"},
        StatusCase{"WineCannotTakeTheName", 1,
                   "a*.unr: cannot start: wine cannot hand this name to ucc.exe unchanged\n"},
        StatusCase{"WineWouldWriteAnotherUz", 1, "Map.unr: not started: under wine its .uz would overwrite "},
        StatusCase{"NotUtf8Locale", 1,
                   ".unr: cannot start: wine cannot hand this name to ucc.exe unchanged (the locale is not UTF-8"}),
    testsupport::ByName());

// ---- Folders -----------------------------------------------------------------

TEST_F(CliTest, AFolderGivesItsPackagesAndWithRItsSubFolders)
{
    // The five package endings, three of them with capitals in name or ending, since the ending is
    // matched whatever its letter case.
    std::set<std::string> top;
    for (const char* name : {"Maps/a.unr", "Maps/b.UTX", "Maps/c.Umx", "Maps/d.uax", "Maps/e.u"})
        top.insert(package(name));
    m_temp.file("Maps/readme.txt", "not a package");
    m_temp.file("Maps/old.unr.uz", "not a package either");
    const std::string deep = package("Maps/Sub/Deeper/f.unr");
    // A link back up is walked once.
    fs::create_directory_symlink(m_maps, m_maps + "Sub/up");

    // Takes the path out of each record, so that a run's files can be compared without their
    // sizes.
    const auto captions = [](const Result& r) {
        std::set<std::string> files;
        for (const std::string& line : r.lines)
            files.insert(fieldsOf(line)[0]);
        return files;
    };
    const Result flat = run({"--game", m_game, m_maps});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(captions(flat), top);

    // The first run left a .uz beside each package of the top folder. They must not be picked up
    // here, and without --update the packages are compressed again.
    const Result walked = run({"--game", m_game, "-r", m_maps});
    EXPECT_EQ(walked.status, 0) << walked.err;
    std::set<std::string> all = top;
    all.insert(deep);
    EXPECT_EQ(captions(walked), all);
    // The link leads from Sub back to Maps. A walk that followed it again would print paths twice,
    // which the set hides and this count shows.
    EXPECT_EQ(walked.lines.size(), all.size());
}

TEST_F(CliTest, AFileNamedTwiceRunsOnceAndAFileGoesInWhateverItsName)
{
    // The .txt ending keeps this file out of a folder's packages; it runs because it is given by
    // name.
    const std::string notes = package("Maps/notes.txt");
    const std::string map = package("Maps/a.unr");
    const std::string dash = package("Maps/-dash.unr");

    Streams inMaps;
    // The name -dash.unr is given without a folder, so the program must run in Maps to find it.
    inMaps.workingDirectory = m_maps;
    // Six arguments stand for three files: notes.txt in two spellings, a.unr by name and through
    // its folder, and -dash.unr through the folder and by name. The -- ends the options, without
    // which -dash.unr would be read as one.
    const Result r = run({"--game", m_game, notes, m_maps + ".//notes.txt", map, m_maps, "--", "-dash.unr"}, cliPath(),
                         inMaps);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.size(), 3u) << r.out;
    EXPECT_EQ(toolStarts(), 3);
    EXPECT_TRUE(fs::exists(dash + ".uz"));
}

TEST_F(CliTest, ADotDotLeadsUpFromWhereALinkGoes)
{
    // Maps/link is Maps/Sub/Deep, so link/.. is Maps/Sub, not Maps.
    const std::string real = package("Maps/Sub/x.unr");
    // The file that would be taken if link/.. were struck out of the text of the path before the
    // link is followed.
    const std::string decoy = package("Maps/x.unr");
    m_temp.dir("Maps/Sub/Deep");
    fs::create_directory_symlink(m_maps + "Sub/Deep", m_maps + "link");

    const Result r = run({"--game", m_game, m_maps + "link/../x.unr"});

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    // The record shows the path with the link resolved, not the one that was typed.
    EXPECT_EQ(fieldsOf(r.lines[0])[0], real);
    EXPECT_TRUE(fs::exists(real + ".uz"));
    EXPECT_FALSE(fs::exists(decoy + ".uz"));
}

// ---- --update ----------------------------------------------------------------

TEST_F(CliTest, UpdateSkipsOnlyAFileWhoseUzHasItsVeryTime)
{
    const std::string newer = package("Maps/newer.unr");
    const std::string older = package("Maps/older.unr");
    const std::string none = package("Maps/none.unr");
    const std::string same = package("Maps/same.unr");
    const std::string replaced = package("Maps/replaced.unr");
    m_temp.file("Maps/newer.unr.uz", "made some other way");
    m_temp.file("Maps/same.unr.uz", "kept");
    m_temp.file("Maps/older.unr.uz", "older");
    m_temp.file("Maps/replaced.unr.uz", "of the file before");
    // The times are set from one base with ten seconds to either side, far enough apart to differ
    // on file systems that keep coarse times.
    const auto now = fs::last_write_time(newer);
    fs::last_write_time(newer + ".uz", now + std::chrono::seconds(10));
    fs::last_write_time(older + ".uz", now - std::chrono::seconds(10));
    // The one .uz with exactly its package's time, and so the only file to be skipped. A newer .uz
    // is not enough, as newer.unr shows.
    fs::last_write_time(same + ".uz", fs::last_write_time(same));
    // A package replaced by an older one with other bytes (cp -p): its .uz
    // is newer than it, yet of the file before.
    fs::last_write_time(replaced + ".uz", now);
    // Writing the file renews its time, so the old time can be set only afterwards.
    m_temp.file("Maps/replaced.unr", testsupport::standinContent("other bytes of another size"));
    // A year back, the package is far older than its .uz. A check for a newer .uz would take the
    // pair as current and keep the bytes of the file before.
    fs::last_write_time(replaced, now - std::chrono::hours(24 * 365));

    const Result r = run({"--game", m_game, "--update", m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> files;
    for (const std::string& line : r.lines)
        files.insert(fieldsOf(line)[0]);
    EXPECT_EQ(files, (std::set<std::string>{newer, older, none, replaced}));
    EXPECT_EQ(testsupport::readFile(same + ".uz"), "kept");
    for (const std::string& file : {newer, older, none, replaced}) {
        // This is what lets the next --update run recognise its own work: it compares the two
        // times for equality.
        EXPECT_EQ(fs::last_write_time(file + ".uz"), fs::last_write_time(file)) << "a new .uz takes its file's time";
        EXPECT_NE(testsupport::readFile(file + ".uz").substr(0, 4), "made") << file;
    }
    for (const std::string& mark : toolLog())
        EXPECT_THAT(mark, Not(HasSubstr("same.unr"))) << "the tool ran for an up-to-date file";
    EXPECT_THAT(r.err, HasSubstr("4 done, 0 failed, 1 skipped")) << r.err;

    // Every .uz is current now.
    const Result again = run({"--game", m_game, "--update", m_maps});
    // The four new .uz files took over their packages' times and the fifth pair was equal before,
    // so now five are skipped and no record is printed.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.lines.empty()) << again.out;
    EXPECT_THAT(again.err, HasSubstr("0 done, 0 failed, 5 skipped")) << again.err;
}

// ---- --redirect --------------------------------------------------------------

class CliRedirect : public CliTest {
protected:
    // Runs a.unr and b.unr with the .uz files redirected into dir, an older
    // b.unr.uz there first; both arrive, none stays beside its file.
    void expectRedirected(const std::string& dir)
    {
        // The folder passed in must end with a slash, since names are appended to it directly.
        const std::string a = package("Maps/a.unr");
        const std::string b = package("Maps/b.unr");
        // The .uz already there must be replaced, not kept and not taken as a reason to fail.
        std::ofstream(dir + "b.unr.uz") << "an older one";

        const Result r = run({"--game", m_game, "--redirect", dir, m_maps});

        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 2u) << r.out;
        for (const std::string& line : r.lines) {
            const std::string file = fieldsOf(line)[0];
            // The .uz keeps the whole name of its package, ending included: a.unr becomes a.unr.uz
            // in the redirect.
            const std::string moved = dir + fs::path(file).filename().string() + ".uz";
            EXPECT_FALSE(fs::exists(file + ".uz")) << file;
            ASSERT_TRUE(fs::exists(moved)) << moved;
            // The size in the record must be that of the file at its final place.
            EXPECT_EQ(fieldsOf(line)[2], sizeText(moved));
        }
        EXPECT_NE(testsupport::readFile(dir + "b.unr.uz"), "an older one");
        // No temporary copy is left.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    }
};

TEST_F(CliRedirect, MovesTheUzWithinOneFileSystem)
{
    // Both folders lie under the test's temporary folder, where renaming the file is enough.
    expectRedirected(m_temp.dir("redirect"));
}

TEST_F(CliRedirect, CopiesTheUzAcrossFileSystems)
{
    // /dev/shm is a tmpfs on most systems, as a rule another file system than
    // the temporary folder's.
    struct stat shm {};
    struct stat temp {};
    // A rename cannot cross file systems, which is the path wanted here. On one and the same
    // device the test would just repeat the one above, so it is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(m_temp.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/shm on another file system than " << m_temp.path();
    // mkdtemp writes the final name over the X letters, so this has to be an array that can be
    // changed.
    char pattern[] = "/dev/shm/mossvane-redirect.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    expectRedirected(std::string(pattern) + "/");
    // This folder lies outside the test's temporary one and must be removed by hand. A failed
    // ASSERT in the helper leaves the helper only, so this line is still reached.
    fs::remove_all(pattern);
}

TEST_F(CliRedirect, UpdateLooksForTheUzInTheRedirectFolder)
{
    // Two packages with a current .uz each, one in the redirect and one beside its file. Only the
    // place where this run would put the .uz may decide, so done.unr is skipped and beside.unr
    // runs.
    const std::string done = package("Maps/done.unr");
    const std::string beside = package("Maps/beside.unr");
    const std::string dir = m_temp.dir("redirect");
    const auto now = fs::last_write_time(done);
    std::ofstream(dir + "done.unr.uz") << "up to date";
    fs::last_write_time(dir + "done.unr.uz", now);
    // A .uz beside its file says nothing of the redirect's.
    std::ofstream(beside + ".uz") << "beside";
    fs::last_write_time(beside + ".uz", fs::last_write_time(beside));

    const Result r = run({"--game", m_game, "--update", "--redirect", dir, m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(fieldsOf(r.lines[0])[0], beside);
    EXPECT_EQ(testsupport::readFile(dir + "done.unr.uz"), "up to date");
    EXPECT_TRUE(fs::exists(dir + "beside.unr.uz"));
    EXPECT_THAT(r.err, HasSubstr("1 done, 0 failed, 1 skipped")) << r.err;
}

TEST_F(CliRedirect, ASecondFileForTheSameNameFailsAndTheFirstKeepsIt)
{
    // The two names differ only in letter case and count as the same. The sleep helps to keep the
    // first .uz from being there when the second file is looked at, so the clash has to be seen
    // from the names.
    const std::string first = package("Maps/A/x.unr", "sleep=30");
    const std::string second = package("Maps/B/X.unr");
    const std::string other = package("Maps/y.unr");
    const std::string dir = m_temp.dir("redirect");

    const Result r = run({"--game", m_game, "-r", "--redirect", dir, m_maps});

    EXPECT_EQ(r.status, 1) << r.err;
    // The refused file still gets its record, so a reader of stdout alone learns of it.
    EXPECT_TRUE(std::count(r.lines.begin(), r.lines.end(), second + "\t" + sizeText(second) + "\t[ERROR]\t")) << r.out;
    EXPECT_THAT(r.err, HasSubstr(second + ": its .uz would land on " + dir + "X.unr.uz, as that of " + first)) << r.err;
    EXPECT_TRUE(std::count(r.lines.begin(), r.lines.end(),
                           first + "\t" + sizeText(first) + "\t" + sizeText(dir + "x.unr.uz") + "\t"
                               + ratioText(first, dir + "x.unr.uz")))
        << r.out;
    // On a file system that tells letter case apart both files could exist, so this shows that the
    // second was really refused.
    EXPECT_FALSE(fs::exists(dir + "X.unr.uz"));
    EXPECT_TRUE(fs::exists(dir + "y.unr.uz"));
    // The two starts are those of the first file and of y.unr, which has no part in the clash.
    EXPECT_EQ(toolStarts(), 2) << "the second file's tool ran";
    EXPECT_THAT(r.err, HasSubstr("2 done, 1 failed, 0 skipped")) << r.err;
}

// A second file for the same name fails even where --update would find the
// first one's .uz current for it: a copy with the same time (cp -p).
TEST_F(CliRedirect, UpdateLeavesNoNameCollisionUntold)
{
    const std::string first = package("Maps/A/x.unr");
    const std::string second = package("Maps/B/x.unr");
    const std::string dir = m_temp.dir("redirect");
    // Both packages and the .uz now share one time. By time alone both would be skipped, and
    // nobody would learn that the second has no .uz of its own.
    fs::last_write_time(second, fs::last_write_time(first));
    std::ofstream(dir + "x.unr.uz") << "of the first";
    fs::last_write_time(dir + "x.unr.uz", fs::last_write_time(first));

    const Result r = run({"--game", m_game, "-r", "--update", "--redirect", dir, m_maps});

    EXPECT_EQ(r.status, 1) << r.err;
    // A skipped file gets no record, so the only line is that of the clash.
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(r.lines[0], second + "\t" + sizeText(second) + "\t[ERROR]\t");
    EXPECT_THAT(r.err, HasSubstr(second + ": its .uz would land on " + dir + "x.unr.uz, as that of " + first)) << r.err;
    EXPECT_THAT(r.err, HasSubstr("0 done, 1 failed, 1 skipped")) << r.err;
    EXPECT_EQ(testsupport::readFile(dir + "x.unr.uz"), "of the first");
    // The first file is up to date and the second is refused before its tool, so nothing is
    // compressed.
    EXPECT_EQ(toolStarts(), 0);
}

TEST_F(CliTest, AMoveThatFailsIsTheFilesFailure)
{
    const std::string a = package("Maps/a.unr");
    const std::string b = package("Maps/b.unr");
    const std::string dir = m_temp.dir("redirect");
    // A folder where a.unr.uz should go: nothing can replace it.
    m_temp.dir("redirect/a.unr.uz/inside");

    const Result r = run({"--game", m_game, "--redirect", dir, m_maps});

    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::count(r.lines.begin(), r.lines.end(), a + "\t" + sizeText(a) + "\t[ERROR]\t")) << r.out;
    // The tool made the .uz, but the move failed. It must not stay beside the package, where it
    // would look like the result of a run without a redirect.
    EXPECT_FALSE(fs::exists(a + ".uz"));
    EXPECT_TRUE(fs::exists(dir + "b.unr.uz"));
    EXPECT_THAT(r.err, HasSubstr(a + ": cannot move the .uz into " + dir + ": Is a directory\n")) << r.err;
}

// ---- Ctrl+C, kill, a hang-up and a reader that goes ------------------------------

struct StopCase {
    // Names the test only; the setup follows from the other fields.
    const char* name;
    std::vector<int> signals; // sent in this order once the tools run
    // 128 plus the number of the signal, as a shell reports it: 130 for SIGINT, 143 for SIGTERM,
    // 129 for SIGHUP and 141 for SIGPIPE.
    int status;
    int jobs = 3;
    // Packages whose tools do not end by themselves. Together with the quick one they make up the
    // run.
    int hanging = 6;
    // Through a bash launcher that ignores the ends of children, which exec
    // hands down.
    bool launcher = false;
    // stdout is a pipe whose reader went before the first line.
    bool readerGone = false;
    // The signals come while the file list is still being read.
    bool whileFinding = false;
};

class CliStop : public CliTest, public ::testing::WithParamInterface<StopCase> {};

// One file ends, others hang until the stop, and the rest may never start. The test fixes how many
// belong to each group, stops the run and checks that the summary, the records, the files and the
// processes agree.
TEST_P(CliStop, CancelsTheRunningToolsStartsNoMoreAndEnds)
{
    const StopCase& c = GetParam();
    // A quick file first (the largest, as the run starts those first), which
    // ends well before the stop.
    const std::string quick = package("Maps/a-quick.unr", "quick-and-the-largest");
    for (int i = 0; i < c.hanging; ++i)
        package("Maps/hang" + std::to_string(i) + ".unr", "hang");
    Streams streams;
    if (c.readerGone)
        streams.out = Streams::Out::GonePipe;
    if (c.launcher) {
        // An ignored signal stays ignored across exec. With ends of children ignored, the system
        // discards their exit codes, so a program that took this over unchanged could not learn
        // how its tools ended.
        m_temp.file("launcher", "#!/bin/bash\ntrap '' CHLD\nexec \"$@\"\n");
        fs::permissions(m_temp.path() + "launcher", fs::perms::owner_all);
        streams.launcher = {m_temp.path() + "launcher"};
    }
    std::vector<std::string> args{"--game", m_game, "-j", std::to_string(c.jobs)};
    if (c.whileFinding) {
        // The pipe is not closed before the stop, so the program is still waiting for more names
        // when the signal comes.
        streams.inputPipe = true;
        args.insert(args.end(), {"--files-from", "-"});
    } else {
        args.push_back(m_maps);
    }
    auto process = start(args, cliPath(), streams);
    // The quick file's end frees its job for one more. With 3 jobs and 6 hanging files 4 tools
    // start; with 4 jobs and 3 hanging files all 4 do.
    const int started = c.whileFinding ? 0 : std::min(c.jobs, c.hanging) + 1;
    if (c.whileFinding) {
        process->input(quick + "\n" + m_maps + "\n");
        // A signal that came before the program was ready for it would kill it outright, and
        // neither the summary nor the status would appear.
        ASSERT_TRUE(process->waitUntilHoldingStops());
    } else if (!c.readerGone) {
        ASSERT_TRUE(waitForToolStarts(started));
        // Without this wait the stop could catch the quick file still at work, and the summary
        // would say 0 done.
        ASSERT_TRUE(
            waitUntil([&] { return (testsupport::readFile(m_log)).find("end " + quick) != std::string::npos; }));
    }

    // Where two signals are sent, the second follows at once, while the first stop is still being
    // handled. It must neither change the status nor cut the clean-up short.
    for (const int sig : c.signals)
        process->signal(sig);
    const int status = process->wait();
    const std::string err = process->err();

    EXPECT_EQ(status, c.status) << err;
    // Where the stop comes by itself, a tool may end before it marked its start.
    if (c.readerGone)
        EXPECT_LE(toolStarts(), started);
    else
        EXPECT_EQ(toolStarts(), started);
    // Looked at once, without a wait: unlike after SIGKILL, the program must have seen its tools
    // end before it ends itself.
    EXPECT_TRUE(processesNaming(m_maps).empty()) << "a tool still runs";
    if (c.whileFinding) {
        EXPECT_TRUE(process->out().empty()) << process->out();
        EXPECT_THAT(err, HasSubstr("0 done, 0 failed, 0 skipped; 0 bytes before, 0 after\n")) << err;
        return;
    }
    // For 6 hanging files and 3 jobs this is 6 + 1 - 4 = 3.
    const int notStarted = c.hanging + 1 - started;
    // A cancelled file counts as failed, so that case reads 1 done, 3 failed, 0 skipped, 3 not
    // started. With nothing left over, the last part is missing from the line.
    EXPECT_THAT(err,
                HasSubstr("1 done, " + std::to_string(started - 1) + " failed, 0 skipped"
                          + (notStarted > 0 ? ", " + std::to_string(notStarted) + " not started" : "") + "; "))
        << err;
    EXPECT_THAT(err, HasSubstr(": cancelled")) << err;
    if (c.readerGone)
        return;
    const auto lines = linesOf(process->out());
    // A file that never started has no record; the summary alone accounts for it.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(started)) << process->out();
    for (const std::string& line : lines) {
        const std::string file = fieldsOf(line)[0];
        EXPECT_EQ(fieldsOf(line)[2], file == quick ? sizeText(quick + ".uz") : "[ERROR]") << line;
        // A tool that was stopped must leave no .uz behind, not even part of one.
        EXPECT_EQ(fs::exists(file + ".uz"), file == quick) << file;
    }
}

// ReaderGone sends no signal: the failed write itself must stop the run, with the same status as
// SIGPIPE.
INSTANTIATE_TEST_SUITE_P(
    Signals, CliStop,
    // name, signals, status, jobs, hanging, launcher, readerGone, whileFinding
    ::testing::Values(StopCase{"Interrupt", {SIGINT, SIGINT}, 130, 3, 6, false, false, false},
                      StopCase{"Terminate", {SIGTERM, SIGTERM}, 143, 3, 6, false, false, false},
                      StopCase{"HangUp", {SIGHUP}, 129, 3, 6, false, false, false},
                      StopCase{"BrokenPipe", {SIGPIPE}, 141, 3, 6, false, false, false},
                      // The first request decides.
                      StopCase{"InterruptThenTerminate", {SIGINT, SIGTERM}, 130, 3, 6, false, false, false},
                      StopCase{"ThroughALauncherThatIgnoresChildEnds", {SIGINT}, 130, 3, 6, true, false, false},
                      StopCase{"TwelveAtOnce", {SIGTERM}, 143, 12, 14, false, false, false},
                      // The quick file's line finds no reader: `| head -1`.
                      StopCase{"ReaderGone", {}, 141, 4, 3, false, true, false},
                      StopCase{"WhileFindingTheFiles", {SIGTERM}, 143, 3, 6, false, false, true}),
    testsupport::ByName());

// ---- Bad arguments ---------------------------------------------------------------

struct UsageCase {
    const char* name;
    // MAPS is replaced by the folder with the package, whose path is not known when this table is
    // built.
    std::vector<std::string> args;
    // The rest of the first line after the program's name, compared as a whole.
    const char* message;
};

class CliUsage : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, TellsTheErrorAndTheUsageAndRunsNothing)
{
    package("Maps/a.unr");
    // The game is given in each case, which is why --builtin alone is enough to bring about the
    // conflict between the two.
    std::vector<std::string> args{"--game", m_game};
    for (const std::string& a : GetParam().args)
        args.push_back(a == "MAPS" ? m_maps : a);

    const Result r = run(args);

    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    const auto errLines = linesOf(r.err);
    // The error and the hint, and nothing else: the full help would push the error out of sight.
    ASSERT_EQ(errLines.size(), 2u) << r.err;
    EXPECT_EQ(errLines[0], std::string("mossvane-cli: ") + GetParam().message);
    EXPECT_EQ(errLines[1], "Try 'mossvane-cli --help'.");
    EXPECT_EQ(toolStarts(), 0);
}

// 0 and 65 lie just outside the limits. The three bad limits also try the three spellings: apart,
// joined to -j, and after --jobs=.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--fast", "MAPS"}, "unknown option '--fast'"},
        UsageCase{"LimitZero", {"-j", "0", "MAPS"}, "-j takes a job limit from 1 to 64, not '0'"},
        UsageCase{"LimitSixtyFive", {"-j65", "MAPS"}, "-j takes a job limit from 1 to 64, not '65'"},
        UsageCase{"LimitNotANumber", {"--jobs=3x", "MAPS"}, "-j takes a job limit from 1 to 64, not '3x'"},
        UsageCase{"ControlCharacters", {"--\x1b[2J", "MAPS"}, "unknown option '--\\x1b[2J'"},
        UsageCase{"MissingValue", {"MAPS", "-j"}, "-j needs a value"}, UsageCase{"NoPath", {"-r"}, "no PATH given"},
        UsageCase{"BuiltinWithAGame", {"--builtin", "MAPS"}, "--builtin runs no game tool: leave out --game"}),
    testsupport::ByName());

TEST_F(CliTest, HelpAndVersionPrintAndRunNothing)
{
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the usage.
    EXPECT_EQ(help.out.rfind("usage: mossvane-cli", 0), 0u) << help.out;
    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole text is compared, so the number here must change together with the program's.
    EXPECT_EQ(version.out, "mossvane-cli (Mossvane) version 1.0.1\n");
}

// ---- Output that cannot be written ----------------------------------------------

struct OutputCase {
    const char* name;
    std::vector<std::string> args; // MAPS: the folder with one package
    // Where stdout leads: to a full disk, to a closed descriptor or to a pipe that nobody reads.
    Streams::Out out;
    int status;
    const char* message; // the whole of stderr's first line; empty: nothing
};

class CliOutput : public CliTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(CliOutput, AWriteThatFailsIsToldAndFailsTheStatus)
{
    const OutputCase& c = GetParam();
    const std::string map = package("Maps/a.unr");
    std::vector<std::string> args;
    // The table is built before the fixture has made its folders, so it holds MAPS and GAME in
    // place of the paths.
    for (const std::string& a : c.args)
        args.push_back(a == "MAPS" ? m_maps : a == "GAME" ? m_game : a);
    Streams streams;
    streams.out = c.out;

    const Result r = run(args, cliPath(), streams);

    EXPECT_EQ(r.status, c.status) << r.err;
    const auto errLines = linesOf(r.err);
    // With a gone reader the program ends quietly, as other tools in a pipeline do, so the whole
    // of stderr must be empty.
    if (*c.message == '\0') {
        EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
        ASSERT_FALSE(errLines.empty());
        // The error comes before the summary and is told in the first line.
        EXPECT_EQ(errLines[0], c.message);
    }
    // Help and version have a single argument; more of them mean a real run. Its file is done
    // although the status is 1, since the records were lost but the work was not.
    if (args.size() > 1) {
        // The run itself goes on: its .uz files are made.
        EXPECT_TRUE(fs::exists(map + ".uz"));
        EXPECT_THAT(r.err, HasSubstr("1 done, 0 failed, 0 skipped")) << r.err;
    }
}

// A full disk and a closed stream lose output that was wanted, which gives status 1 and the
// system's reason. A reader that has gone gives 141, which is 128 + 13, and no message.
INSTANTIATE_TEST_SUITE_P(Streams, CliOutput,
                         ::testing::Values(OutputCase{"HelpToAFullDisk",
                                                      {"--help"},
                                                      Streams::Out::Full,
                                                      1,
                                                      "mossvane-cli: cannot write the output: No space left on device"},
                                           OutputCase{"VersionToAClosedStream",
                                                      {"--version"},
                                                      Streams::Out::Closed,
                                                      1,
                                                      "mossvane-cli: cannot write the output: Bad file descriptor"},
                                           OutputCase{"HelpToAGonePipe", {"--help"}, Streams::Out::GonePipe, 141, ""},
                                           OutputCase{"RunToAFullDisk",
                                                      {"--game", "GAME", "MAPS"},
                                                      Streams::Out::Full,
                                                      1,
                                                      "mossvane-cli: cannot write the output: No space left on device"},
                                           OutputCase{"RunToAClosedStream",
                                                      {"--game", "GAME", "-0", "MAPS"},
                                                      Streams::Out::Closed,
                                                      1,
                                                      "mossvane-cli: cannot write the output: Bad file descriptor"}),
                         testsupport::ByName());

// ---- Lists of names for scripts ---------------------------------------------------

TEST_F(CliTest, NulEndsTheRecordsAndTheNamesThatFilesFromReads)
{
    // The name holds both a line break and a tab, so with line-based lists it would fall apart
    // into two names.
    const std::string odd = package("Maps/new\nline\ttab.unr");
    const std::string plain = package("Maps/Sub/plain.unr");
    const std::string failing = package("Maps/fails.unr", "exit=4");
    Streams fromInput;
    fromInput.inputPipe = true;
    // One file comes as an argument and the others through the list, and both sources must go into
    // the same run.
    auto process = start({"--game", m_game, "-0", "--files-from", "-", failing}, cliPath(), fromInput);
    // The zero is added as a character; as a string literal it would count as empty and add
    // nothing. The second name is a folder, which a list may hold as well.
    process->input(odd + '\0' + m_maps + "Sub/" + '\0');
    // The list ends where the input ends. Without this the program would go on reading and the
    // wait below would not return.
    process->endInput();
    EXPECT_EQ(process->wait(), 1) << process->err();

    // Only the path holds a tab: the other three cells are the last three.
    std::map<std::string, std::vector<std::string>> records;
    const std::string out = process->out();
    ASSERT_FALSE(out.empty());
    // The zero ends a record and does not merely stand between two, so the last one has it too.
    EXPECT_EQ(out.back(), '\0');
    std::istringstream in(out);
    for (std::string record; std::getline(in, record, '\0');) {
        std::vector<std::string> cells;
        for (int i = 0; i < 3; ++i) {
            // Cuts from the right. Of a path, 10, 5 and 50% it takes 50% first, then 5, then 10,
            // each put in front of the last. What remains is the path with its own tab.
            const std::size_t tab = record.rfind('\t');
            ASSERT_NE(tab, std::string::npos) << record;
            cells.insert(cells.begin(), record.substr(tab + 1));
            record.resize(tab);
        }
        records[record] = cells;
    }
    ASSERT_EQ(records.size(), 3u) << out;
    EXPECT_EQ(records[odd],
              (std::vector<std::string>{sizeText(odd), sizeText(odd + ".uz"), ratioText(odd, odd + ".uz")}));
    EXPECT_EQ(records[plain][1], sizeText(plain + ".uz"));
    EXPECT_EQ(records[failing][1], "[ERROR]");

    // Without -0 a list file holds a name a line.
    const std::string list = m_temp.file("list.txt", plain + "\n\n" + failing + "\n");
    const Result r = run({"--game", m_game, "--files-from", list});
    EXPECT_EQ(r.status, 1) << r.err;
    // The empty line between the two names is passed over and not reported as a missing path.
    EXPECT_EQ(r.lines.size(), 2u) << r.out;
    const Result missing = run({"--game", m_game, "--files-from", m_temp.path() + "nolist"});
    // An unreadable list stops the run with status 2, whereas a missing path among others costs
    // only status 1.
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("nolist: cannot read the list: No such file or directory\n")) << missing.err;
}

// ---- The game folder and the job limit from the settings and the registry ------

TEST_F(CliTest, TakesTheGameAndTheLimitFromTheSettingsFile)
{
    for (int i = 0; i < 3; ++i)
        package("Maps/m" + std::to_string(i) + ".unr", "sleep=30");
    const std::string bin = m_temp.dir("bin");
    // The section and keys that the program must read: the game's folder and the job limit, in
    // this spelling.
    m_temp.file("bin/Mossvane.ini", "[general]\nutdir=" + m_game + "\nMaxThreads=1\n");

    // Neither --game nor -j is given, so both values can come only from the file in the program's
    // own folder.
    const Result r = run({m_maps}, programIn(bin));

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.size(), 3u);
    // At limit 1 every start follows the end of the one before.
    const auto log = toolLog();
    // Three files leave two marks each. The marks must alternate, as with a second job two starts
    // could follow one another.
    ASSERT_EQ(log.size(), 6u);
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].rfind(i % 2 == 0 ? "start " : "end ", 0), 0u) << log[i];
}

TEST_F(CliTest, WithoutSettingsFindsTheGameInTheWineRegistry)
{
    const testsupport::WinePrefix prefix;
    testsupport::installStandinTool(prefix.path() + "drive_c/UnrealTournament/");
    // After the escapes of C++ the entry holds double backslashes, which is how the registry file
    // writes single ones. The path is then C:\UnrealTournament\System\Setup.exe, and the game's
    // folder is the part before System, in the drive_c set up above.
    prefix.writeEntry("\"UninstallString\"=\"C:\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n");
    // Points the program at this prefix, so that a wine set up by the user has no say in the test.
    m_environment["WINEPREFIX"] = prefix.path();
    const std::string map = package("Maps/a.unr");

    // The program's folder is new and holds no settings file, and no --game is given, so the
    // registry is the source left.
    const Result r = run({map}, programIn(m_temp.dir("bin")));

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(map + ".uz"));
    EXPECT_EQ(toolStarts(), 1);
}

} // namespace
} // namespace clitest
