#include "platform/filesystem.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/inheritable_handle.h"
#include "support/standin.h"
#include "support/tempdir.h"
#include "support/param_name.h"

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
    static CommandLine compress(const std::string& file) { return {standinToolPath(), {"compress", file}}; }

    TempDir temp;
};

TEST_F(ProcessTest, ReportsTheToolsExitCode)
{
    struct Case {
        const char* words;
        int code;
    };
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
    EXPECT_GT(*size, 0);
    EXPECT_LT(*size, static_cast<std::int64_t>(readFile(file).size()));
}

TEST_F(ProcessTest, AProgramThatCannotStartGivesMinusOneAtOnce)
{
    const std::string notAProgram = temp.file("ucc.exe", "neither an executable nor a script");
    const std::string file = input("");
    for (const std::string& program : {temp.path() + "missing.exe", notAProgram, temp.path(), std::string()}) {
        GuardedProcess process;
        EXPECT_EQ(process.runAndWait({program, {"compress", file}}), -1) << program;
        EXPECT_FALSE(process.terminate(1));
    }
}

TEST_F(ProcessTest, DeathByASignalIsAFailure)
{
    GuardedProcess process;
    const int code = process.runAndWait(compress(input("crash")));
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 1) << "only a cancel reports 1";
    EXPECT_NE(code, -1) << "the process was created";
}

TEST_F(ProcessTest, TerminateEndsAHangingToolWithTheGivenCode)
{
    const std::string file = input("hang");
    GuardedProcess process;
    std::atomic<int> code{-100};
    std::thread waiter([&] { code = process.runAndWait(compress(file)); });
    while (!process.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(process.terminate(1));
    waiter.join();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(process.terminate(1)) << "the process was waited for";
    EXPECT_FALSE(platform::isFile(file + ".uz"));
}

TEST_F(ProcessTest, ATerminateBeforeTheStartKeepsTheToolFromRunning)
{
    const std::string log = temp.path() + "standin.log";
    const testsupport::EnvironmentOverride logging("MOSSVANE_STANDIN_LOG", log);
    const std::string file = input("");
    GuardedProcess process;
    EXPECT_TRUE(process.terminate(1));
    EXPECT_EQ(process.runAndWait(compress(file)), 1);
    EXPECT_FALSE(platform::isFile(file + ".uz"));
    EXPECT_EQ(readFile(log), "") << "the tool ran";
}

// A terminate that comes while the process is being created, before the
// process layer holds it, is never lost: it ends the tool once it exists.
TEST_F(ProcessTest, ATerminateWhileTheToolStartsIsNeverLost)
{
    // Long enough to tell a lost terminate, short enough to end by itself.
    const std::string file = input("sleep=3000");
    for (int round = 0; round < 40; ++round) {
        GuardedProcess process;
        std::atomic<bool> go{false};
        std::atomic<int> code{-100};
        std::thread waiter([&] {
            go = true;
            code = process.runAndWait(compress(file));
        });
        while (!go) {}
        // Once only, and at once: no retry until the process shows.
        EXPECT_TRUE(process.terminate(1));
        waiter.join();
        ASSERT_EQ(code, 1) << "round " << round;
    }
}

TEST_F(ProcessTest, TerminateAfterTheEndTouchesNothing)
{
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait(compress(input("exit=7"))), 7);
    EXPECT_FALSE(process.terminate(1));
}

TEST_F(ProcessTest, PathsWithBlanksQuotesAndShellCharactersArriveAsTheyAre)
{
#ifdef _WIN32
    // No Windows file name holds a double quote; these mean something to cmd.
    const std::string file = input("", "it's a map & echo pwned ^%OS%^ x;y (1).unr");
#else
    const std::string file = input("", "it's a \"map\" $(touch pwned) & x;y.unr");
#endif
    GuardedProcess process;
    ASSERT_EQ(process.runAndWait(compress(file)), 0);
    EXPECT_TRUE(platform::isFile(file + ".uz"));
    EXPECT_FALSE(platform::isFile(temp.path() + "pwned"));
}

TEST_F(ProcessTest, AFilePathLongerThan512CharactersIsPassedWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' 8-bit file functions stop at MAX_PATH (260 characters), so no such file can be named";
#endif
    std::string dir;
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
    const testsupport::InheritableHandle held(heldFile);
    ASSERT_TRUE(held.valid());
    const testsupport::EnvironmentOverride variable("MOSSVANE_PROCESS_TEST", "inherited");
    const std::string before = platform::currentDirectory();
    const std::string work = temp.dir("work dir");

    struct Case {
        std::uint16_t showWindow;
        const char* startup;
    };
    for (const Case c : {Case{platform::kHideWindow, "show 1 0"}, Case{1, "show 1 1"}}) {
        const std::string report = temp.path() + "report-" + std::to_string(c.showWindow);
        ASSERT_TRUE(platform::setCurrentDirectory(work));
        GuardedProcess process;
        const int code = process.runAndWait({MOSSVANE_PROCESS_REPORT_PATH,
                                             {report, std::to_string(held.value()), heldFile}},
                                            c.showWindow);
        ASSERT_TRUE(platform::setCurrentDirectory(before));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(readFile(report),
                  std::string(c.startup) + "\nnormal\ninherited\n" + work.substr(0, work.size() - 1)
                      + "\nclosed\nconsole 1\n");
    }
}

#else

// A script run as the tool: it reports what it was given in files beside it.
class ChildSettingsTest : public ProcessTest {
protected:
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
    std::fclose(low);
    std::fclose(high);
    ASSERT_EQ(code, 0);
    std::istringstream listed(readFile(file + ".fds"));
    std::set<int> descriptors;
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
    const int leakedFd = fileno(leak);
    setenv("MOSSVANE_PROCESS_TEST", "inherited", 1);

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
    if (cwd.size() > 1)
        cwd.pop_back();
    EXPECT_EQ(readFile(temp.path() + "out.report"),
              "/dev/null\n/dev/null\n/dev/null\nclosed\nown-group\ninherited\n" + cwd + "\n");
}

// A launcher that ignores SIGCHLD hands that down across exec; the system
// then reaps the tool itself and no exit status can be read.
TEST_F(ProcessTest, AnExitStatusThatCannotBeReadIsAFailure)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    for (const char* words : {"exit=3", ""}) {
        GuardedProcess process;
        EXPECT_EQ(process.runAndWait(compress(input(words))), -1) << words;
    }
    platform::restoreDefaultChildSignal();
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait(compress(input("exit=3"))), 3) << "the default handling is back";
    ::sigaction(SIGCHLD, &old, nullptr);
}

TEST_F(ChildSettingsTest, TerminateEndsTheToolsWholeProcessGroup)
{
    const std::string pidFile = temp.path() + "grandchild";
    const std::string tool = script("tool.sh", "sleep 1000 &\necho $! > \"$1\"\nwait\n");
    GuardedProcess process;
    std::atomic<int> code{-100};
    std::thread waiter([&] { code = process.runAndWait({tool, {pidFile}}); });
    while (readFile(pidFile).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(process.terminate(1));
    waiter.join();
    EXPECT_EQ(code, 1);

    const std::string pid = readFile(pidFile).substr(0, readFile(pidFile).find('\n'));
    // Gone, or a zombie waiting for whoever adopted it.
    for (int i = 0; i < 200; ++i) {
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
        m_oldPath = path ? path : "";
    }
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }
    std::string m_oldPath;
};

TEST_F(WineTest, AWindowsExecutableRunsThroughWineWithZDrivePaths)
{
    const std::string bin = temp.dir("bin");
    const std::string args = temp.path() + "wine-args";
    script("bin/wine", "printf '%s\\n' \"$@\" > '" + args + "'\nexit 5\n");
    setenv("PATH", ("/nonexistent::relative:" + bin + ":" + m_oldPath).c_str(), 1);
    const std::string tool = temp.file("UT/System/ucc.exe", std::string("MZ\x90\0\3\0\0\0", 8));
    const std::string file = input("", "My Maps/DM-Fun.unr");

    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {"compress", file}}), 5);

    const auto z = [](std::string p) {
        for (char& c : p)
            c = c == '/' ? '\\' : c;
        return "Z:" + p;
    };
    EXPECT_EQ(readFile(args), z(tool) + "\ncompress\n" + z(file) + "\n");
}

TEST_F(WineTest, AWindowsExecutableWithoutWineCannotStart)
{
    setenv("PATH", temp.dir("empty").c_str(), 1);
    const std::string tool = temp.file("ucc.exe", "MZ");
    GuardedProcess process;
    EXPECT_EQ(process.runAndWait({tool, {"compress", input("")}}), -1);
}

#endif

} // namespace
