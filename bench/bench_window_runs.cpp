// Runs through the real main window on Qt's offscreen platform, with its event
// loop turning: the CPU that a window spends while nine jobs hang, and the
// scaling run of bench_runs with the completions coming through the window's
// queued calls instead of a thread that waits in the bridge.
#include "app/errorbox.h"
#include "config/settings.h"
#include "app/speedbutton.h"
#include "app/spinedit.h"
#include "app/unti_main.h"
#include "app/window_controls.h"
#include "bench_runs.h"
#include "scaling_limits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

using namespace windowcontrols;

namespace {

using bench::Clock;
using bench::millisecondsBetween;

// A window whose settings name the game folder and the job limit, shown and
// past its first listing.
class RunWindow {
public:
    RunWindow(const bench::RunFolder& folder, int limit) : m_settingsFile(folder.root() + "Mossvane.ini")
    {
        config::writeSettings(m_settingsFile, {folder.gameDir(), limit});
        m_window = std::make_unique<Tfrm_UZ_main>(m_settingsFile);
        // No question to the update server: a benchmark stays off the network.
        tmr_VerCheck(*m_window)->stop();
        m_window->show();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (m_window->gameDirectory() != folder.gameDir() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~RunWindow()
    {
        // Nothing may run on after the benchmark.
        if (m_window->isRunning()) {
            btn_Abort(*m_window)->click();
            waitForIdle(std::chrono::seconds(10));
        }
        m_window.reset();
    }
    RunWindow(const RunWindow&) = delete;
    RunWindow& operator=(const RunWindow&) = delete;

    Tfrm_UZ_main& operator*() { return *m_window; }
    Tfrm_UZ_main* operator->() { return m_window.get(); }

    // Lets the event loop run until the window is idle again. It sleeps
    // until the next event: a completion, or the tick that watches the time
    // limit. (processEvents with a time limit would not sleep: it drops
    // WaitForMoreEvents and spins, and a spinning window thread takes a core
    // from the tools.)
    bool waitForIdle(std::chrono::milliseconds limit)
    {
        QTimer tick;
        tick.start(100);
        const auto deadline = Clock::now() + limit;
        while (m_window->isRunning()) {
            if (Clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    std::string m_settingsFile;
    std::unique_ptr<Tfrm_UZ_main> m_window;
};

// Nine jobs that never end; then ten seconds of the window's event loop, a
// QEventLoop that a QTimer ends, while the nine wait. Reported: the CPU time
// of the whole program in that while, every thread counted, as a share of the
// wall time. Abort all ends the nine afterwards.
void BM_WindowIdleCpu(benchmark::State& state)
{
    const bench::RunFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < jobs::kSlotCount; ++i)
        paths.push_back(folder.package(i, "hang"));
    RunWindow window(folder, jobs::kSlotCount);
    window->jobsController().addFiles(paths);

    double cpuSum = 0;
    double wallSum = 0;
    double switchSum = 0;
    for (auto _ : state) {
        btn_Comprez(*window)->click();
        const auto started = Clock::now() + std::chrono::seconds(10);
        while (bench::processesNaming(folder.root()).size() < paths.size() && Clock::now() < started)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!window->isRunning() || bench::processesNaming(folder.root()).size() != paths.size()) {
            state.SkipWithError("the nine tools did not start");
            break;
        }
        // Whatever the start left queued is not part of the wait.
        QCoreApplication::processEvents();

        QEventLoop loop;
        QTimer::singleShot(std::chrono::seconds(10), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        const double cpuBefore = bench::processCpuMilliseconds();
        const long switchesBefore = bench::contextSwitches();
        const auto start = Clock::now();
        loop.exec();
        const double wall = millisecondsBetween(start, Clock::now());
        cpuSum += bench::processCpuMilliseconds() - cpuBefore;
        switchSum += static_cast<double>(bench::contextSwitches() - switchesBefore);
        wallSum += wall;
        state.SetIterationTime(wall / 1000.0);

        if (!window->isRunning())
            state.SkipWithError("the run ended while its jobs hung");
        btn_Abort(*window)->click();
        if (!window.waitForIdle(std::chrono::seconds(10))) {
            state.SkipWithError("Abort all did not end the run");
            break;
        }
        if (!bench::processesNaming(folder.root()).empty())
            state.SkipWithError("tools left running after Abort all");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpuSum / runs;
    state.counters["cpu_pct"] = 100.0 * cpuSum / wallSum;
    state.counters["switches"] = switchSum / runs;
}
BENCHMARK(BM_WindowIdleCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// bench_runs' BM_RunScaling through the window: Comprez clicked, the event
// loop turning until the caption says "(done)", against xargs -P K on the same
// files in the same iteration, the two taking turns in going first.
void BM_WindowRunScaling(benchmark::State& state)
{
    const int limit = static_cast<int>(state.range(0));
    const bench::ScalingFolder files;
    RunWindow window(files.folder, limit);
    window->jobsController().addFiles(files.paths);

    const auto ours = [&] {
        const auto start = Clock::now();
        btn_Comprez(*window)->click();
        if (!window.waitForIdle(std::chrono::minutes(2)))
            state.SkipWithError("the run did not end");
        const double elapsed = millisecondsBetween(start, Clock::now());
        for (std::size_t i = 0; i < window->jobList().count(); ++i) {
            const std::string& after = window->jobList().row(i).after;
            if (after.empty() || after == "[ERROR]") {
                state.SkipWithError(("row " + std::to_string(i) + " ended with '" + after + "'").c_str());
                break;
            }
        }
        return elapsed;
    };
    const auto theirs = [&] {
        int status = 0;
        const double elapsed = bench::xargsRun(files, limit, status);
        if (status != 0)
            state.SkipWithError(("xargs ended with status " + std::to_string(status)).c_str());
        return elapsed;
    };

    double windowSum = 0;
    double xargsSum = 0;
    double cpuSum = 0;
    std::int64_t turn = 0;
    for (auto _ : state) {
        double mine = 0;
        // xargs runs as a child and is not in our own CPU time.
        const double cpuBefore = bench::processCpuMilliseconds();
        if (turn++ % 2 == 0) {
            mine = ours();
            xargsSum += theirs();
        } else {
            xargsSum += theirs();
            mine = ours();
        }
        cpuSum += bench::processCpuMilliseconds() - cpuBefore;
        windowSum += mine;
        state.SetIterationTime(mine / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    const double ideal = std::ceil(static_cast<double>(bench::kScalingJobs) / limit) * bench::kJobMilliseconds;
    state.counters["makespan_ms"] = windowSum / runs;
    state.counters["xargs_ms"] = xargsSum / runs;
    state.counters["ideal_ms"] = ideal;
    state.counters["vs_xargs"] = windowSum / xargsSum;
    state.counters["vs_ideal"] = windowSum / runs / ideal;
    state.counters["cpu_ms"] = cpuSum / runs;
}
BENCHMARK(BM_WindowRunScaling)->Apply(bench::scalingLimits)->Iterations(2);

} // namespace
