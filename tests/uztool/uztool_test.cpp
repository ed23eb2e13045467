// mossvane-uz as a child process on real files in a temporary folder.
#include "support/bytes.h"
#include "support/case_name.h"
#include "support/tempdir.h"
#include "uz/hostile_files.h"
#include "uz/uz.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the tool as a child process on files in a temporary folder and judges it from outside, by
// exit status, stderr text and what the folder then holds. A test plants its inputs, often made by
// packageLike, calls runTool and compares the outcome with what the linked uz library gives for
// the same bytes. Status 0 stands for success, 1 for a file or an output that failed, and 2 for a
// wrong command line. runTool hands this environment on, so a variable set in the test process
// reaches the child.
extern char** environ;

namespace {

using testsupport::namesIn;
using testsupport::readFile;
using testsupport::TempDir;

// The status is the child's exit code when it ended by itself, 1000 plus the signal number when a
// signal killed it, and -1 when it could not be started.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in dir with the arguments; its output goes to files in
// a folder of its own (stdout to outFile when given), so that dir holds only
// what the program wrote.
Result runTool(const std::string& dir, const std::vector<std::string>& args, const std::string& outFile = {})
{
    // Folder and counter last across calls, so each run gets files of its own and an earlier run's
    // output is never read as this one's. Both are shared without a lock: calls must not overlap.
    static const TempDir outputs;
    static int runs = 0;
    ++runs;
    // A given output (such as /dev/full) is not read back.
    const std::string out = outFile.empty() ? outputs.path() + std::to_string(runs) + ".out" : outFile;
    // The errors are captured even when stdout goes elsewhere, which is how the /dev/full runs can
    // still check their message.
    const std::string err = outputs.path() + std::to_string(runs) + ".err";
    std::vector<std::string> strings{MOSSVANE_UZ_PATH};
    strings.insert(strings.end(), args.begin(), args.end());
    // These pointers lead into the buffers of strings, so strings must not grow or change between
    // here and the spawn.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    // The argument list has no count; the null pointer ends it.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A read from stdin gives end of file at once, so the child cannot hang waiting for a
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions take effect in the child in the order they were added. The output files are
    // therefore opened before the folder changes, while the program itself is looked up after it:
    // a relative MOSSVANE_UZ_PATH would be sought in dir.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    Result result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A signal to the test process can interrupt the wait; it is then taken up again, as the
        // status is not yet known.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // Exit codes end at 255, so a crash cannot pass for one: an abort, signal 6, gives 1006
        // and fails a check for 1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child has ended by now, so both files are complete.
    result.out = outFile.empty() ? readFile(out) : std::string();
    result.err = readFile(err);
    return result;
}

using testsupport::bytesOf;
using testsupport::textOf;

// Some kilobytes with runs and repeats, as packages have.
std::string packageLike(std::size_t size)
{
    // The bytes depend on size alone, and a smaller size gives the start of a larger one. It
    // begins with 40 zero bytes (i = 0), then "Texture919;" (7919 % 1000) and "Texture838;" (15838
    // % 1000); the next zeros come at i = 7. The last piece may run past size, so the result is
    // cut.
    std::string out;
    for (std::size_t i = 0; out.size() < size; ++i)
        out += i % 7 == 0 ? std::string(40, '\0') : "Texture" + std::to_string(i * 7919 % 1000) + ";";
    return out.substr(0, size);
}

using Names = std::vector<std::string>;

TEST(UzTool, CompressWritesTheGameToolsBytesBesideTheFile)
{
    TempDir temp;
    const std::string content = packageLike(300000);
    const std::string path = temp.file("Maps/CTF-Deck16.unr", content);
    const Result run = runTool(temp.path(), {"compress", path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The program is given a path with folders, but the header must hold the bare file name.
    EXPECT_EQ(readFile(path + ".uz"), textOf(uz::compress("CTF-Deck16.unr", bytesOf(content))));
    EXPECT_EQ(namesIn(temp.path() + "Maps"), (Names{"CTF-Deck16.unr", "CTF-Deck16.unr.uz"}));
}

// Latin-1 letters go into the 8-bit form, others (Greek, Polish, the euro
// sign) into the 16-bit form; either way the name comes back as it was.
TEST(UzTool, CompressStoresEveryNameWholeAndReplacesAnOldUz)
{
    TempDir temp;
    // The \x64 below is the letter d: written plainly after \xb3 it would be read as a further hex
    // digit of that escape.
    for (const std::string name :
         {"Caf\xc3\xa9.utx", "\xce\xa9mega.u", "DM-\xc5\x81\xc3\xb3\x64\xc5\xba.unr", "DM-\xe2\x82\xacuro.unr"}) {
        const std::string path = temp.file(name, packageLike(5000));
        // If this text were left in place, the decoding below could not give the name back.
        temp.file(name + ".uz", "an old .uz");
        const Result run = runTool(temp.path(), {"compress", name});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(uz::decompress(bytesOf(readFile(path + ".uz"))).name, name);
    }
    // A Linux name of bytes that are not UTF-8 is no text a .uz can store.
    temp.file("Caf\xe9.u", packageLike(100));
    // In UTF-8 the byte E9 opens a sequence of three, and the full stop after it cannot continue
    // one.
    const Result raw = runTool(temp.path(), {"compress", "Caf\xe9.u"});
    EXPECT_EQ(raw.status, 1);
    EXPECT_EQ(raw.err, "mossvane-uz: Caf\xe9.u: its name is not UTF-8, and a .uz stores its name as text\n");
}

// A fault of the encoder, planted through the program's test seam, is caught
// by its own check however it breaks the file: a failure of that file and
// nothing written, never an abort.
TEST(UzTool, AnEncoderFaultIsCaughtByTheCheckAndNothingIsWritten)
{
    TempDir temp;
    const std::string path = temp.file("DM-Faulty.unr", packageLike(300000));
    for (const char* offset : {"0", "20", "5000", "999999999"}) {
        ::setenv("MOSSVANE_UZ_TEST_DAMAGE", offset, 1);
        // The variable is set only around this run; left in the environment, it would reach the
        // children of later tests too.
        const Result run = runTool(temp.path(), {"compress", path});
        ::unsetenv("MOSSVANE_UZ_TEST_DAMAGE");
        EXPECT_EQ(run.status, 1) << offset << ": " << run.err;
        // rfind with position 0 looks for the text at the very start and nowhere else.
        EXPECT_EQ(run.err.rfind("mossvane-uz: " + path + ": the .uz would not decode to the file: ", 0), 0u)
            << offset << ": " << run.err;
        EXPECT_NE(run.err.find("; nothing was written\n"), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(temp.path()), Names{"DM-Faulty.unr"}) << offset;
    }
}

TEST(UzTool, CompressGoesOnPastFailedFilesAndNamesEach)
{
    TempDir temp;
    temp.file("good.u", packageLike(4000));
    temp.file("con.u", packageLike(4000));
    temp.dir("folder.u");
    // The missing file comes first and the folder last, so the two good files are written only if
    // the program carries on after a failure.
    const Result run = runTool(temp.path(), {"compress", "missing.u", "good.u", "con.u", "folder.u"});
    // One failed file is enough for status 1, even though others were written.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("mossvane-uz: missing.u: no such file\n"), std::string::npos) << run.err;
    // A name that Windows keeps for a device is stored, and told.
    EXPECT_NE(run.err.find("mossvane-uz: warning: con.u: its name cannot be saved on Windows, where most .uz files are "
                           "read: the name is one that Windows keeps for a device"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("mossvane-uz: folder.u: is a folder\n"), std::string::npos) << run.err;
    // The warning did not stop con.u.uz, while the two failures left no .uz behind.
    EXPECT_EQ(namesIn(temp.path()), (Names{"con.u", "con.u.uz", "folder.u", "good.u", "good.u.uz"}));
}

TEST(UzTool, CompressWarnsOfAUzLargerThanItsFile)
{
    TempDir temp;
    temp.file("tiny.u", "HELLO WORLD!");
    const Result run = runTool(temp.path(), {"compress", "tiny.u"});
    // A warning alone leaves the status at 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "mossvane-uz: warning: tiny.u.uz (139 bytes) is larger than its file (12 bytes): game "
              "clients older than version 469 fail on it\n");
    EXPECT_EQ(readFile(temp.path() + "tiny.u.uz").size(), 139u);
}

TEST(UzTool, DecompressWritesTheStoredNameIntoTheUzsFolder)
{
    TempDir temp;
    const std::string content = packageLike(70000);
    // The stored name differs from the .uz's own, which shows which of the two the output takes.
    temp.file("Downloads/whatever.uz", textOf(uz::compress("DM-\xc3\x89lan.unr", bytesOf(content))));
    const Result run = runTool(temp.path(), {"decompress", "Downloads/whatever.uz"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(temp.path() + "Downloads/DM-\xc3\x89lan.unr"), content);
    // The child runs in this folder, yet the output must go beside the .uz and not here.
    EXPECT_EQ(namesIn(temp.path()), (Names{"Downloads"}));
    EXPECT_EQ(namesIn(temp.path() + "Downloads"), (Names{"DM-\xc3\x89lan.unr", "whatever.uz"}));
}

// A folder entry holds 255 bytes: the temporary beside a long name must fit
// too, and two long names that begin alike must not share one.
TEST(UzTool, NamesOfUpTo255BytesGoBothWays)
{
    TempDir temp;
    // With "1.u" and ".uz" the output's name has 246 bytes, which leaves 9 for anything a
    // temporary name would add. The two names first differ at byte 241, so a temporary cut to the
    // first 240 would be the same for both.
    const std::string stem(240, 'f');
    const std::string content = packageLike(9000);
    temp.file(stem + "1.u", content);
    // The extra byte makes the contents differ, so a mix-up of the two files would show in the
    // comparison below.
    temp.file(stem + "2.u", content + "x");
    const Result packed = runTool(temp.path(), {"compress", stem + "1.u", stem + "2.u"});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(readFile(temp.path() + stem + "1.u.uz"), textOf(uz::compress(stem + "1.u", bytesOf(content))));

    // This name fills the entry, so a temporary made by adding a suffix to it could not be
    // created.
    const std::string longest(255, 'e');
    temp.file("Downloads/long.uz", textOf(uz::compress(longest, bytesOf(content))));
    const Result unpacked = runTool(temp.path(), {"decompress", "Downloads/long.uz"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(readFile(temp.path() + "Downloads/" + longest), content);
    EXPECT_EQ(namesIn(temp.path() + "Downloads"), (Names{longest, "long.uz"}));
}

TEST(UzTool, DecompressLeavesAnExistingFileUnlessForced)
{
    TempDir temp;
    temp.file("a.u.uz", textOf(uz::compress("a.u", bytesOf("new content"))));
    temp.file("a.u", "old content");
    const Result kept = runTool(temp.path(), {"decompress", "a.u.uz"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "mossvane-uz: a.u.uz: a.u exists; --force replaces it\n");
    EXPECT_EQ(readFile(temp.path() + "a.u"), "old content");

    const Result forced = runTool(temp.path(), {"decompress", "--force", "a.u.uz"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFile(temp.path() + "a.u"), "new content");
    EXPECT_EQ(namesIn(temp.path()), (Names{"a.u", "a.u.uz"}));
}

TEST(UzTool, DecompressStopsAtMaxSize)
{
    TempDir temp;
    // The limit is inclusive: 5000 bytes are refused at 4999 and taken at 5000. The two runs also
    // cover both spellings, the value as an argument of its own and after an equals sign.
    temp.file("big.uz", textOf(uz::compress("big.u", std::vector<std::uint8_t>(5000, 'b'))));
    const Result refused = runTool(temp.path(), {"decompress", "--max-size", "4999", "big.uz"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "mossvane-uz: big.uz: the content is larger than the limit of 4999 bytes (--max-size)\n");
    EXPECT_EQ(namesIn(temp.path()), (Names{"big.uz"}));

    const Result taken = runTool(temp.path(), {"decompress", "--max-size=5000", "big.uz"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(readFile(temp.path() + "big.u"), std::string(5000, 'b'));
}

// Each row brings the bytes of one file and the start of the message it must cause.
class HostileUz : public ::testing::TestWithParam<uztest::HostileFile> {};

TEST_P(HostileUz, IsRefusedAndNothingIsWritten)
{
    const uztest::HostileFile& row = GetParam();
    TempDir temp;
    temp.file("hostile.uz", textOf(row.bytes));
    const Result run = runTool(temp.path(), {"decompress", "hostile.uz"});
    EXPECT_EQ(run.status, 1);
    // Only the start is compared, so the program may add detail after the row's message.
    EXPECT_TRUE(run.err.starts_with("mossvane-uz: hostile.uz: " + row.message)) << run.err;
    EXPECT_EQ(namesIn(temp.path()), (Names{"hostile.uz"}));
}

// The test above runs only through this line, once for each row; the last argument makes the name
// of each case.
INSTANTIATE_TEST_SUITE_P(Breaks, HostileUz, ::testing::ValuesIn(uztest::hostileFiles()), testsupport::NameFromWhat());

// Valid files whose names would reach another folder, or a file that Windows
// takes for another: refused for writing, even with --force.
class RefusedName : public ::testing::TestWithParam<uztest::HostileFile> {};

TEST_P(RefusedName, IsNotWrittenEvenWithForce)
{
    const uztest::HostileFile& row = GetParam();
    TempDir temp;
    temp.file("Down/named.uz", textOf(row.bytes));
    const Result run = runTool(temp.path(), {"decompress", "--force", "Down/named.uz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("mossvane-uz: Down/named.uz: its name cannot be written: " + row.message))
        << run.err;
    // The .uz lies one folder down so that a name leading to the parent folder would show up here.
    EXPECT_EQ(namesIn(temp.path()), (Names{"Down"}));
    EXPECT_EQ(namesIn(temp.path() + "Down"), (Names{"named.uz"}));
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName, ::testing::ValuesIn(uztest::refusedNames()), testsupport::NameFromWhat());

TEST(UzTool, DecompressNeverReplacesTheUzItself)
{
    TempDir temp;
    // The header's name equals the file's own, and --force lifts the check for existing files, so
    // only a separate check can keep the .uz.
    const std::string uz = temp.file("Self.uz", textOf(uz::compress("Self.uz", bytesOf(packageLike(1000)))));
    const std::string before = readFile(uz);
    const Result run = runTool(temp.path(), {"decompress", "--force", "Self.uz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "mossvane-uz: Self.uz: its name is that of the .uz itself, which it would replace; nothing was "
              "written\n");
    EXPECT_EQ(readFile(uz), before);
}

TEST(UzTool, HelpVersionAndUsage)
{
    TempDir temp;
    const Result version = runTool(temp.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mossvane-uz 1.0.1\n");
    const Result help = runTool(temp.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: mossvane-uz compress [-o DIR] [-j N] FILE...\n")) << help.out;
    // Each write to /dev/full fails as if the disk were full, so the program has to notice that
    // its text was not delivered and not report success.
    for (const char* asked : {"--help", "--version"}) {
        const Result full = runTool(temp.path(), {asked}, "/dev/full");
        EXPECT_EQ(full.status, 1) << asked;
        EXPECT_TRUE(full.err.starts_with("mossvane-uz: cannot write the output: ")) << full.err;
    }

    struct Wrong {
        std::vector<std::string> args;
        std::string message;
    };
    // 17179869184 is 2^34 and fits in 64 bits; with G as 2^30 the product is exactly 2^64, one
    // more than a 64-bit count can hold.
    for (const Wrong& wrong :
         {Wrong{{}, "no command given"}, Wrong{{"pack", "a.u"}, "unknown command 'pack'"},
          Wrong{{"compress"}, "no FILE given"},
          Wrong{{"decompress", "--max-size", "lots", "a.uz"}, "--max-size needs a count"},
          // Past 2^64 once the suffix is applied, not only as digits.
          Wrong{{"decompress", "--max-size", "17179869184G", "a.uz"}, "--max-size is too large"},
          Wrong{{"compress", "--force", "a.u"}, "--force and --max-size are for decompress"},
          Wrong{{"compress", "--fast", "a.u"}, "unknown option '--fast'"},
          Wrong{{"compress", "-j", "0", "a.u"}, "-j takes a count of threads from 1 to 1024, not '0'"},
          Wrong{{"decompress", "-o", "out", "a.uz"}, "-o is for compress"}}) {
        const Result run = runTool(temp.path(), wrong.args);
        // None of the named files exists here, so status 2 and not 1 also shows that the command
        // line is judged before a file is opened.
        EXPECT_EQ(run.status, 2) << wrong.message;
        EXPECT_TRUE(run.err.starts_with("mossvane-uz: " + wrong.message)) << run.err;
        EXPECT_TRUE(run.err.ends_with("\nTry 'mossvane-uz --help'.\n")) << run.err;
    }
    EXPECT_EQ(namesIn(temp.path()), Names{});
}

} // namespace
