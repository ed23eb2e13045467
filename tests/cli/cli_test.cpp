#include "cli_fixture.h"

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

std::string sizeText(const std::string& path)
{
    return std::to_string(fs::file_size(path));
}

// The ratio cell as the window shows it: after as a percentage of before,
// halfway to even.
std::string ratioText(const std::string& input, const std::string& output)
{
    const double before = static_cast<double>(fs::file_size(input));
    const double after = static_cast<double>(fs::file_size(output));
    return std::to_string(static_cast<long long>(std::nearbyint(after / before * 100.0))) + "%";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- Output lines and exit statuses -----------------------------------------

TEST_F(CliTest, PrintsOneLinePerFileWithTheCellsOfTheFilesOnDisk)
{
    const std::string big = package("Maps/Big.unr", "");
    m_temp.file("Maps/Big2.utx", std::string(5000, 'x'));
    const std::string big2 = m_maps + "Big2.utx";
    const std::string failing = package("Maps/fails.umx", "exit=3");
    const std::string silent = package("Maps/silent.uax", "nooutput");
    const std::string empty = m_temp.file("Maps/empty.u");
    // A stale .uz of a file that now fails goes.
    m_temp.file("Maps/fails.umx.uz", "old");

    const Result r = run({"--game", m_game, "-j", "3", m_maps});

    EXPECT_EQ(r.status, 1);
    std::set<std::string> expected{
        big + "\t" + sizeText(big) + "\t" + sizeText(big + ".uz") + "\t" + ratioText(big, big + ".uz"),
        big2 + "\t5000\t" + sizeText(big2 + ".uz") + "\t" + ratioText(big2, big2 + ".uz"),
        failing + "\t" + sizeText(failing) + "\t[ERROR]\t",
        silent + "\t" + sizeText(silent) + "\t[ERROR]\t",
        // An empty file has no ratio.
        empty + "\t0\t" + sizeText(empty + ".uz") + "\t",
    };
    EXPECT_EQ(std::set<std::string>(r.lines.begin(), r.lines.end()), expected) << r.out;
    EXPECT_EQ(r.lines.size(), expected.size());
    EXPECT_FALSE(fs::exists(failing + ".uz"));
    EXPECT_TRUE(contains(r.err, failing + ": exit code 3")) << r.err;
    EXPECT_TRUE(contains(r.err, silent + ": no output")) << r.err;
    EXPECT_TRUE(contains(r.err, "3 done, 2 failed, 0 skipped")) << r.err;
    // Off a terminal there is no progress line.
    EXPECT_FALSE(contains(r.err, "\r")) << r.err;
}

TEST_F(CliTest, LinesComeInTheOrderTheFilesFinish)
{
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
    auto process = start({"--game", m_game, "-j", "1", m_maps}, cliPath(), 44);
    const int status = process->wait();
    const std::string err = process->err();

    EXPECT_EQ(status, 0) << err;
    // Each drawing goes back to the line's start and clears it first, and is
    // cut one column short of the width, so the terminal never wraps it.
    const std::string redraw = "\r\x1b[K";
    EXPECT_TRUE(contains(err, redraw + "33% [######..............] 1 running: m2.un" + redraw)) << err;
    EXPECT_TRUE(contains(err, redraw + "mossvane-cli: 3 done, 0 failed, 0 skipped")) << err;
    EXPECT_TRUE(contains(err, redraw + "0% [....................] 1 running: m1.unr" + redraw)) << err;
    // The lines on stdout know nothing of it.
    const auto lines = linesOf(process->out());
    EXPECT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_FALSE(contains(line, "\r")) << line;
}

struct StatusCase {
    const char* name;
    int status;
    const char* message; // a part of stderr
};

class CliStatus : public CliTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CliStatus, EndsWithTheStatusOfWhatHappened)
{
    const StatusCase& c = GetParam();
    std::vector<std::string> args{"--game", m_game};
    const std::string name = c.name;
    std::string good;
    if (name == "AllDone") {
        good = package("Maps/a.unr");
        args.push_back(m_maps);
    } else if (name == "NothingToDo") {
        args.push_back(m_temp.dir("Empty"));
    } else if (name == "MissingPathOthersRun") {
        good = package("Maps/a.unr");
        args.push_back(m_temp.path() + "nowhere.unr");
        args.push_back(good);
    } else if (name == "UnreadableFileOthersRun") {
        package("Maps/a.unr");
        // A socket: no folder, yet no one opens it, root included.
        const std::string socketPath = m_maps + "b.unr";
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(sock);
        // After it in the list, and still run.
        good = package("Maps/c.unr");
        args.push_back(m_maps);
    } else if (name == "ToolMissing") {
        package("Maps/a.unr");
        args[1] = m_temp.dir("NoGame");
        args.push_back(m_maps);
    } else if (name == "ToolCannotStart") {
        package("Maps/a.unr");
        // Not executable: the tool's process cannot be made.
        ::chmod((m_game + "System/ucc.exe").c_str(), 0644);
        args.push_back(m_maps);
    }

    const Result r = run(args);

    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    if (!good.empty()) {
        EXPECT_TRUE(fs::exists(good + ".uz")) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CliStatus,
    ::testing::Values(
        StatusCase{"AllDone", 0, "1 done, 0 failed, 0 skipped"},
        StatusCase{"NothingToDo", 0, "0 done, 0 failed, 0 skipped"},
        StatusCase{"MissingPathOthersRun", 1, "nowhere.unr: no such file or folder"},
        StatusCase{"UnreadableFileOthersRun", 1, "b.unr.\nmossvane-cli: 2 done, 0 failed, 0 skipped, 1 not read"},
        StatusCase{"ToolMissing", 2, "Cannot find the `ucc.exe` file. Please select the UT Base directory."},
        StatusCase{"ToolCannotStart", 1, "a.unr: cannot start"}),
    testsupport::ByName());

// ---- Folders -----------------------------------------------------------------

TEST_F(CliTest, AFolderGivesItsPackagesAndWithRItsSubFolders)
{
    std::set<std::string> top;
    for (const char* name : {"Maps/a.unr", "Maps/b.UTX", "Maps/c.Umx", "Maps/d.uax", "Maps/e.u"})
        top.insert(package(name));
    m_temp.file("Maps/readme.txt", "not a package");
    m_temp.file("Maps/old.unr.uz", "not a package either");
    const std::string deep = package("Maps/Sub/Deeper/f.unr");
    // A link back up is walked once.
    fs::create_directory_symlink(m_maps, m_maps + "Sub/up");

    const auto captions = [](const Result& r) {
        std::set<std::string> files;
        for (const std::string& line : r.lines)
            files.insert(fieldsOf(line)[0]);
        return files;
    };
    const Result flat = run({"--game", m_game, m_maps});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(captions(flat), top);

    const Result walked = run({"--game", m_game, "-r", m_maps});
    EXPECT_EQ(walked.status, 0) << walked.err;
    std::set<std::string> all = top;
    all.insert(deep);
    EXPECT_EQ(captions(walked), all);
    EXPECT_EQ(walked.lines.size(), all.size());
}

TEST_F(CliTest, AFileNamedTwiceRunsOnceAndAFileGoesInWhateverItsName)
{
    const std::string notes = package("Maps/notes.txt");
    const std::string map = package("Maps/a.unr");

    const Result r = run({"--game", m_game, notes, m_maps + "./notes.txt", map, m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.size(), 2u) << r.out;
    EXPECT_EQ(toolStarts(), 2);
}

// ---- --update ----------------------------------------------------------------

TEST_F(CliTest, UpdateSkipsAFileWhoseUzIsNotOlder)
{
    const std::string fresh = package("Maps/fresh.unr");
    const std::string stale = package("Maps/stale.unr");
    const std::string none = package("Maps/none.unr");
    m_temp.file("Maps/fresh.unr.uz", "kept");
    m_temp.file("Maps/stale.unr.uz", "replaced");
    const auto now = fs::last_write_time(fresh);
    fs::last_write_time(fresh + ".uz", now + std::chrono::seconds(10));
    fs::last_write_time(stale + ".uz", now - std::chrono::seconds(10));
    fs::last_write_time(stale, now);

    const Result r = run({"--game", m_game, "--update", m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> files;
    for (const std::string& line : r.lines)
        files.insert(fieldsOf(line)[0]);
    EXPECT_EQ(files, (std::set<std::string>{stale, none}));
    EXPECT_EQ(testsupport::readFile(fresh + ".uz"), "kept");
    EXPECT_NE(testsupport::readFile(stale + ".uz"), "replaced");
    for (const std::string& mark : toolLog())
        EXPECT_FALSE(contains(mark, "fresh.unr")) << "the tool ran for an up-to-date file";
    EXPECT_TRUE(contains(r.err, "2 done, 0 failed, 1 skipped")) << r.err;
}

// ---- --redirect --------------------------------------------------------------

class CliRedirect : public CliTest {
protected:
    // Runs a.unr and b.unr with the .uz files redirected into dir, an older
    // b.unr.uz there first; both arrive, none stays beside its file.
    void expectRedirected(const std::string& dir)
    {
        const std::string a = package("Maps/a.unr");
        const std::string b = package("Maps/b.unr");
        std::ofstream(dir + "b.unr.uz") << "an older one";

        const Result r = run({"--game", m_game, "--redirect", dir, m_maps});

        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 2u) << r.out;
        for (const std::string& line : r.lines) {
            const std::string file = fieldsOf(line)[0];
            const std::string moved = dir + fs::path(file).filename().string() + ".uz";
            EXPECT_FALSE(fs::exists(file + ".uz")) << file;
            ASSERT_TRUE(fs::exists(moved)) << moved;
            EXPECT_EQ(fieldsOf(line)[2], sizeText(moved));
        }
        EXPECT_NE(testsupport::readFile(dir + "b.unr.uz"), "an older one");
        // No temporary copy is left.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    }
};

TEST_F(CliRedirect, MovesTheUzWithinOneFileSystem)
{
    expectRedirected(m_temp.dir("redirect"));
}

TEST_F(CliRedirect, CopiesTheUzAcrossFileSystems)
{
    // /dev/shm is a tmpfs on most systems, as a rule another file system than
    // the temporary folder's.
    struct stat shm {};
    struct stat temp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(m_temp.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/shm on another file system than " << m_temp.path();
    char pattern[] = "/dev/shm/mossvane-redirect.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    expectRedirected(std::string(pattern) + "/");
    fs::remove_all(pattern);
}

TEST_F(CliRedirect, UpdateLooksForTheUzInTheRedirectFolder)
{
    const std::string done = package("Maps/done.unr");
    const std::string beside = package("Maps/beside.unr");
    const std::string dir = m_temp.dir("redirect");
    const auto now = fs::last_write_time(done);
    std::ofstream(dir + "done.unr.uz") << "up to date";
    fs::last_write_time(dir + "done.unr.uz", now + std::chrono::seconds(10));
    // A .uz beside its file says nothing of the redirect's.
    std::ofstream(beside + ".uz") << "beside";
    fs::last_write_time(beside + ".uz", now + std::chrono::seconds(10));

    const Result r = run({"--game", m_game, "--update", "--redirect", dir, m_maps});

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(fieldsOf(r.lines[0])[0], beside);
    EXPECT_EQ(testsupport::readFile(dir + "done.unr.uz"), "up to date");
    EXPECT_TRUE(fs::exists(dir + "beside.unr.uz"));
    EXPECT_TRUE(contains(r.err, "1 done, 0 failed, 1 skipped")) << r.err;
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
    EXPECT_FALSE(fs::exists(a + ".uz"));
    EXPECT_TRUE(fs::exists(dir + "b.unr.uz"));
    EXPECT_TRUE(contains(r.err, a + ": cannot move the .uz into " + dir)) << r.err;
}

// ---- Ctrl+C and kill -----------------------------------------------------------

struct StopCase {
    const char* name;
    int signal;
    int status;
};

class CliStop : public CliTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStop, CancelsTheRunningToolsStartsNoMoreAndEnds)
{
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(package("Maps/hang" + std::to_string(i) + ".unr", "hang"));
    auto process = start({"--game", m_game, "-j", "3", m_maps});
    ASSERT_TRUE(waitForToolStarts(3));

    process->signal(GetParam().signal);
    // The second changes nothing.
    process->signal(GetParam().signal);
    const int status = process->wait();

    EXPECT_EQ(status, GetParam().status) << process->err();
    EXPECT_EQ(toolStarts(), 3);
    EXPECT_TRUE(processesNaming(m_maps).empty()) << "a tool still runs";
    const auto lines = linesOf(process->out());
    EXPECT_EQ(lines.size(), 3u) << process->out();
    for (const std::string& line : lines) {
        EXPECT_EQ(fieldsOf(line)[2], "[ERROR]") << line;
        EXPECT_FALSE(fs::exists(fieldsOf(line)[0] + ".uz"));
    }
    EXPECT_TRUE(contains(process->err(), ": cancelled")) << process->err();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStop,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, 130}, StopCase{"Terminate", SIGTERM, 143}),
                         testsupport::ByName());

// ---- Bad arguments ---------------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class CliUsage : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, TellsTheErrorAndTheUsageAndRunsNothing)
{
    package("Maps/a.unr");
    std::vector<std::string> args{"--game", m_game};
    for (const std::string& a : GetParam().args)
        args.push_back(a == "MAPS" ? m_maps : a);

    const Result r = run(args);

    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    const auto errLines = linesOf(r.err);
    ASSERT_GE(errLines.size(), 2u) << r.err;
    EXPECT_EQ(errLines[0], std::string("mossvane-cli: ") + GetParam().message);
    EXPECT_EQ(errLines[1].rfind("usage: mossvane-cli", 0), 0u) << r.err;
    EXPECT_EQ(toolStarts(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    ::testing::Values(UsageCase{"UnknownOption", {"--fast", "MAPS"}, "unknown option '--fast'"},
                      UsageCase{"LimitZero", {"-j", "0", "MAPS"}, "-j takes a job limit from 1 to 9, not '0'"},
                      UsageCase{"LimitTen", {"-j10", "MAPS"}, "-j takes a job limit from 1 to 9, not '10'"},
                      UsageCase{"LimitNotANumber", {"--jobs=3x", "MAPS"}, "-j takes a job limit from 1 to 9, not '3x'"},
                      UsageCase{"MissingValue", {"MAPS", "-j"}, "-j needs a value"},
                      UsageCase{"NoPath", {"-r"}, "no PATH given"}),
    testsupport::ByName());

TEST_F(CliTest, HelpAndVersionPrintAndRunNothing)
{
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: mossvane-cli", 0), 0u) << help.out;
    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mossvane-cli (Mossvane) version 101\n");
}

// ---- The game folder and the job limit from the settings and the registry ------

// The program copied into a folder of its own, where it looks for its
// settings file.
std::string programIn(const std::string& dir)
{
    const std::string copy = dir + "mossvane-cli";
    fs::copy_file(MOSSVANE_CLI_PATH, copy);
    return copy;
}

TEST_F(CliTest, TakesTheGameAndTheLimitFromTheSettingsFile)
{
    for (int i = 0; i < 3; ++i)
        package("Maps/m" + std::to_string(i) + ".unr", "sleep=30");
    const std::string bin = m_temp.dir("bin");
    m_temp.file("bin/Mossvane.ini", "[general]\nutdir=" + m_game + "\nMaxThreads=1\n");

    const Result r = run({m_maps}, programIn(bin));

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.size(), 3u);
    // At limit 1 every start follows the end of the one before.
    const auto log = toolLog();
    ASSERT_EQ(log.size(), 6u);
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].rfind(i % 2 == 0 ? "start " : "end ", 0), 0u) << log[i];
}

TEST_F(CliTest, WithoutSettingsFindsTheGameInTheWineRegistry)
{
    const testsupport::WinePrefix prefix;
    testsupport::installStandinTool(prefix.path() + "drive_c/UnrealTournament/");
    prefix.writeEntry("\"UninstallString\"=\"C:\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n");
    m_environment["WINEPREFIX"] = prefix.path();
    const std::string map = package("Maps/a.unr");

    const Result r = run({map}, programIn(m_temp.dir("bin")));

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(map + ".uz"));
    EXPECT_EQ(toolStarts(), 1);
}

} // namespace
} // namespace clitest
