#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/wine.h"
#include "support/environment.h"
#include "support/inheritable_handle.h"
#include "support/standin.h"
#include "support/tempdir.h"
#include "support/param_name.h"
#include "support/process_table.h"
#include "support/real_wine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <set>
#include <sstream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using platform::CommandLine;
using platform::GuardedProcess;
using testsupport::readFile;
using testsupport::standinContent;
using testsupport::standinToolPath;
using testsupport::TempDir;

struct TextCase {
    const char* name;
    CommandLine command;
    const char* text;
};

class CommandLineTextTest : public ::testing::TestWithParam<TextCase> {};

// The program and each argument are judged one by one, so a quoted file can follow a bare program,
// as in the last case of the table.
TEST_P(CommandLineTextTest, QuotesOnlyWhatHoldsABlank)
{
    EXPECT_EQ(platform::commandLineText(GetParam().command), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTextTest,
    ::testing::Values(TextCase{"Plain",
                               {R"(C:\UT\System\ucc.exe)", {"compress", R"(C:\Maps\DM-Deck16.unr)"}},
                               R"(C:\UT\System\ucc.exe compress C:\Maps\DM-Deck16.unr)"},
                      TextCase{"Blanks",
                               {R"(C:\Program Files\UT\System\ucc.exe)", {"compress", R"(C:\My Maps\CTF Face.unr)"}},
                               R"("C:\Program Files\UT\System\ucc.exe" compress "C:\My Maps\CTF Face.unr")"},
                      TextCase{"BlankOnlyInTheFile",
                               {R"(C:\UT\System\ucc.exe)", {"compress", "C:\\a b.u"}},
                               R"(C:\UT\System\ucc.exe compress "C:\a b.u")"}),
    testsupport::ByName());

TEST(CommandLineText, LongerThanAnyFixedBufferIsKeptWhole)
{
    // The path has 3 + 700 + 4 = 707 characters and no blank, so it must come out whole and
    // without quotes.
    const std::string file = "C:\\" + std::string(700, 'm') + ".unr";
    const std::string text = platform::commandLineText({"C:\\ucc.exe", {"compress", file}});
    EXPECT_EQ(text, "C:\\ucc.exe compress " + file);
}

// Runs the stand-in on one file with the given behaviour.
class ProcessTest : public ::testing::Test {
protected:
    std::string input(const std::string& words, const std::string& name = "Map.unr")
    {
        return temp.file(name, standinContent(words));
    }
    // Leaves the working directory of the command line empty, which means that the child starts in
    // ours.
    static CommandLine compress(const std::string& file) { return {standinToolPath(), {"compress", file}}; }

    // GoogleTest builds a new fixture for each test, so no test sees the files of another. Its
    // path() ends with a separator, which is why names are appended to it directly.
    TempDir temp;
};

TEST_F(ProcessTest, ReportsTheToolsExitCode)
{
    struct Case {
        const char* words;
        int code;
    };
    // 200 is above 127, so a code kept in a signed byte would come back as -56.
    for (const Case c : {Case{"", 0}, Case{"exit=3", 3}, Case{"exit=200", 200}}) {
        GuardedProcess process;
        EXPECT_EQ(process.runAndWait(compress(input(c.words))), c.code) << c.words;
    }
}

TEST_F(ProcessTest, TheDefaultRunWritesTheCompressedFile)
{
    const std::string file = input("");
    GuardedProcess process;
    ASSERT_EQ(process.runAndWait(compress(file)), 0);
    const auto size = platform::fileSizeShared(file + ".uz");
    ASSERT_TRUE(size);
    // Above zero and below the input's size: neither an empty file nor a plain copy would pass.
    EXPECT_GT(*size, 0);
    EXPECT_LT(*size, static_cast<std::int64_t>(readFile(file).size()));
}

TEST_F(ProcessTest, AProgramThatCannotStartGivesMinusOneAtOnce)
{
    const std::string notAProgram = temp.file("ucc.exe", "neither an executable nor a script");
    const std::string file = input("");
    // Four kinds of failure must look the same: a file that is missing, one that is no program, a
    // folder, and an empty name.
    for (const std::string& program : {temp.path() + "missing.exe", notAProgram, temp.path(), std::string()}) {
        GuardedProcess process;
        EXPECT_EQ(process.runAndWait({program, {"compress", file}}), -1) << program;
        // After a failed start nothing is left to end, so terminate returns false, although it
        // returns true on an object that has not been run yet.
        EXPECT_FALSE(process.terminate(1));
    }
}

TEST_F(ProcessTest, DeathByASignalIsAFailure)
{
    GuardedProcess process;
    // A child killed by a signal has no exit code of its own. The value must also differ from 1
    // and -1, so that a crash is not taken for a cancel or for a tool that never started.
    const int code = process.runAndWait(compress(input("crash")));
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 1) << "only a cancel reports 1";
    EXPECT_NE(code, -1) << "the process was created";
}

TEST_F(ProcessTest, TerminateEndsAHangingToolWithTheGivenCode)
{
    const std::string file = input("hang");
    GuardedProcess process;
    // -100 is a result that no run here should give, so it shows up if the thread never stored
    // one.
    std::atomic<int> code{-100};
    std::thread waiter([&] { code = process.runAndWait(compress(file)); });
    // Waits until the child is there, so that this test covers ending a running tool and not the
    // terminate that comes before or during the start.
    while (!process.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(process.terminate(1));
    // The thread refers to locals of this test and writes code, so it must be joined before the
    // result is read.
    waiter.join();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(process.terminate(1)) << "the process was waited for";
    EXPECT_FALSE(platform::isFile(file + ".uz"));
}

TEST_F(ProcessTest, ATerminateBeforeTheStartKeepsTheToolFromRunning)
{
    const std::string log = temp.path() + "standin.log";
    // The child gets the log's path through its environment, so this override must live until the
    // run is over.
    const testsupport::EnvironmentOverride logging("MOSSVANE_STANDIN_LOG", log);
    const std::string file = input("");
    GuardedProcess process;
    // The object remembers a terminate that comes before the run: the call succeeds, and the next
    // runAndWait returns the given code 1 without starting the tool.
    EXPECT_TRUE(process.terminate(1));
    EXPECT_EQ(process.runAndWait(compress(file)), 1);
    EXPECT_FALSE(platform::isFile(file + ".uz"));
    // The missing output alone would not prove this, since a tool that started and was then killed
    // would leave none either.
    EXPECT_EQ(readFile(log), "") << "the tool ran";
}

// A terminate that comes while the process is being created, before the
// process layer holds it, is never lost: it ends the tool once it exists.
TEST_F(ProcessTest, ATerminateWhileTheToolStartsIsNeverLost)
{
    // Long enough to tell a lost terminate, short enough to end by itself.
    const std::string file = input("sleep=3000");
    // Where the terminate falls within the start differs from round to round, so many rounds are
    // needed to hit the narrow moments.
    for (int round = 0; round < 40; ++round) {
        GuardedProcess process;
        std::atomic<bool> go{false};
        std::atomic<int> code{-100};
        std::thread waiter([&] {
            go = true;
            code = process.runAndWait(compress(file));
        });
        // Spins instead of sleeping, because a sleep could let the start finish before the
        // terminate.
        while (!go) {}
        // Once only, and at once: no retry until the process shows.
        EXPECT_TRUE(process.terminate(1));
        waiter.join();
        // Stops at the first lost terminate, since each further one would cost the tool's full
        // three seconds.
        ASSERT_EQ(code, 1) << "round " << round;
    }
}

TEST_F(ProcessTest, TerminateAfterTheEndTouchesNothing)
{
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait(compress(input("exit=7"))), 7);
    // Once a child has been waited for, the system may give its process id to another process, so
    // terminate must refuse and not act on the old id.
    EXPECT_FALSE(process.terminate(1));
}

TEST_F(ProcessTest, PathsWithBlanksQuotesAndShellCharactersArriveAsTheyAre)
{
#ifdef _WIN32
    // No Windows file name holds a double quote; these mean something to cmd.
    const std::string file = input("", "it's a map & echo pwned ^%OS%^ x;y (1).unr");
#else
    // A shell would act on the quotes, the command substitution, the ampersand and the semicolon.
    // Nothing may interpret them on the way to the tool.
    const std::string file = input("", "it's a \"map\" $(touch pwned) & x;y.unr");
#endif
    GuardedProcess process;
    ASSERT_EQ(process.runAndWait(compress(file)), 0);
    // The output is named after the path that the tool received, so finding it beside the exact
    // input name shows that the path arrived unchanged.
    EXPECT_TRUE(platform::isFile(file + ".uz"));
    EXPECT_FALSE(platform::isFile(temp.path() + "pwned"));
}

TEST_F(ProcessTest, AFilePathLongerThan512CharactersIsPassedWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' 8-bit file functions stop at MAX_PATH (260 characters), so no such file can be named";
#endif
    std::string dir;
    // Six folders of 100 letters and a slash add 606 characters, while each single name stays
    // below the usual limit of 255.
    for (int i = 0; i < 6; ++i)
        dir += std::string(100, static_cast<char>('a' + i)) + "/";
    const std::string file = input("", dir + "Long.unr");
    ASSERT_GT(file.size(), 600u);
    GuardedProcess process;
    ASSERT_EQ(process.runAndWait(compress(file)), 0);
    EXPECT_TRUE(platform::isFile(file + ".uz"));
}

#ifdef _WIN32

// A Windows child reports how it was started: the start-up record, the
// priority class, the environment, the current directory, whether a handle
// of ours that may be inherited reached it, and whether it shares a console.
TEST_F(ProcessTest, TheChildIsHiddenOnANewConsoleWithNothingInherited)
{
    const std::string heldFile = temp.path() + "held-open";
    // Has to stay open during all the runs, because the child looks for exactly this handle by its
    // number.
    const testsupport::InheritableHandle held(heldFile);
    ASSERT_TRUE(held.valid());
    const testsupport::EnvironmentOverride variable("MOSSVANE_PROCESS_TEST", "inherited");
    const std::string before = platform::currentDirectory();
    const std::string work = temp.dir("work dir");

    const std::string named = temp.dir("named dir");

    // The startup text is the first line expected in the child's report: whether the show-window
    // flag was set, then its value.
    struct Case {
        std::uint16_t showWindow;
        const char* startup;
        std::string workingDirectory; // empty: ours
    };
    for (const Case& c : {Case{platform::kHideWindow, "show 1 0", {}}, Case{1, "show 1 1", {}},
                          Case{platform::kHideWindow, "show 1 0", named}}) {
        // The first and third case use the same window value, so the suffix keeps the third from
        // reading the report of the first.
        const std::string report = temp.path() + "report-" + std::to_string(c.showWindow)
            + (c.workingDirectory.empty() ? "" : "-named");
        // Moves to a folder other than the one the tests were started in, so that the report shows
        // whether the child really took over our current directory.
        ASSERT_TRUE(platform::setCurrentDirectory(work));
        GuardedProcess process;
        const int code = process.runAndWait({MOSSVANE_PROCESS_REPORT_PATH,
                                             {report, std::to_string(held.value()), heldFile},
                                             c.workingDirectory},
                                            c.showWindow);
        // Put back before the results are checked, so that a wrong code or report does not leave
        // later tests in the temporary folder.
        ASSERT_TRUE(platform::setCurrentDirectory(before));
        EXPECT_EQ(code, 0);
        const std::string cwd = c.workingDirectory.empty() ? work : c.workingDirectory;
        // The folder paths end with a separator and the child reports its directory without one,
        // so the last character is cut off.
        EXPECT_EQ(readFile(report),
                  std::string(c.startup) + "\nnormal\ninherited\n" + cwd.substr(0, cwd.size() - 1)
                      + "\nclosed\nconsole 1\n");
    }
}

#else

// A script run as the tool: it reports what it was given in files beside it.
class ChildSettingsTest : public ProcessTest {
protected:
    // Writes a shell script and makes it executable, without which the system would refuse to
    // start it. Returns its path for use as the program of a command line.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = temp.file(name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

TEST_F(ChildSettingsTest, TheToolSeesNoDescriptorOfOursButTheStandardThree)
{
    // Open descriptors of ours that are not close-on-exec, the lowest free
    // one among them (3 unless the test runner passed one on).
    std::FILE* low = std::fopen((temp.path() + "held-open").c_str(), "w");
    std::FILE* high = std::fopen((temp.path() + "held-open-too").c_str(), "w");
    ASSERT_TRUE(low && high);
    const std::string file = input("fds");
    GuardedProcess process;
    const int code = process.runAndWait(compress(file));
    // Both files are closed before the assertion, which would otherwise leave the test with them
    // still open.
    std::fclose(low);
    std::fclose(high);
    ASSERT_EQ(code, 0);
    std::istringstream listed(readFile(file + ".fds"));
    std::set<int> descriptors;
    // Reading stops at the first thing that is no number or at the end. The set makes the order of
    // the listing irrelevant.
    for (int fd = 0; listed >> fd;)
        descriptors.insert(fd);
    EXPECT_EQ(descriptors, (std::set<int>{0, 1, 2}));
}

TEST_F(ChildSettingsTest, TheChildIsHiddenInAGroupOfItsOwnWithNothingInherited)
{
    const std::string out = temp.path() + "report";
    // An open descriptor of ours that is not close-on-exec.
    std::FILE* leak = std::fopen((temp.path() + "held-open").c_str(), "w");
    ASSERT_NE(leak, nullptr);
    // The number goes into the script's text, so the script looks for this very descriptor and not
    // just for any extra one.
    const int leakedFd = fileno(leak);
    setenv("MOSSVANE_PROCESS_TEST", "inherited", 1);

    // The script looks at /proc/$$, its own shell, because /proc/self would be the readlink or cut
    // that it starts. Field 5 of stat is the process group, which equals the process id when the
    // child leads its own group. The fields are split at blanks, so the script's name must not
    // contain one.
    const std::string tool = script(
        "tool.sh",
        "r=\"$1.report\"\n"
        "in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1)\n"
        "err=$(readlink /proc/$$/fd/2)\n"
        "printf '%s\\n%s\\n%s\\n' \"$in\" \"$out\" \"$err\" > \"$r\"\n"
        "if [ -e /proc/$$/fd/"
            + std::to_string(leakedFd)
            + " ]; then echo leaked >> \"$r\"; else echo closed >> \"$r\"; fi\n"
              "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo own-group >> \"$r\"\n"
              "echo \"$MOSSVANE_PROCESS_TEST\" >> \"$r\"\n"
              "pwd >> \"$r\"\n");
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {temp.path() + "out"}}), 0);
    std::fclose(leak);
    unsetenv("MOSSVANE_PROCESS_TEST");

    std::string cwd = platform::currentDirectory();
    // pwd prints no trailing slash, so ours is dropped, except for the root folder, where the
    // slash is the whole path.
    if (cwd.size() > 1)
        cwd.pop_back();
    EXPECT_EQ(readFile(temp.path() + "out.report"),
              "/dev/null\n/dev/null\n/dev/null\nclosed\nown-group\ninherited\n" + cwd + "\n");
}

TEST_F(ChildSettingsTest, AWorkingDirectoryIsTheChildsCurrentOneAndOursStays)
{
    const std::string tool = script("tool.sh", "pwd > \"$1\"\n");
    const std::string work = temp.dir("UT/System");
    const std::string ours = platform::currentDirectory();
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {temp.path() + "pwd"}, work}), 0);
    // Compared without the trailing slash of the folder path, because pwd prints none.
    EXPECT_EQ(readFile(temp.path() + "pwd"), work.substr(0, work.size() - 1) + "\n");
    // The change of folder must happen in the child alone; done in this process it would move
    // every relative path used here.
    EXPECT_EQ(platform::currentDirectory(), ours);

    // With a folder that does not exist the tool must not fall back to running in our current
    // directory, which the missing pwd2 file confirms.
    GuardedProcess missing;
    EXPECT_EQ(missing.runAndWait({tool, {temp.path() + "pwd2"}, temp.path() + "gone/"}), -1)
        << "a working directory that is not there starts nothing";
    EXPECT_FALSE(platform::isFile(temp.path() + "pwd2"));
}

// The command line's face blocks SIGINT and SIGTERM to wait for them, and a
// launcher may ignore them (nohup): a tool that inherited either would
// outlive kill and shutdown.
TEST_F(ProcessTest, TheToolInheritsNoBlockedOrIgnoredStopSignal)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t oldMask;
    // A blocked signal mask and ignored signals both survive fork and exec, so the child would
    // start with them unless they are reset for it. The old mask is kept to be put back after the
    // run.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stops, &oldMask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldTerm {};
    ::sigaction(SIGTERM, &ignore, &oldTerm);
    const std::string file = input("signals");
    GuardedProcess process;
    const int code = process.runAndWait(compress(file));
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ASSERT_EQ(code, 0);

    std::istringstream lines(readFile(file + ".signals"));
    std::string blocked;
    std::string ignored;
    // The search for the value starts at position 7, the length of "SigBlk:". A line with any
    // other label is taken as the ignored mask.
    for (std::string line; std::getline(lines, line);) {
        (line.rfind("SigBlk:", 0) == 0 ? blocked : ignored) = line.substr(line.find_first_not_of(" \t", 7));
    }
    EXPECT_EQ(blocked, "0000000000000000");
    const unsigned long long ignoredBits = std::stoull(ignored, nullptr, 16);
    // Signal n is bit n - 1, so SIGINT (2) is 0x2 and SIGTERM (15) is 0x4000, together 0x4002.
    // Other ignored signals are accepted, since the test runner may have handed them down.
    EXPECT_EQ(ignoredBits & ((1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1))), 0u) << ignored;
}

// A process that ends while its command line is read is gone, not a failure
// of the test that looks: a cmdline that cannot be read (here a folder, which
// fails the read as a process that went away does) is passed over.
TEST(ProcessTable, AProcessThatEndsWhileItIsReadCountsAsGone)
{
    // The arguments in a cmdline are separated by zero bytes, so the length is given explicitly: 3
    // + 1 + 8 + 1 = 13. Without it the string would end after "ucc".
    const auto cmdline = [](const std::string& file) { return std::string("ucc\0compress\0", 13) + file + '\0'; };
    // Takes the place of /proc, so the outcome does not depend on what runs on the machine.
    TempDir proc;
    proc.file("101/cmdline", cmdline("/maps/a.unr"));
    proc.dir("102/cmdline");
    // Can be read but names another folder, so 101 is the only process that may be found.
    proc.file("103/cmdline", cmdline("/other/b.unr"));
    EXPECT_EQ(testsupport::processesNaming("/maps/", proc.path()), std::vector<int>{101});
}

// A launcher that ignores SIGCHLD hands that down across exec; the system
// then reaps the tool itself and no exit status can be read.
TEST_F(ProcessTest, AnExitStatusThatCannotBeReadIsAFailure)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    // Even the run that ends well must give -1: without a status, success cannot be told from
    // failure.
    for (const char* words : {"exit=3", ""}) {
        GuardedProcess process;
        EXPECT_EQ(process.runAndWait(compress(input(words))), -1) << words;
    }
    // Undoes the ignored SIGCHLD, after which the system keeps a child's status until it is waited
    // for, and the code 3 can be read again.
    platform::restoreDefaultChildSignal();
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait(compress(input("exit=3"))), 3) << "the default handling is back";
    ::sigaction(SIGCHLD, &old, nullptr);
}

TEST_F(ChildSettingsTest, TerminateEndsTheToolsWholeProcessGroup)
{
    const std::string pidFile = temp.path() + "grandchild";
    // The script starts a sleep in the background, writes down its process id and waits, so both
    // are alive when the terminate comes. Ending the shell alone would leave the sleep running for
    // 1000 seconds.
    const std::string tool = script("tool.sh", "sleep 1000 &\necho $! > \"$1\"\nwait\n");
    GuardedProcess process;
    std::atomic<int> code{-100};
    std::thread waiter([&] { code = process.runAndWait({tool, {pidFile}}); });
    // The id in the file shows that the grandchild exists; a terminate before that would not test
    // the group.
    while (readFile(pidFile).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(process.terminate(1));
    waiter.join();
    EXPECT_EQ(code, 1);

    const std::string pid = readFile(pidFile).substr(0, readFile(pidFile).find('\n'));
    // Gone, or a zombie waiting for whoever adopted it.
    for (int i = 0; i < 200; ++i) {
        // An empty text means that the process is gone. In stat the state letter follows the name
        // in parentheses, so ") Z" marks a zombie. The loop allows about 200 times 10 ms, two
        // seconds, for the signal to take effect.
        const std::string stat = readFile("/proc/" + pid + "/stat");
        if (stat.empty() || stat.find(") Z") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the tool's child " << pid << " still runs";
}

// A Windows tool runs through the wine found on PATH, with its paths in
// Wine's Z: form.
class WineTest : public ChildSettingsTest {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        // Copied into a string, because the pointer from getenv may no longer be valid after the
        // tests call setenv.
        m_oldPath = path ? path : "";
    }
    // GoogleTest calls this after a failed assertion as well, so a changed PATH does not reach the
    // next test.
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }
    std::string m_oldPath;
};

TEST_F(WineTest, AWindowsExecutableRunsThroughWineWithZDrivePaths)
{
    const std::string bin = temp.dir("bin");
    const std::string args = temp.path() + "wine-args";
    // Stands in for wine: it writes each argument on a line of its own and exits with 5, a code
    // that shows the result came from here.
    script("bin/wine", "printf '%s\\n' \"$@\" > '" + args + "'\nexit 5\n");
    // The search has to get past a folder that does not exist and a relative entry before it
    // reaches bin.
    setenv("PATH", ("/nonexistent::relative:" + bin + ":" + m_oldPath).c_str(), 1);
    // The content holds zero bytes, so its length of 8 is given explicitly. MZ is how a Windows
    // executable begins.
    const std::string tool = temp.file("UT/System/ucc.exe", std::string("MZ\x90\0\3\0\0\0", 8));
    const std::string file = input("", "My Maps/DM-Fun.unr");

    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {"compress", file}}), 5);

    // Builds the expected form of a path: /tmp/a.unr becomes Z:\tmp\a.unr.
    const auto z = [](std::string p) {
        for (char& c : p)
            c = c == '/' ? '\\' : c;
        return "Z:" + p;
    };
    // The word compress is no path and must arrive without the Z: prefix.
    EXPECT_EQ(readFile(args), z(tool) + "\ncompress\n" + z(file) + "\n");
}

TEST_F(WineTest, AWindowsExecutableWithoutWineCannotStart)
{
    // PATH holds nothing but an empty folder, so a wine installed on the machine cannot be found
    // either.
    setenv("PATH", temp.dir("empty").c_str(), 1);
    const std::string tool = temp.file("ucc.exe", "MZ");
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {"compress", input("")}}), -1);
    // The tool is still recognized as a Windows program, so the failure comes from the missing
    // wine and not from the file.
    EXPECT_TRUE(platform::runsThroughWine(tool));
    EXPECT_FALSE(platform::wineAvailable());
    EXPECT_TRUE(platform::wineStartCommand().program.empty());
}

struct WineNameCase {
    const char* name;
    const char* file;   // below the test's folder
    const char* locale; // LC_ALL
    // True if the name must reach wine; otherwise the run must give -1 before wine starts.
    bool passes;
};

// WineTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class WineNameTest : public WineTest, public ::testing::WithParamInterface<WineNameCase> {};

// Names that would reach the program as another file, or as none, start
// nothing: wine is never run.
TEST_P(WineNameTest, OnlyANameThatArrivesUnchangedIsHandedToWine)
{
    const WineNameCase& c = GetParam();
    const std::string bin = temp.dir("bin");
    const std::string ran = temp.path() + "wine-ran";
    // Leaves a mark when it runs, so a refusal before the start can be told from a wine that ran
    // and failed.
    script("bin/wine", "echo ran > '" + ran + "'\nexit 5\n");
    setenv("PATH", (bin + ":" + m_oldPath).c_str(), 1);
    // The locale decides how the bytes of a name are read, so it has to be set before the run and
    // before the direct check below.
    const testsupport::EnvironmentOverride locale("LC_ALL", std::string(c.locale));
    const std::string tool = temp.file("UT/System/ucc.exe", "MZ");
    const std::string file = input("", c.file);

    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {"compress", file}}), c.passes ? 5 : -1);
    EXPECT_EQ(platform::isFile(ran), c.passes);
    // The check that callers can make beforehand must agree with what the run really did.
    EXPECT_EQ(platform::winePathPassesUnchanged(file), c.passes);
}

// The same UTF-8 name passes under C.UTF-8 and is refused under C, so the answer depends on the
// locale as well as on the name. Device names are refused with any extension, in any case and as
// folders: nul.unr, con.v2.unr, Com1/a.unr. One literal is split before its "d", which would
// otherwise be read as part of the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, WineNameTest,
    ::testing::Values(WineNameCase{"Plain", "Maps/DM-Deck16][.unr", "C.UTF-8", true},
                      WineNameCase{"BlanksAndPunctuation", "My Maps/CTF-Face (v2), 'final' #1.unr", "C", true},
                      WineNameCase{"Utf8InWindows1252", "Maps/\xC3\x9Cnreal \xE2\x82\xAC\xC5\x92.unr", "C.UTF-8", true},
                      WineNameCase{"Utf8WhereTheLocaleIsAscii", "Maps/\xC3\x9Cnreal.unr", "C", false},
                      // Wine falls back to ASCII where the locale is not installed.
                      WineNameCase{"Utf8WhereTheLocaleIsNotInstalled", "Maps/\xC3\x9Cnreal.unr", "de_XX.UTF-8", false},
                      WineNameCase{"C1Control", "Maps/a\xC2\x85.unr", "C.UTF-8", false},
                      WineNameCase{"Utf8OutsideWindows1252",
                                   "Maps/\xC5\x82\xC3\xB3"
                                   "d\xC5\xBA.unr",
                                   "C.UTF-8", false},
                      WineNameCase{"Latin1Bytes", "Maps/\xDCnreal.unr", "C.UTF-8", false},
                      WineNameCase{"Backslash", "Maps/a\\b.unr", "C.UTF-8", false},
                      WineNameCase{"BackslashInAFolder", "Maps\\Old/b.unr", "C.UTF-8", false},
                      WineNameCase{"Colon", "Maps/c:d.unr", "C.UTF-8", false},
                      WineNameCase{"Wildcard", "Maps/a?.unr", "C.UTF-8", false},
                      WineNameCase{"Star", "Maps/a*.unr", "C.UTF-8", false},
                      WineNameCase{"Quote", "Maps/a\"b.unr", "C.UTF-8", false},
                      WineNameCase{"ControlCharacter", "Maps/a\x01.unr", "C.UTF-8", false},
                      WineNameCase{"TrailingDot", "Maps/a.unr.", "C.UTF-8", false},
                      WineNameCase{"TrailingBlank", "Maps/a.unr ", "C.UTF-8", false},
                      WineNameCase{"DeviceName", "Maps/nul.unr", "C.UTF-8", false},
                      WineNameCase{"DeviceNameWithTwoDots", "Maps/con.v2.unr", "C.UTF-8", false},
                      WineNameCase{"DeviceFolder", "Com1/a.unr", "C.UTF-8", false}),
    testsupport::ByName());

TEST_F(WineTest, AToolPathThatWineCannotTakeStartsNothing)
{
    const std::string bin = temp.dir("bin");
    const std::string ran = temp.path() + "wine-ran";
    script("bin/wine", "echo ran > '" + ran + "'\nexit 0\n");
    setenv("PATH", (bin + ":" + m_oldPath).c_str(), 1);
    // On Linux the backslash is part of the folder's name, but Windows would read it as a
    // separator. The input file has an ordinary name, so the refusal is due to the tool's path.
    const std::string tool = temp.file("U\\T/System/ucc.exe", "MZ");
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {"compress", input("")}}), -1);
    EXPECT_FALSE(platform::isFile(ran));
}

// The game's ucc.exe is a 32-bit Windows program; so is this stand-in.
class Wine32Test : public testsupport::RealWineTest {
protected:
    std::string tool() { return testsupport::installStandinTool32(temp.path() + "UT/"); }
    TempDir temp;
};

TEST_F(Wine32Test, TheToolRunsThroughWineAndReportsItsExitCode)
{
    const std::string ucc = tool();
    ASSERT_TRUE(platform::runsThroughWine(ucc));
    const std::string ok = temp.file("Maps/DM-Fun.unr", standinContent(""));
    const std::string failing = temp.file("Maps/DM-Bad.unr", standinContent("exit=3"));
    GuardedProcess first;
    EXPECT_EQ(first.runAndWait({ucc, {"compress", ok}}), 0);
    // A missing output counts as size 0 and fails the comparison.
    EXPECT_GT(platform::fileSizeShared(ok + ".uz").value_or(0), 0);
    GuardedProcess second;
    EXPECT_EQ(second.runAndWait({ucc, {"compress", failing}}), 3);
}

// In the tests' locale (C.UTF-8, code page 1252) a UTF-8 name of Windows-1252
// letters reaches the tool as the same file; a name of Latin-1 bytes, a
// letter beyond 1252 and a backslash would reach another file or none, so
// they fail without running the tool and no file changes.
TEST_F(Wine32Test, ANameReachesTheToolUnchangedOrTheToolDoesNotRun)
{
    const std::string ucc = tool();
    const std::string utf8 = temp.file("Maps/\xC3\x9Cnreal \xE2\x82\xAC.unr", standinContent(""));
    GuardedProcess process;
    ASSERT_EQ(process.runAndWait({ucc, {"compress", utf8}}), 0);
    EXPECT_TRUE(platform::isFile(utf8 + ".uz"));

    struct Case {
        const char* name;
        const char* file;
        const char* other; // the file that Windows would read instead, or nullptr
    };
    // Each name has a folder of its own, so the entry counts below are not affected by the files
    // of another case.
    for (const Case c :
         {Case{"Latin-1", "Latin1/\xDCnreal.unr", nullptr}, Case{"beyond 1252", "Beyond/\xC5\x82.unr", "Beyond/l.unr"},
          Case{"backslash", "Slash/a\\b.unr", "Slash/a/b.unr"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = temp.file(c.file, standinContent(""));
        // Puts the wrongly matched file in place, so that a changed name would find something to
        // compress and be noticed.
        if (c.other)
            temp.file(c.other, standinContent(""));
        const std::string folder = file.substr(0, file.rfind('/') + 1);
        // Counted after both inputs exist, so a later difference can only come from the run.
        const auto before = platform::enumerateDirectory(folder);
        GuardedProcess run;
        EXPECT_EQ(run.runAndWait({ucc, {"compress", file}}), -1);
        EXPECT_FALSE(platform::isFile(file + ".uz"));
        if (c.other) {
            // For the backslash case the other file lies one folder deeper, where the count of
            // entries below would not show a new output.
            EXPECT_FALSE(platform::isFile(temp.path() + c.other + ".uz"));
        }
        EXPECT_EQ(platform::enumerateDirectory(folder).value_or(std::vector<platform::DirEntry>{}).size(),
                  before.value_or(std::vector<platform::DirEntry>{}).size());
    }
}

#endif

} // namespace
