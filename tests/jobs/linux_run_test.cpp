// Runs with the tools that Linux installs have: the game's own Linux builds,
// and the Windows ucc.exe through wine.
#include "jobs/run_fixture.h"

#include "platform/filesystem.h"
#include "support/posix_files.h"
#include "support/real_wine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

#ifndef _WIN32

using testsupport::readFile;

constexpr const char* kCaption = "-=] Mossvane [=-";

namespace fs = std::filesystem;

std::string script(const std::string& path, const std::string& body)
{
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// A native tool runs from its own folder with exactly "compress <file>", as
// the game's server scripts run it, and comes before the ucc.exe beside it.
TEST_F(RunTest, TheNativeToolRunsFromItsFolderWithCompressAndTheFullPath)
{
    const std::string report = temp.path() + "report";
    temp.dir("UnrealTournament/System");
    script(gameDir + "System/ucc-bin", "{ pwd; printf '%s\\n' \"$@\"; } > '" + report + "'\ncp \"$2\" \"$2.uz\"\n");
    const std::string file = package("DM-Deck16.unr");
    add({file});
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(readFile(report), gameDir + "System\ncompress\n" + file + "\n");
    EXPECT_EQ(row(0).after, row(0).before);
    EXPECT_TRUE(logLines("start").empty()) << "ucc.exe ran";
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

TEST_F(RunTest, TheNativeStandInCompressesAndACancelEndsIt)
{
#if defined(__x86_64__)
    const char* const place = "System64/ucc-bin-amd64";
#else
    const char* const place = "System/ucc-bin";
#endif
    fs::remove(gameDir + "System/ucc.exe");
    testsupport::installTool(testsupport::standinToolPath(), gameDir, place);
    const std::string hung = package("b.unr", "hang write");
    add({package("a.unr"), hung, package("c.unr")});
    controller->start();
    ASSERT_TRUE(waitForStarts(3));
    ASSERT_EQ(controller->slotFiles()[1], hung);
    controller->cancelSlot(2);
    ASSERT_TRUE(runToIdle());
    EXPECT_NE(row(0).ratio, "");
    EXPECT_EQ(row(1).after, "[ERROR]");
    EXPECT_FALSE(platform::isFile(hung + ".uz"));
    EXPECT_NE(row(2).ratio, "");
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

// Every row would fail with nothing said: the box tells why, and the window
// stays idle as for a missing tool.
TEST_F(RunTest, AWindowsToolWithoutWineIsToldAndChangesNothing)
{
    temp.file("UnrealTournament/System/ucc.exe", std::string("MZ\x90\0", 4));
    const testsupport::EnvironmentOverride path("PATH", temp.dir("no-wine"));
    add({package("a.unr")});
    const auto captions = view.captions;
    controller->start();
    ASSERT_EQ(view.errorBoxes.size(), 1u);
    EXPECT_EQ(view.errorBoxes[0].rfind("Error: Wine is needed to run the game's ucc.exe on Linux", 0), 0u)
        << view.errorBoxes[0];
    EXPECT_NE(view.errorBoxes[0].find("apt install wine wine32:i386"), std::string::npos) << "how to get it";
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(view.abortShown);
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(view.captions, captions);
    EXPECT_EQ(row(0).after, "");
}

// A wine on PATH whose start ("cmd.exe /c exit 0") holds until the test
// releases it, and which runs the stand-in natively on the file it is given
// in Z: form.
class FakeWineRunTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        temp.file("UnrealTournament/System/ucc.exe", std::string("MZ\x90\0", 4));
        release = temp.path() + "release";
        wineLog = temp.path() + "wine.log";
        const std::string bin = temp.dir("bin");
        script(bin + "wine",
               "if [ \"$1\" = cmd.exe ]; then\n"
               "  echo start >> '"
                   + wineLog
                   + "'\n"
                     "  until [ -e '"
                   + release
                   + "' ]; do sleep 0.01; done\n"
                     "  echo started >> '"
                   + wineLog
                   + "'\n"
                     "  exit 0\n"
                     "fi\n"
                     "file=$(printf '%s' \"$3\" | sed -e 's/^Z://' -e 's/\\\\/\\//g')\n"
                     "exec '"
                   + testsupport::standinToolPath() + "' \"$2\" \"$file\"\n");
        path = std::make_unique<testsupport::EnvironmentOverride>("PATH",
                                                                  bin + ":"
                                                                      + testsupport::environment("PATH").value_or(""));
    }
    void TearDown() override
    {
        // No start may outlive the test, nor look for its release in a
        // folder that is gone.
        releaseWine();
        EXPECT_TRUE(waitUntil([&] { return countOf(readFile(wineLog), "started\n") == wineStarts(); }));
        RunTest::TearDown();
    }
    // Every start, under way or to come, ends.
    void releaseWine() { temp.file("release"); }
    std::size_t wineStarts() const { return countOf(readFile(wineLog), "start\n"); }

    static std::size_t countOf(const std::string& text, const std::string& line)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++count;
        return count;
    }

    std::string release;
    std::string wineLog;
    std::unique_ptr<testsupport::EnvironmentOverride> path;
};

// Wine starts outside every job, before the first one; Abort all while it
// starts ends the run at once and leaves wine starting; the next run waits
// for that same start.
TEST_F(FakeWineRunTest, WineStartsBeforeTheFirstJobAndAbortAllDoesNotWaitForIt)
{
    add({package("a.unr"), package("b.unr")});
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return readFile(wineLog) == "start\n"; }));
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(view.shownSlots(), 0) << "no job before wine has started";
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (starting wine)") << "the window says what it waits for";

    controller->abort();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (aborted)");
    EXPECT_EQ(row(0).after, "");
    EXPECT_EQ(row(1).after, "");

    controller->start();
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(view.shownSlots(), 0);
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (starting wine)");
    releaseWine();
    ASSERT_TRUE(pumpUntil([&] { return lastCaption() != std::string(kCaption) + "  (starting wine)"; }));
    EXPECT_TRUE(lastCaption() == kCaption || lastCaption().find("% completed)") != std::string::npos) << lastCaption();
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(readFile(wineLog), "start\nstarted\n") << "one start for both runs";
    EXPECT_EQ(logLines("start").size(), 2u);
    EXPECT_NE(row(0).ratio, "");
    EXPECT_NE(row(1).ratio, "");
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

// The listed Map.unr beside map.unr and its map.unr.uz: wine, finding no
// Map.unr.uz, would write into map.unr.uz. A name that wine cannot take
// starts nothing either, and an earlier output stays.
TEST_F(FakeWineRunTest, AnOutputThatWineWouldFindInOtherCaseStartsNothingAndTouchesNothing)
{
    const std::string listed = package("Map.unr");
    package("map.unr");
    const std::string others = temp.file("Maps/map.unr.uz", "the other map's output");
    const std::string device = package("nul.unr");
    temp.file("Maps/nul.unr.uz", "earlier");
    const std::string plain = package("b.unr");
    add({listed, device, plain});
    controller->start();
    releaseWine();
    ASSERT_TRUE(runToIdle());

    const auto rowOf = [&](const std::string& file) { return row(controller->jobList().find(file)); };
    EXPECT_EQ(rowOf(listed).after, "[ERROR]");
    EXPECT_EQ(readFile(others), "the other map's output");
    EXPECT_FALSE(platform::isFile(listed + ".uz"));
    EXPECT_EQ(rowOf(device).after, "[ERROR]");
    EXPECT_EQ(readFile(device + ".uz"), "earlier");
    EXPECT_NE(rowOf(plain).ratio, "");
    EXPECT_EQ(logLines("start"), std::vector<std::string>{plain}) << "only b.unr's tool ran";
}

// A wine whose start never ends holds a run no longer than the limit. The
// run's jobs fail, with a message, and leave every file as it was; the next
// run starts wine anew.
TEST_F(FakeWineRunTest, AStartThatNeverEndsFailsTheRunAndTheNextRunTriesAgain)
{
    controller->setWineStartLimit(std::chrono::milliseconds(200));
    const std::string a = package("a.unr");
    temp.file("Maps/a.unr.uz", "earlier");
    add({a, package("b.unr")});
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(row(0).after, "[ERROR]");
    EXPECT_EQ(row(1).after, "[ERROR]");
    EXPECT_EQ(readFile(a + ".uz"), "earlier");
    ASSERT_EQ(view.errorBoxes.size(), 1u);
    EXPECT_EQ(view.errorBoxes[0].rfind("Error: Wine did not finish starting within 200 ms", 0), 0u)
        << view.errorBoxes[0];
    EXPECT_EQ(view.titles.back(), "Mossvane");
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
    EXPECT_TRUE(logLines("start").empty());

    controller->setWineStartLimit(jobs::JobsController::kWineStartLimit);
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return wineStarts() == 2; })) << "the first start still hangs";
    releaseWine();
    ASSERT_TRUE(runToIdle());
    EXPECT_NE(row(0).ratio, "");
    EXPECT_NE(row(1).ratio, "");
    EXPECT_EQ(view.errorBoxes.size(), 1u);
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

// A run whose tool is native has no use for wine and never waits for it.
TEST_F(FakeWineRunTest, ARunWithANativeToolNeverWaitsForAWineStart)
{
    add({package("a.unr")});
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return wineStarts() == 1; }));
    controller->abort();

    testsupport::installStandinTool(gameDir); // a native ucc.exe
    controller->start();
    ASSERT_TRUE(runToIdle());
    EXPECT_NE(row(0).ratio, "");
    EXPECT_EQ(readFile(wineLog), "start\n") << "wine is still starting";
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

// The real wine in a prefix of its own that no wine has used yet: setting it
// up takes many seconds, so scripts/test runs this once (it sets
// MOSSVANE_TEST_COLD_WINE=1 for one of its test runs).
class ColdWineRunTest : public RunTest {
protected:
    void SetUp() override
    {
        if (testsupport::environment("MOSSVANE_TEST_COLD_WINE").value_or("") != "1")
            GTEST_SKIP() << "MOSSVANE_TEST_COLD_WINE is not 1: a new wine prefix takes about 17 s, which scripts/test "
                            "spends once";
        if (const auto missing = testsupport::wine32Missing()) {
            if (testsupport::wineRequired())
                FAIL() << *missing;
            GTEST_SKIP() << *missing;
        }
        RunTest::SetUp();
        prefix = temp.path() + "prefix";
        wine = std::make_unique<testsupport::WineEnvironment>(prefix);
        testsupport::installStandinTool32(gameDir);
    }
    void TearDown() override
    {
        if (!wine)
            return;
        RunTest::TearDown();
        // The prefix's server and helpers, which outlive the jobs for a while.
        EXPECT_EQ(std::system("wineserver -k >/dev/null 2>&1; wineserver -w"), 0);
        wine.reset();
    }

    std::string prefix;
    std::unique_ptr<testsupport::WineEnvironment> wine;
};

TEST_F(ColdWineRunTest, CancellingTheFirstJobLeavesWineToTheOthers)
{
    std::vector<std::string> files = {package("a.unr", "hang")};
    for (const std::string& file : packages('b', 'h', ""))
        files.push_back(file);
    add(files);
    view.limit = 3;
    controller->start();
    // The first job is the one that would start wine in a new prefix.
    ASSERT_TRUE(pumpUntil([&] { return view.slotShown[0]; }, std::chrono::seconds(180)));
    controller->cancelSlot(1);
    ASSERT_TRUE(runToIdle(std::chrono::seconds(120)));
    EXPECT_EQ(row(0).after, "[ERROR]");
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_NE(row(i).ratio, "") << files[i];
    EXPECT_EQ(lastCaption(), std::string(kCaption) + "  (done)");
}

#endif

} // namespace
