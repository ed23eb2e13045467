#pragma once

#include "gamedir/game_directory.h"
#include "jobs/completion_bridge.h"
#include "jobs/jobs_controller.h"
#include "jobs/jobs_view.h"
#include "support/environment.h"
#include "support/standin.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <map>
#include <thread>
#include <vector>

// The window as the job list and the runs see it, recording what they do.
class FakeJobsView final : public jobs::JobsView {
public:
    void rowsAboutToChange() override { ++rebuilds; }
    void rowsChanged() override {}
    void cellsChanged(std::size_t row) override { changedCells.push_back(row); }
    void jobFinished(std::size_t row, const jobs::JobOutcome& outcome) override { outcomes[row] = outcome; }
    std::vector<std::size_t> selectedRows() const override { return selection; }
    bool hasSelectedRows() const override { return !selection.empty(); }
    void selectAllRows() override
    {
        selection.clear();
        for (std::size_t i = 0; i < rowCount(); ++i)
            selection.push_back(i);
    }
    void setAddFileEnabled(bool enabled) override { addFileEnabled = enabled; }
    void setRemoveFileEnabled(bool enabled) override { removeFileEnabled = enabled; }
    void setComprezEnabled(bool enabled) override { comprezEnabled = enabled; }
    void showRunButtons(bool running) override { abortShown = running; }
    void setListControlsEnabled(bool enabled) override
    {
        listControlsEnabled = enabled;
        if (enabled) {
            addFileEnabled = true;
            removeFileEnabled = true;
        }
    }
    void setSlotButtonShown(int slot, bool shown) override { slotShown.at(static_cast<std::size_t>(slot - 1)) = shown; }
    void setSlotHint(int slot, const std::string& hint) override
    {
        slotHints.at(static_cast<std::size_t>(slot - 1)) = hint;
        startedHints.push_back(hint);
    }
    void setCaption(const std::string& caption) override { captions.push_back(caption); }
    void setApplicationTitle(const std::string& title) override { titles.push_back(title); }
    void setBusyCursor(bool on) override { busy = on; }
    int jobLimit() const override { return limit; }
    void showErrorBox(const std::string& title, const std::string& text) override
    {
        errorBoxes.push_back(title + ": " + text);
    }

    int shownSlots() const { return static_cast<int>(std::count(slotShown.begin(), slotShown.end(), true)); }

    std::function<std::size_t()> rowCount = [] { return std::size_t{0}; };
    int rebuilds = 0;
    std::vector<std::size_t> changedCells;
    std::map<std::size_t, jobs::JobOutcome> outcomes; // the last of each row
    std::vector<std::size_t> selection;
    bool addFileEnabled = false;
    bool removeFileEnabled = false;
    bool comprezEnabled = false;
    bool abortShown = false;
    bool listControlsEnabled = true;
    std::array<bool, jobs::kSlotCount> slotShown{};
    std::array<std::string, jobs::kSlotCount> slotHints{};
    std::vector<std::string> startedHints; // every hint set, in launch order
    std::vector<std::string> captions;
    std::vector<std::string> titles;
    bool busy = false;
    int limit = 3;
    std::vector<std::string> errorBoxes;
};

// A game folder with the stand-in tool, a folder of package files, and a
// controller whose completions this thread runs, as the window thread would.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gameDir = temp.dir("UnrealTournament");
        testsupport::installStandinTool(gameDir);
        logFile = temp.path() + "standin.log";
        testsupport::setEnvironment("MOSSVANE_STANDIN_LOG", logFile);
        bridge = std::make_shared<jobs::CompletionBridge>();
        controller = std::make_unique<jobs::JobsController>(view, bridge);
        controller->setGameDirectory(gameDir);
        view.rowCount = [this] { return controller->jobList().count(); };
    }

    void TearDown() override
    {
        // Nothing may run on after a test: end every tool still there, also
        // one whose process was not yet created at the first try.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (controller->runningCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            for (const auto& worker : controller->slotThreads()) {
                if (worker)
                    worker->cancel();
            }
            bridge->runPendingFor(std::chrono::milliseconds(20));
        }
        controller.reset();
        testsupport::setEnvironment("MOSSVANE_STANDIN_LOG", std::nullopt);
    }

    // A package file whose content makes the stand-in behave as words say.
    std::string package(const std::string& name, const std::string& words = {})
    {
        return temp.file("Maps/" + name, testsupport::standinContent(words));
    }

    // a.unr, b.unr, ... from first to last, all behaving alike.
    std::vector<std::string> packages(char first, char last, const std::string& words)
    {
        std::vector<std::string> files;
        for (char c = first; c <= last; ++c)
            files.push_back(package(std::string(1, c) + ".unr", words));
        return files;
    }

    void add(const std::vector<std::string>& paths) { controller->addFiles(paths); }

    // How long an event may take before the test gives up: a tool started
    // under wine on a loaded machine may take seconds to show.
#ifdef _WIN32
    static constexpr std::chrono::seconds kPatience{30};
#else
    static constexpr std::chrono::seconds kPatience{10};
#endif

    // Runs completions until pred holds; fails the test after limit.
    ::testing::AssertionResult pumpUntil(const std::function<bool()>& pred, std::chrono::seconds limit = kPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "timed out";
            bridge->runPendingFor(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionSuccess();
    }
    // Waits until pred holds without running completions, so that they queue.
    static ::testing::AssertionResult waitUntil(const std::function<bool()>& pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "timed out";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult runToIdle(std::chrono::seconds limit = kPatience)
    {
        return pumpUntil([this] { return !controller->isRunning(); }, limit);
    }
    // Waits until the stand-in has started count runs.
    ::testing::AssertionResult waitForStarts(std::size_t count)
    {
        return pumpUntil([&] { return logLines("start").size() >= count; });
    }

    // The files of the stand-in's log lines of one kind, in order.
    std::vector<std::string> logLines(const std::string& kind) const
    {
        std::vector<std::string> files;
        std::istringstream in(testsupport::readFile(logFile));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(kind + " ", 0) == 0)
                files.push_back(line.substr(kind.size() + 1));
        }
        return files;
    }

    // The most tools the log shows running at once.
    int mostAtOnce() const
    {
        std::istringstream in(testsupport::readFile(logFile));
        std::string line;
        int now = 0;
        int most = 0;
        while (std::getline(in, line)) {
            now += line.rfind("start ", 0) == 0 ? 1 : -1;
            most = std::max(most, now);
        }
        return most;
    }

    const jobs::JobRow& row(std::size_t i) const
    {
        return controller->jobList().row(i);
    }
    std::string lastCaption() const
    {
        return view.captions.empty() ? std::string() : view.captions.back();
    }

    testsupport::TempDir temp;
    std::string gameDir;
    std::string logFile;
    FakeJobsView view;
    std::shared_ptr<jobs::CompletionBridge> bridge;
    std::unique_ptr<jobs::JobsController> controller;
};
