// What a redirect may hold, and one run at a time: the folder locks, the
// pruning of stale .uz files, the files that a run leaves out, a dry run,
// and no tool or temporary that outlives the program.
#include "cli_fixture.h"

#include <gmock/gmock.h>

#include "platform/filesystem.h"
#include "support/param_name.h"

#include <fstream>
#include <set>

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// True once /proc/locks shows the process waiting for a file lock.
bool waitsForALock(pid_t pid)
{
    // The kernel lists a blocked request under the lock it waits for and marks it with an arrow,
    // so this finds a process that waits, not one that holds a lock.
    const auto locks = testsupport::readWhole("/proc/locks");
    if (!locks)
        return false;
    for (const std::string& line : linesOf(*locks)) {
        // The spaces around the number keep process 123 from matching a line about 1234.
        if (line.find("-> FLOCK") != std::string::npos
            && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
            return true;
    }
    return false;
}

// ---- One run at a time ------------------------------------------------------

TEST_F(CliTest, ASecondRunInTheSameFolderGivesWayOrWaitsItsTurn)
{
    const std::string slow = package("Maps/slow.unr", "hang");
    const std::string quick = package("Maps/quick.unr");
    auto first = start({"--game", m_game, slow});
    // The second run may start only once the first holds the folder. Without this wait either of
    // them could win the lock, and status 75 could come from the wrong one.
    ASSERT_TRUE(waitForToolStarts(1));

    const Result second = run({"--game", m_game, quick});
    EXPECT_EQ(second.status, 75) << second.err;
    EXPECT_THAT(second.err,
                HasSubstr("mossvane-cli: another run holds this folder, " + m_maps + " (process "
                          + std::to_string(first->pid()) + "); nothing was done (--wait waits for it)\n"))
        << second.err;
    EXPECT_TRUE(second.out.empty()) << second.out;
    EXPECT_EQ(toolStarts(), 1) << "the second run started a tool";
    EXPECT_FALSE(fs::exists(quick + ".uz"));

    auto waiting = start({"--game", m_game, "--wait", quick});
    // The signal below must find this run already blocked. Sent earlier, it could free the folder
    // before --wait had anything to wait for, and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return waitsForALock(waiting->pid()); }));
    EXPECT_EQ(toolStarts(), 1);
    first->signal(SIGTERM);
    // 143 is 128 + 15, SIGTERM's number: the program caught the signal and chose this status
    // itself.
    EXPECT_EQ(first->wait(), 143);
    EXPECT_EQ(waiting->wait(), 0) << waiting->err();
    EXPECT_TRUE(fs::exists(quick + ".uz"));
    EXPECT_FALSE(fs::exists(slow + ".uz"));
}

// A cron job of --wait --update that overlapped the last one: what that one
// made while this one waited is up to date when its turn comes.
TEST_F(CliTest, AWaitingUpdateSkipsWhatTheRunItWaitedForMade)
{
    const std::string held = package("Maps/held.unr", "hold");
    auto first = start({"--game", m_game, held});
    ASSERT_TRUE(waitForToolStarts(1));

    auto waiting = start({"--game", m_game, "--wait", "--update", held});
    ASSERT_TRUE(waitUntil([&] { return waitsForALock(waiting->pid()); }));
    // This file lets the held tool finish. It comes after the other run is seen waiting, so
    // held.unr.uz is made during the wait, and an up-to-date check made before the wait would miss
    // it.
    m_temp.file("Maps/held.unr.release", "");
    EXPECT_EQ(first->wait(), 0) << first->err();
    EXPECT_EQ(waiting->wait(), 0) << waiting->err();
    EXPECT_THAT(waiting->err(), HasSubstr("0 done, 0 failed, 1 skipped")) << waiting->err();
    EXPECT_EQ(toolStarts(), 1) << "the waiting run compressed the file again";
}

TEST_F(CliTest, NoToolOutlivesTheProgramEvenWhenItIsKilled)
{
    package("Maps/a.unr", "hang");
    package("Maps/b.unr", "hang");
    auto process = start({"--game", m_game, "-j", "2", m_maps});
    ASSERT_TRUE(waitForToolStarts(2));
    process->signal(SIGKILL);
    // The fixture reports a process that a signal killed as 1000 plus the signal's number, here
    // 1009, which no exit status can equal. SIGKILL cannot be caught, so the program has no chance
    // to stop its tools itself.
    EXPECT_EQ(process->wait(), 1000 + SIGKILL);
    // The tools may end a moment after the program does, hence a wait and not a single look.
    EXPECT_TRUE(waitUntil([&] { return processesNaming(m_maps).empty(); })) << "a tool still runs";
}

// A run through wine first waits for wine to start; that start is the run's
// work too.
TEST_F(CliTest, AWineStartThatNeverEndsDiesWithTheProgram)
{
    m_temp.file("UnrealTournament/System/ucc.exe", "MZ");
    const std::string bin = m_temp.dir("bin");
    // The script leaves its mark beside itself, as bin/wine.started, and then loops for ever. The
    // mark is what tells the test below that wine's start is under way.
    m_temp.file("bin/wine", "#!/bin/sh\ntouch \"$0.started\"\nwhile :; do sleep 1; done\n");
    fs::permissions(bin + "wine", fs::perms::owner_all);
    // The test's own folder comes first, so its wine is found before one that the system may have.
    m_environment["PATH"] = bin + ":/usr/bin:/bin";
    m_environment["LC_ALL"] = "C.UTF-8";
    package("Maps/a.unr");
    auto process = start({"--game", m_game, m_maps});
    ASSERT_TRUE(waitUntil([&] { return platform::isFile(bin + "wine.started"); }));
    process->signal(SIGKILL);
    EXPECT_EQ(process->wait(), 1000 + SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return processesNaming(bin).empty(); })) << "wine's start still runs";
}

// ---- What a redirect holds ------------------------------------------------------

TEST_F(CliTest, PruneRemovesTheUzOfNoFileOfTheRunAndADryRunOnlyTells)
{
    const std::string kept = package("Maps/Kept.unr");
    const std::string current = package("Maps/Current.unr");
    const std::string redirect = m_temp.dir("redirect");
    for (const char* name : {"Gone.unr.uz", "kept.unr.uz", "Current.unr.uz", "notes.txt"})
        m_temp.file("redirect/" + std::string(name), "old");
    // The very time of its package makes this .uz up to date for --update; the other old files
    // keep the time at which they were written.
    fs::last_write_time(redirect + "Current.unr.uz", fs::last_write_time(current));
    // A folder whose name ends in .uz is no stale file: it stands in both listings below.
    m_temp.dir("redirect/Folder.unr.uz");
    const std::vector<std::string> args{"--game", m_game, "--update", "--prune", "--redirect", redirect, m_maps};

    std::vector<std::string> dry = args;
    // Both runs share their other arguments, so what the dry run tells can be held against what
    // the real run then does.
    dry.insert(dry.begin(), "--dry-run");
    const Result told = run(dry);
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_TRUE(told.out.empty()) << told.out;
    EXPECT_THAT(told.err, HasSubstr("would compress " + kept + " into " + redirect + "Kept.unr.uz\n")) << told.err;
    EXPECT_THAT(told.err, Not(HasSubstr("would compress " + current))) << "it is up to date: " << told.err;
    EXPECT_THAT(told.err, HasSubstr("would prune " + redirect + "Gone.unr.uz\n")) << told.err;
    EXPECT_THAT(told.err, HasSubstr("would prune " + redirect + "kept.unr.uz\n")) << told.err;
    EXPECT_EQ(toolStarts(), 0);
    EXPECT_EQ(testsupport::namesIn(redirect),
              (std::vector<std::string>{"Current.unr.uz", "Folder.unr.uz", "Gone.unr.uz", "kept.unr.uz", "notes.txt"}));
    EXPECT_EQ(testsupport::readFile(redirect + "kept.unr.uz"), "old");

    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("pruned " + redirect + "Gone.unr.uz: no file of this run makes it\n")) << r.err;
    // Where names tell letter case apart, kept.unr.uz is an old .uz of no
    // file's: Kept.unr's is Kept.unr.uz.
    EXPECT_THAT(r.err, HasSubstr("pruned " + redirect + "kept.unr.uz: no file of this run makes it\n")) << r.err;
    // Kept.unr is done, Current.unr is skipped, and Gone.unr.uz and kept.unr.uz are pruned. The
    // folder and notes.txt are in no count.
    EXPECT_THAT(r.err, HasSubstr("1 done, 0 failed, 1 skipped, 2 pruned;")) << r.err;
    EXPECT_EQ(testsupport::namesIn(redirect),
              (std::vector<std::string>{"Current.unr.uz", "Folder.unr.uz", "Kept.unr.uz", "notes.txt"}));
    EXPECT_EQ(testsupport::readFile(redirect + "Current.unr.uz"), "old") << "up to date, and kept";
}

TEST_F(CliTest, ARunLeavesOutTheGamesOwnPackagesUzFilesAndExcludedNames)
{
    // The one package that the first run should compress. CTF-Face.unr and botpack.U are the
    // game's own, the latter in another letter case than usual, and the -beta file matches the
    // pattern.
    const std::string map = package("Maps/DM-Custom.unr");
    package("Maps/CTF-Face.unr");
    package("Maps/botpack.U");
    package("Maps/DM-Custom-beta.unr");
    const std::string given = m_temp.file("Maps/Old.unr.uz", "a .uz");

    const Result r = run({"--game", m_game, "--exclude", "*-beta.*", m_maps, given});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    EXPECT_EQ(fieldsOf(r.lines[0])[0], map);
    EXPECT_THAT(r.err, HasSubstr(given + ": already a .uz; skipped\n")) << r.err;
    // The skipped one is the .uz given by name, and the two left out are the game's own. The file
    // that --exclude took away is in none of these counts.
    EXPECT_THAT(r.err, HasSubstr("1 done, 0 failed, 1 skipped, 2 of the game's own left out;")) << r.err;
    EXPECT_FALSE(fs::exists(given + ".uz"));

    // Without --exclude the -beta package runs too, which makes four. The .uz files in the folder,
    // the first run's among them, are passed over without being counted as skipped, since here
    // none is given by name.
    const Result all = run({"--game", m_game, "--include-stock", "--quiet", m_maps});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(all.out.empty()) << "quiet prints no record of a file done: " << all.out;
    EXPECT_EQ(linesOf(all.err).size(), 1u) << all.err;
    EXPECT_THAT(all.err, HasSubstr("4 done, 0 failed, 0 skipped;")) << all.err;
}

} // namespace
} // namespace clitest
