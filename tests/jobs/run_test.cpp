#include "jobs/run_fixture.h"

#include "platform/filesystem.h"
#include "platform/folderlock.h"
#include "support/tempdir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testsupport::readFile;

constexpr const char* kCaption = "-=] Mossvane [=-";

std::string progress(int percent)
{
    return std::string(kCaption) + "  (" + std::to_string(percent) + "% completed)";
}

// Keeps order and repeats, so a test can compare the whole sequence of percentages. The plain
// caption and the endings "(done)" and "(aborted)" are left out.
std::vector<std::string> progressCaptions(const std::vector<std::string>& captions)
{
    std::vector<std::string> shown;
    for (const std::string& c : captions) {
        if (c.find("% completed)") != std::string::npos)
            shown.push_back(c);
    }
    return shown;
}

// Pins the rounding that captions, titles and ratios share, so a change here shows up in all
// three.
TEST(RoundedPercent, DividesFirstAndRoundsHalfToEven)
{
    struct Case {
        std::int64_t a, b, percent;
    };
    // Halves go to the even neighbour: 1/8 is 12.5 and gives 12, while 3/8 is 37.5 and gives 38. A
    // result may exceed 100, as 1500/1000 gives 150, and a divisor of zero gives 0 instead of
    // failing.
    for (const Case c :
         {Case{1, 8, 12}, Case{3, 8, 38}, Case{5, 8, 62}, Case{7, 8, 88}, Case{8, 8, 100}, Case{125, 1000, 12},
          Case{375, 1000, 38}, Case{1500, 1000, 150}, Case{1, 3, 33}, Case{2, 3, 67}, Case{0, 5, 0}, Case{5, 0, 0}}) {
        EXPECT_EQ(jobs::roundedPercent(c.a, c.b), c.percent) << c.a << " / " << c.b;
    }
}

// The game's tool gets its contract's two words and nothing else; Mossvane's
// own also its output folder and its share of threads.
TEST(CompressCommandLine, GivesEachToolWhatItTakes)
{
    const gamedir::GameTool game{"/ut/System/ucc-bin", "/ut/System/"};
    // The 4 is the thread share. It must not show up in the arguments below, since the game's tool
    // takes only the command word and the file.
    const platform::CommandLine plain = jobs::compressCommandLine(game, "/maps/a.unr", 4);
    EXPECT_EQ(plain.program, "/ut/System/ucc-bin");
    EXPECT_EQ(plain.arguments, (std::vector<std::string>{"compress", "/maps/a.unr"}));
    EXPECT_EQ(plain.workingDirectory, "/ut/System/");
    EXPECT_FALSE(plain.keepErrors);
    EXPECT_FALSE(plain.endsWithStarter);

    // The third member, true here, marks the tool as Mossvane's own; the game's tool above leaves
    // it out.
    gamedir::GameTool own{"/usr/bin/mossvane-uz", "/usr/bin/", true};
    own.outputDirectory = "/srv/redirect/";
    own.endsWithProgram = true;
    const platform::CommandLine builtin = jobs::compressCommandLine(own, "/maps/a.unr", 4);
    // The options stand between the command word and the file, which stays last.
    EXPECT_EQ(builtin.arguments,
              (std::vector<std::string>{"compress", "-o", "/srv/redirect/", "-j", "4", "/maps/a.unr"}));
    EXPECT_TRUE(builtin.keepErrors);
    EXPECT_TRUE(builtin.endsWithStarter);
}

TEST(SlotHint, IsTheFileNameAndTheCancelWords)
{
    // Only the folder part is cut off, so brackets in a name survive. A path without any folder,
    // as in the next check, is used whole.
    EXPECT_EQ(jobs::slotHint("/home/me/Maps/DM-Deck16][.unr"), "DM-Deck16][.unr - click to cancel");
    EXPECT_EQ(jobs::slotHint("x.u"), "x.u - click to cancel");
}

TEST_F(RunTest, WithTheLimitAtOneTheRowsRunOneAfterAnother)
{
    // With one slot in use the order of starts, captions and titles is fully determined, so the
    // checks below can compare exact lists.
    view.limit = 1;
    add({package("a.unr", "sleep=20"), package("b.unr", "sleep=20"), package("c.unr", "sleep=20")});
    controller->start();
    ASSERT_TRUE(runToIdle());

    EXPECT_EQ(mostAtOnce(), 1);
    EXPECT_EQ(logLines("start"), (std::vector<std::string>{row(0).caption, row(1).caption, row(2).caption}));
    // One step per finished row: 1/3 gives 33, 2/3 gives 67 and 3/3 gives 100.
    EXPECT_EQ(progressCaptions(view.captions), (std::vector<std::string>{progress(33), progress(67), progress(100)}));
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
    // The title follows the same percentages, and a last entry without one puts the plain name
    // back when the run ends.
    EXPECT_EQ(view.titles,
              (std::vector<std::string>{"Mossvane - 33%", "Mossvane - 67%", "Mossvane - 100%", "Mossvane"}));
    EXPECT_EQ(view.slotHints[0], "c.unr - click to cancel") << "the first free slot is slot 1 every time";
    EXPECT_EQ(view.shownSlots(), 0);
}

TEST_F(RunTest, NeverRunsMoreThanTheLimitAndStartsInRowOrder)
{
    // Each tool holds until it is released, so the first three run together
    // however slowly they come up.
    const std::vector<std::string> files = packages('a', 'h', "hold");
    add(files);
    view.limit = 3;
    controller->start();
    // start() fills the free slots before it returns, so the count is 3 although no completion has
    // run yet.
    EXPECT_EQ(controller->runningCount(), 3);
    EXPECT_EQ(view.shownSlots(), 3);
    EXPECT_TRUE(view.slotShown[0] && view.slotShown[1] && view.slotShown[2]);
    EXPECT_EQ(controller->slotFiles()[2], row(2).caption);
#ifndef _WIN32
    // Windows appends to the log without a lock between processes, so only
    // here do its lines show every start and overlap.
    ASSERT_TRUE(waitForStarts(3));
#endif
    EXPECT_EQ(controller->runningCount(), 3);
    // All eight files are released at once, including those not started yet, so the later tools do
    // not hold when their turn comes.
    for (const std::string& file : files)
        temp.file("Maps/" + platform::fileNameOf(file) + ".release");
    ASSERT_TRUE(runToIdle());

#ifndef _WIN32
    EXPECT_EQ(mostAtOnce(), 3);
#endif
    std::vector<std::string> hints;
    for (char c = 'a'; c <= 'h'; ++c)
        hints.push_back(std::string(1, c) + ".unr - click to cancel");
    // A hint is set once for each launch, so this list is also the launch order, whichever slot a
    // job took.
    EXPECT_EQ(view.startedHints, hints);
    // Eight rows make steps of 12.5 percent, and the halves round to even: 12.5 to 12, 37.5 to 38,
    // 62.5 to 62 and 87.5 to 88.
    EXPECT_EQ(progressCaptions(view.captions),
              (std::vector<std::string>{progress(12), progress(25), progress(38), progress(50), progress(62),
                                        progress(75), progress(88), progress(100)}));
    EXPECT_NE(std::find(view.titles.begin(), view.titles.end(), "Mossvane - 38%"), view.titles.end());
}

TEST_F(RunTest, RaisingTheLimitStartsMoreAndLoweringItStopsNone)
{
    // Hanging tools end only when cancelled, so the running counts below change only through the
    // limit and cancelSlot. Whatever still hangs at the end is cancelled by TearDown.
    const std::vector<std::string> files = packages('a', 'f', "hang");
    add(files);
    view.limit = 2;
    controller->start();
    ASSERT_TRUE(waitForStarts(2));
    EXPECT_EQ(controller->runningCount(), 2);

    view.limit = 4;
    // A new limit takes effect through this call: two more rows start at once, without waiting for
    // a job to end.
    controller->jobLimitChanged();
    EXPECT_EQ(controller->runningCount(), 4);
    ASSERT_TRUE(waitForStarts(4));

    view.limit = 1;
    controller->jobLimitChanged();
    // Four jobs run under a limit of 1. Ending one leaves three, still not below the limit, so the
    // two waiting rows stay where they are.
    controller->cancelSlot(1);
    ASSERT_TRUE(pumpUntil([&] { return controller->runningCount() == 3; }));
    EXPECT_EQ(controller->runningCount(), 3) << "no job starts until fewer than the limit run";
    EXPECT_EQ(row(0).after, "[ERROR]");

    view.limit = 4;
    controller->jobLimitChanged();
    EXPECT_EQ(controller->runningCount(), 4);
    // Rows 0 to 3 were started first, so row 4 is next, and slot 1 is the only free one among the
    // four allowed.
    EXPECT_EQ(controller->slotFiles()[0], row(4).caption) << "the freed slot 1 takes the next row";
}

TEST_F(RunTest, EachOutcomeFillsItsRow)
{
    struct Case {
        const char* name;
        const char* words;
        const char* earlier; // an earlier run's output beside the file, or none
        bool sized;          // after is the output's size; otherwise "[ERROR]"
        bool keepsEarlier;   // for "[ERROR]": the earlier output stays as it was
    };
    const std::vector<Case> cases = {
        {"ok.unr", "", nullptr, true, false},
        {"fails.utx", "exit=3 write", nullptr, false, false},
        {"nooutput.umx", "nooutput", nullptr, false, false},
        // A tool that ran and failed takes an earlier output with it.
        {"crashes.uax", "crash", "old output", false, false},
        // Success that left the earlier output untouched is no output of its own.
        {"stale.unr", "nooutput", "old output", false, true},
        {"rewritten.u", "", "old output", true, false},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.push_back(package(c.name, c.words));
        if (c.earlier)
            temp.file(std::string("Maps/") + c.name + ".uz", c.earlier);
    }
    add(files);
    // High enough for all six rows to run together, so the outcomes must not depend on jobs ending
    // in row order.
    view.limit = 9;
    controller->start();
    ASSERT_TRUE(runToIdle());

    for (const Case& c : cases) {
        const std::string path = temp.path() + "Maps/" + c.name;
        // Looked up by path, so the check does not rely on rows standing in the order of the
        // table.
        const jobs::JobRow& r = row(controller->jobList().find(path));
        SCOPED_TRACE(c.name);
        if (c.sized) {
            const auto size = platform::fileSizeShared(path + ".uz");
            ASSERT_TRUE(size);
            EXPECT_EQ(r.after, std::to_string(*size));
            // The ratio is the output's size as a percentage of the size read when the file was
            // added, not the share that was saved.
            EXPECT_EQ(r.ratio, std::to_string(jobs::roundedPercent(*size, std::stoll(r.before))) + "%");
            // A size alone could come from the earlier file, so the content has to differ too.
            EXPECT_NE(readFile(path + ".uz"), "old output");
        } else {
            EXPECT_EQ(r.after, "[ERROR]");
            EXPECT_EQ(r.ratio, "");
            if (c.keepsEarlier)
                EXPECT_EQ(readFile(path + ".uz"), c.earlier);
            else
                EXPECT_FALSE(platform::isFile(path + ".uz"));
        }
    }
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

// Mossvane's own tool replaces a .uz only by a rename, so whatever ends it,
// an earlier .uz is whole and stays; only a new one that a check refused goes.
TEST_F(RunTest, MossvanesOwnToolLeavesAnEarlierUzWhole)
{
    gamedir::GameTool own{testsupport::standinToolPath(), gameDir, true};
    controller->setRunTool(own);
    const std::string fails = package("fails.utx", "exit=3");
    const std::string hangs = package("hangs.unr", "hang");
    const std::string refused = package("refused.u");
    for (const std::string& file : {fails, hangs, refused})
        temp.file("Maps/" + platform::fileNameOf(file) + ".uz", "earlier");
    // Setting a reason in the output step refuses the job, even though its tool ended well.
    controller->setOutputStep([&](const std::string& file, const std::string&, jobs::JobOutcome& outcome) {
        if (file == refused)
            outcome.reason = "refused";
    });
    add({fails, hangs, refused});
    view.limit = 9;
    controller->start();
    // The others end by themselves; the hanging one is cancelled.
    ASSERT_TRUE(pumpUntil([&] {
        // Two outcomes are the failing and the refused job. The hanging tool must also have
        // started, because a job cancelled before its tool exists keeps the earlier .uz anyway and
        // would prove nothing here.
        const auto started = logLines("start");
        return view.outcomes.size() == 2 && std::count(started.begin(), started.end(), hangs) == 1;
    })) << view.outcomes.size()
        << " ended; the log: " << readFile(logFile);
    controller->abort();
    ASSERT_TRUE(runToIdle());

    for (const std::string& file : {fails, hangs}) {
        EXPECT_EQ(row(controller->jobList().find(file)).after, "[ERROR]") << file;
        EXPECT_EQ(readFile(file + ".uz"), "earlier") << file;
    }
    // The three jobs leave different reasons, so a tool's failure and a cancel can be told apart
    // even though both rows show the same "[ERROR]".
    EXPECT_EQ(view.outcomes[controller->jobList().find(fails)].reason, "exit code 3");
    EXPECT_EQ(view.outcomes[controller->jobList().find(hangs)].reason, "cancelled");
    EXPECT_FALSE(platform::isFile(refused + ".uz")) << "its new .uz was refused";
}

#ifndef _WIN32
// Another run (of this program or of mossvane-cli) holds the folder: its rows
// fail without a tool, and the others run.
TEST_F(RunTest, AFolderThatAnotherRunHoldsFailsItsRowsAndTouchesNothing)
{
    const std::string held = package("held.unr");
    // In a folder of its own, since the lock covers a whole folder and this row has to stay
    // outside it.
    const std::string free = temp.file("Other/free.unr", testsupport::standinContent(""));
    temp.file("Maps/held.unr.uz", "the other run's");
    // Two pipes keep the processes in step: the child reports over ready that it has the lock, and
    // holds it until the parent closes its end of hold.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    // The holder has to be a separate process, because the reason checked below names the process
    // id of the other run.
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(hold[1]);
        // The child has first closed its own copy of the write end of hold. While that copy was
        // open, its read below could never see the end of the pipe.
        const auto lock = platform::lockFolder(temp.path() + "Maps/", false);
        char byte = lock.lock ? 1 : 0;
        [[maybe_unused]] const auto told = ::write(ready[1], &byte, 1);
        // Blocks until the parent closes hold[1], so the lock lasts through the first run. _exit
        // then ends the child without the exit handlers and buffered output it inherited from the
        // test program.
        [[maybe_unused]] const auto waited = ::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    char locked = 0;
    // Waits for the child's report, so the run cannot start before the folder is held.
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);

    add({held, free});
    controller->start();
    ASSERT_TRUE(runToIdle());
    ::close(hold[1]);
    // The child is waited for, not merely told to go, so its lock is gone before the second run
    // below begins.
    int status = 0;
    ::waitpid(other, &status, 0);

    const std::size_t heldRow = controller->jobList().find(held);
    EXPECT_EQ(row(heldRow).after, "[ERROR]");
    EXPECT_EQ(view.outcomes[heldRow].reason,
              "another run holds this folder, " + temp.path() + "Maps/ (process " + std::to_string(other) + ")");
    EXPECT_EQ(readFile(held + ".uz"), "the other run's");
    EXPECT_NE(row(controller->jobList().find(free)).after, "[ERROR]");
    // The held row failed before any tool was started for it; the log names only the other file.
    EXPECT_EQ(logLines("start"), std::vector<std::string>{free});
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");

    // Once it has gone, the folder is free again.
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_NE(row(heldRow).after, "[ERROR]");
    // Both ends of hold are closed already, one before and one after the first run.
    for (int end : {ready[0], ready[1]})
        ::close(end);
}

// Started by a launcher that ignores SIGCHLD, without the program's reset of
// it: no exit status can be read, and a failing tool must not pass for one
// that succeeded.
TEST_F(RunTest, WithChildSignalsIgnoredAFailureStaysAFailure)
{
    // Ignoring SIGCHLD makes the system discard the exit status of a child that ends, so waiting
    // for the tool cannot report how it ended.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    const std::string file = package("fails.utx", "exit=3 write");
    temp.file("Maps/fails.utx.uz", "old output");
    add({file});
    controller->start();
    // Kept in a variable because a failed ASSERT returns at once, and the old signal handling must
    // be back before that can happen, or later tests would run without it.
    const bool idle = runToIdle();
    ::sigaction(SIGCHLD, &old, nullptr);
    ASSERT_TRUE(idle);
    EXPECT_EQ(row(0).after, "[ERROR]");
    EXPECT_EQ(row(0).ratio, "");
    // The tool ran and failed, so the earlier output goes, just as when the exit status can be
    // read.
    EXPECT_FALSE(platform::isFile(file + ".uz"));
}
#endif

TEST_F(RunTest, AnEmptyFileHasASizeButNoRatio)
{
    add({temp.file("Maps/empty.u", "")});
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(row(0).before, "0");
    // Compressing nothing still writes an output with a size, so the job counts as a success.
    EXPECT_FALSE(row(0).after.empty());
    EXPECT_NE(row(0).after, "[ERROR]");
    // A percentage of zero bytes has no meaning, so the cell stays empty instead of showing the 0
    // that roundedPercent gives for a zero divisor.
    EXPECT_EQ(row(0).ratio, "");
}

TEST_F(RunTest, AToolThatCannotStartFailsEveryRowAndTheRunEnds)
{
    // Still there, so the run starts, but no program.
    temp.file("UnrealTournament/System/ucc.exe", "neither an executable nor a script");
    // With the execute right in place, only the content keeps the tool from starting, so the
    // failure comes in each job and not as an error box before the run.
    std::filesystem::permissions(gameDir + "System/ucc.exe", std::filesystem::perms::owner_all);
    add({package("a.unr"), package("b.unr")});
    // Earlier outputs stay: a tool that never ran wrote none of them.
    temp.file("Maps/a.unr.uz", "earlier");
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(row(0).after, "[ERROR]");
    EXPECT_EQ(row(1).after, "[ERROR]");
    EXPECT_EQ(readFile(row(0).caption + ".uz"), "earlier");
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

TEST_F(RunTest, OneCancelledJobFailsAloneAndTheRunEndsDone)
{
    // The tool writes some output before it hangs, so there is a partial .uz that the cancel has
    // to remove.
    const std::string hung = package("b.unr", "hang write");
    add({package("a.unr", "sleep=50"), hung, package("c.unr", "sleep=50")});
    controller->start();
    ASSERT_TRUE(pumpUntil([&] { return logLines("start").size() == 3; }));
    // Slots are numbered from 1 for cancelSlot and the view's calls, but slotFiles() and
    // slotThreads() count from 0, so index 1 here is slot 2.
    ASSERT_EQ(controller->slotFiles()[1], hung);
    controller->cancelSlot(2);
    ASSERT_TRUE(runToIdle());

    EXPECT_EQ(row(1).after, "[ERROR]");
    EXPECT_FALSE(platform::isFile(hung + ".uz"));
    EXPECT_NE(row(0).after, "[ERROR]");
    EXPECT_NE(row(2).after, "[ERROR]");
    // Cancelling one slot is not an abort, so the run still ends as done.
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

TEST_F(RunTest, AbortAllWhileRowsWaitStartsNoMore)
{
    const std::vector<std::string> files = packages('a', 'e', "hang");
    add(files);
    view.limit = 2;
    controller->start();
    ASSERT_TRUE(waitForStarts(2));
    controller->abort();
    // False as soon as abort() returns, although the two cancelled tools have yet to report. That
    // is what keeps the freed slots from taking new rows.
    EXPECT_FALSE(controller->isLaunching());
    ASSERT_TRUE(runToIdle());

    EXPECT_EQ(logLines("start").size(), 2u);
    EXPECT_EQ(row(0).after, "[ERROR]");
    EXPECT_EQ(row(1).after, "[ERROR]");
    // Rows that never started stay empty instead of failing, so they can be told from the
    // cancelled ones.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(row(i).after, "") << i;
        EXPECT_EQ(row(i).ratio, "") << i;
    }
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (aborted)");
    // Cancelled jobs count as finished: two of five rows give 40.
    EXPECT_EQ(progressCaptions(view.captions).back(), progress(40)) << "the last progress stays below 100";
    EXPECT_EQ(view.titles.back(), "Mossvane");
    EXPECT_TRUE(controller->abortRequested()) << "kept until the next run";
}

TEST_F(RunTest, AbortAllAfterTheLastStartCancelsEveryJob)
{
    add({package("a.unr", "hang"), package("b.unr", "hang")});
    controller->start();
    // The default limit of 3 lets both rows start inside start(), so nothing is left to launch and
    // the abort has only running jobs to end.
    EXPECT_FALSE(controller->isLaunching());
    ASSERT_TRUE(waitForStarts(2));
    controller->abort();
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(row(0).after, "[ERROR]");
    EXPECT_EQ(row(1).after, "[ERROR]");
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (aborted)");
}

// Abort all can come while the workers are still creating their tools, as
// with a quick double click on Comprez, whose place Abort all takes.
TEST_F(RunTest, AbortAllAtOnceEndsEveryJobAndTheNextRunEndsDone)
{
    // Nine files and a limit of 9 put row i in slot i, which the check by slotThreads()[i] below
    // depends on.
    const std::vector<std::string> files = packages('a', 'i', "hang");
    for (const std::string& file : files)
        temp.file("Maps/" + platform::fileNameOf(file) + ".uz", "earlier");
    add(files);
    view.limit = 9;
    controller->start();
    controller->abort();
    ASSERT_TRUE(runToIdle());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each job may be caught on either side of its tool's start, so both results are allowed
        // as long as they match: a tool that started takes the earlier .uz with it, and one that
        // did not leaves it.
        EXPECT_EQ(row(i).after, "[ERROR]") << i;
        // A job cancelled before its tool existed leaves the earlier output.
        EXPECT_EQ(platform::isFile(files[i] + ".uz"), !controller->slotThreads()[i]->toolStarted()) << i;
    }
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (aborted)");

    // The same files get content that no longer hangs. A cancel left over from the aborted run
    // would then show as a failed row.
    for (const std::string& file : files)
        temp.file("Maps/" + file.substr(file.rfind('/') + 1), testsupport::standinContent(""));
    controller->start();
    ASSERT_TRUE(runToIdle());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_NE(row(i).after, "[ERROR]")
            << i << ": " << view.outcomes[i].reason << " (exit code " << view.outcomes[i].exitCode << ")";
        EXPECT_NE(row(i).ratio, "") << i;
    }
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

// Two completions that arrive together free two slots; the next row takes
// the first of them, whichever completion came first.
TEST_F(RunTest, RowsWaitingForCompletionsThatCameTogetherTakeTheFirstFreeSlot)
{
    // The default limit of 3 starts a, b and c in slots 1 to 3 and leaves d waiting.
    const std::vector<std::string> files = packages('a', 'd', "hang");
    add(files);
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return logLines("start").size() == 3; }))
        << "the stand-in's log:\n"
        << testsupport::readFile(logFile) << "completions waiting: " << bridge->pending();
    controller->cancelSlot(3);
    // waitUntil runs no completions, so this one stays queued. Slot 3 is cancelled first to put
    // its completion ahead of slot 1's.
    ASSERT_TRUE(waitUntil([&] { return bridge->pending() == 1; }));
    controller->cancelSlot(1);
    ASSERT_TRUE(waitUntil([&] { return bridge->pending() == 2; }));
    // Both completions have to be taken in before the next row is launched. Were d started after
    // the first one, it would land in slot 3. Three jobs less two, plus d, leaves two running.
    ASSERT_TRUE(pumpUntil([&] { return controller->runningCount() == 2; }));
    EXPECT_EQ(controller->slotFiles()[0], files[3]);
    EXPECT_TRUE(view.slotShown[0]);
    EXPECT_FALSE(view.slotShown[2]);
}

TEST_F(RunTest, RunningTheListAgainEmptiesTheCellsAndFillsThemAnew)
{
    const std::string file = package("a.unr");
    add({file});
    controller->start();
    ASSERT_TRUE(runToIdle());
    const std::string firstAfter = row(0).after;
    const std::string before = row(0).before;
    ASSERT_NE(firstAfter, "[ERROR]");

    // The file grows; its before value is the one read when it was added.
    temp.file("Maps/a.unr", testsupport::standinContent("exit=2") + std::string(5000, 'x'));
    view.limit = 1;
    controller->start();
    // No completion has run since start(), so the empty cell comes from the start itself and not
    // from a result.
    EXPECT_EQ(row(0).after, "") << "emptied at the start";
    EXPECT_EQ(row(0).ratio, "");
    EXPECT_FALSE(controller->abortRequested());
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(row(0).after, "[ERROR]");
    EXPECT_EQ(row(0).before, before);
}

TEST_F(RunTest, AMissingToolIsToldAndChangesNothing)
{
    controller->setGameDirectory(temp.dir("NotTheGame"));
    add({package("a.unr")});
    // A copy to compare with afterwards, since a refused start must not add even a plain caption.
    const auto captions = view.captions;
    controller->start();
    EXPECT_EQ(view.errorBoxes,
              (std::vector<std::string>{
                  "Error: Cannot find the `ucc.exe` file. Please select the UT Base directory."}));
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(view.abortShown);
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(view.captions, captions);

    // No folder at all is told in the same way as a folder without the tool: one more box, and no
    // run.
    controller->setGameDirectory({});
    controller->start();
    EXPECT_EQ(view.errorBoxes.size(), 2u);

#ifndef _WIN32
    // A native tool that an archive left without its execute right is there,
    // and the box says what to do about it.
    const std::string unpacked = temp.dir("Unpacked");
    // The last argument installs the tool without its execute right.
    testsupport::installTool(testsupport::standinToolPath(), unpacked, "System/ucc-bin", false);
    controller->setGameDirectory(unpacked);
    controller->start();
    ASSERT_EQ(view.errorBoxes.size(), 3u);
    EXPECT_EQ(view.errorBoxes.back(),
              "Error: `System/ucc-bin` is there but cannot be run: make it executable (`chmod +x`).");
    EXPECT_FALSE(controller->isRunning());
#endif
}

TEST_F(RunTest, TheRunningStateLocksTheListAndTheIdleStateFreesIt)
{
    add({package("a.unr", "hang")});
    view.comprezEnabled = true;
    controller->start();
    EXPECT_TRUE(view.abortShown);
    EXPECT_TRUE(view.busy);
    EXPECT_FALSE(view.listControlsEnabled);
    // The plain caption stands until the first job ends; there is no "0% completed".
    EXPECT_EQ(view.captions.back(), kCaption);

    // Drops and a second Comprez change nothing while jobs run.
    controller->dropFiles({package("b.unr")});
    // The file exists and could be added, so only the running state keeps it out.
    EXPECT_EQ(controller->jobList().count(), 1u);
    controller->start();
    EXPECT_EQ(controller->runningCount(), 1);

    ASSERT_TRUE(waitForStarts(1));
    controller->abort();
    ASSERT_TRUE(runToIdle());
    EXPECT_FALSE(view.abortShown);
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(view.listControlsEnabled);
    EXPECT_TRUE(view.addFileEnabled && view.removeFileEnabled) << "whatever the selections";

    // The same file that was turned away during the run, so the difference lies in the state
    // alone.
    controller->dropFiles({temp.path() + "Maps/b.unr"});
    EXPECT_EQ(controller->jobList().count(), 2u) << "after the run drops go in again";
}

TEST_F(RunTest, PathsWithBlanksAndQuotesAreCompressed)
{
#ifdef _WIN32
    // No Windows file name holds a double quote.
    const std::string file = package("CTF Face it's %OS% & x;y (1).unr");
#else
    // A shell would change or split this name at the quotes, the variable and the semicolon, so
    // the .uz turns up beside it only if the path reaches the tool as one untouched argument.
    const std::string file = package("CTF \"Face\" it's $HOME;.unr");
#endif
    add({file});
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_NE(row(0).after, "[ERROR]");
    EXPECT_TRUE(platform::isFile(file + ".uz"));
}

TEST_F(RunTest, ACancelAfterTheToolEndedHasNoEffect)
{
    add({package("a.unr")});
    controller->start();
    // The tool has ended and its completion waits for this thread.
    ASSERT_TRUE(waitUntil([&] { return bridge->pending() == 1; }));
    // cancel() tells whether there was still something to end. After the tool's exit it returns
    // false and must not turn the finished job into a cancelled one.
    EXPECT_FALSE(controller->slotThreads()[0]->cancel());
    // The slot still counts as occupied while its completion waits, so a click can still arrive
    // here.
    controller->cancelSlot(1);
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(controller->slotThreads()[0]->exitCode(), 0);
    EXPECT_NE(row(0).after, "[ERROR]");
}

TEST_F(RunTest, AnOutputCheckRunsOnTheWorkerAndWhatItFindsFailsTheJob)
{
    const std::string good = package("a.unr");
    const std::string bad = package("b.unr");
    const std::string failing = package("c.unr", "exit=3");
    // The output step runs on the workers, and up to three of them may enter it together, so the
    // list needs a lock.
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> checked;
    controller->setOutputStep([&](const std::string& file, const std::string& output, jobs::JobOutcome& outcome) {
        EXPECT_EQ(output, file + ".uz");
        const std::lock_guard guard(lock);
        checked.emplace_back(file, std::this_thread::get_id());
        if (file == bad)
            outcome.reason = "not what it should be";
    });
    add({good, bad, failing});
    controller->start();
    ASSERT_TRUE(runToIdle());

    // An output step that sets no reason leaves the result as it was.
    EXPECT_EQ(row(0).after, std::to_string(*platform::fileSizeShared(good + ".uz")));
    EXPECT_EQ(row(1).after, "[ERROR]");
    EXPECT_EQ(row(1).ratio, "");
    EXPECT_FALSE(platform::isFile(bad + ".uz"));
    EXPECT_EQ(view.outcomes[1].reason, "not what it should be");
    // wroteNew records that the tool wrote a file, and stays true although that file has been
    // removed since.
    EXPECT_TRUE(view.outcomes[1].wroteNew) << "its new .uz was refused, and goes";
    EXPECT_EQ(row(2).after, "[ERROR]");
    const std::lock_guard guard(lock);
    ASSERT_EQ(checked.size(), 2u) << "a tool that failed has nothing to check";
    for (const auto& [file, thread] : checked) {
        EXPECT_NE(file, failing);
        EXPECT_NE(thread, std::this_thread::get_id()) << file;
    }
}

TEST_F(RunTest, ASlotThatNeverRanCancelsNothing)
{
    // Slot 5 has had no job, and slot 0 lies below the first one. Both calls have to return
    // quietly without starting or ending anything.
    controller->cancelSlot(5);
    controller->cancelSlot(0);
    controller->cancelSlot(10);
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(RunTest, ClosingMidRunDropsLateCompletionsAndLeavesTheToolsRunning)
{
    add({package("a.unr"), package("b.unr", "hang")});
    controller->start();
    // Both tools have started and one completion waits. It must be a.unr's, because b.unr hangs.
    ASSERT_TRUE(waitUntil([&] { return bridge->pending() == 1 && logLines("start").size() == 2; }));
    // Copied out of the controller, because both workers are still used after it is gone.
    const auto hung = controller->slotThreads()[1];
    const auto finished = controller->slotThreads()[0];

    controller.reset(); // the window closes; nothing waits for the workers
    EXPECT_TRUE(bridge->closed());
    EXPECT_EQ(bridge->pending(), 0u) << "the waiting completion was dropped";
    // The single "end" line belongs to a.unr, so closing did not stop the other tool.
    EXPECT_TRUE(logLines("end").size() == 1) << "the hung tool runs on";

    // Clean up: the tool would otherwise outlive the test.
    EXPECT_TRUE(hung->cancel());
    // TearDown asks the controller for its running count, so there has to be one again. It gets a
    // fresh bridge, since the old one is closed for good.
    controller = std::make_unique<jobs::JobsController>(view, std::make_shared<jobs::CompletionBridge>());
    EXPECT_EQ(finished->exitCode(), 0);
}

// ---- The job list's handlers ---------------------------------------------

TEST_F(RunTest, RemovingFollowsTheEnableRules)
{
    add({package("a.unr"), package("b.unr"), package("c.unr")});
    EXPECT_TRUE(view.comprezEnabled);
    EXPECT_FALSE(view.removeFileEnabled);

    controller->removeSelected(); // nothing selected
    EXPECT_EQ(controller->jobList().count(), 3u);
    EXPECT_TRUE(view.comprezEnabled);

    // The fake view does not report a changed selection by itself, so the test sets it and then
    // makes the call the window would make.
    view.selection = {0, 2};
    controller->selectionChanged();
    EXPECT_TRUE(view.removeFileEnabled);
    controller->keyDown(jobs::kKeyDelete);
    ASSERT_EQ(controller->jobList().count(), 1u);
    EXPECT_EQ(row(0).caption, temp.path() + "Maps/b.unr");

    // The fake also keeps its old row numbers after a removal, and row 2 no longer exists.
    view.selection.clear();
    controller->removeAll();
    EXPECT_TRUE(controller->jobList().empty());
    EXPECT_FALSE(view.comprezEnabled);
    controller->removeAll(); // on an empty list: nothing
}

TEST_F(RunTest, AFileThatCannotBeOpenedStopsTheAddAfterKeepingEarlierRows)
{
    const std::string missing = temp.path() + "Maps/missing.unr";
    try {
        // Files are added one at a time: a.unr is in the list when the missing file throws, and
        // c.unr is never reached.
        add({package("a.unr"), missing, package("c.unr")});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing + ".");
    }
    ASSERT_EQ(controller->jobList().count(), 1u);
    // The buttons are brought up to date even though addFiles leaves by an exception.
    EXPECT_TRUE(view.comprezEnabled) << "the row that went in counts";
}

} // namespace
