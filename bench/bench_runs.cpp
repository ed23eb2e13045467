// Runs of the stand-in tool through the real scheduler: how close a run of
// 200 jobs of 50 ms comes to the ideal and to `xargs -P K` running the same
// tool on the same files, where the time per job goes, and what a run costs in
// CPU while its jobs only wait.
#include "bench_runs.h"
#include "scaling_limits.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace {

using bench::Clock;
using bench::kJobMilliseconds;
using bench::kScalingJobs;
using bench::millisecondsBetween;
using bench::ScalingFolder;

// Launch to handled completion of each job, less the tool's own 50 ms: the
// cost of a thread, a process start and end, and the hand-over.
struct JobLatency {
    double mean = 0;
    double worst = 0;
};

JobLatency latencyOf(const bench::TimingJobsView& view)
{
    JobLatency latency;
    int count = 0;
    for (const auto& [name, start] : view.launched) {
        const auto end = view.handled.find(name);
        if (end == view.handled.end())
            continue;
        const double extra = millisecondsBetween(start, end->second) - kJobMilliseconds;
        latency.mean += extra;
        latency.worst = std::max(latency.worst, extra);
        ++count;
    }
    if (count > 0)
        latency.mean /= count;
    return latency;
}

double schedulerRun(bench::Scheduler& scheduler, benchmark::State& state)
{
    scheduler.view.forgetTimes();
    const auto start = Clock::now();
    scheduler.controller->start();
    if (!scheduler.runToIdle()) {
        state.SkipWithError("the run did not end");
        return 0;
    }
    const double elapsed = millisecondsBetween(start, Clock::now());
    for (std::size_t i = 0; i < scheduler.controller->jobList().count(); ++i) {
        const std::string& after = scheduler.controller->jobList().row(i).after;
        if (after.empty() || after == "[ERROR]") {
            state.SkipWithError(("row " + std::to_string(i) + " ended with '" + after + "'").c_str());
            break;
        }
    }
    return elapsed;
}

double xargsRun(const ScalingFolder& files, int limit, benchmark::State& state)
{
    int status = 0;
    const double elapsed = bench::xargsRun(files, limit, status);
    if (status != 0)
        state.SkipWithError(("xargs ended with status " + std::to_string(status)).c_str());
    return elapsed;
}

// 200 jobs of 50 ms at job limit K, through JobsController with this thread
// as the window thread, against the ideal ceil(200 / K) x 50 ms and against
// xargs -P K on the same files in the same iteration. The two take turns in
// going first, so neither always finds a warm or a cold cache. The time
// reported is the scheduler's makespan.
void BM_RunScaling(benchmark::State& state)
{
    const int limit = static_cast<int>(state.range(0));
    const ScalingFolder files;
    bench::Scheduler scheduler(limit);
    scheduler.controller->setGameDirectory(files.folder.gameDir());
    scheduler.controller->addFiles(files.paths);

    double schedulerSum = 0;
    double xargsSum = 0;
    double latencySum = 0;
    double worstLatency = 0;
    double cpuSum = 0;
    std::int64_t turn = 0;
    for (auto _ : state) {
        double ours = 0;
        double theirs = 0;
        const double cpuBefore = bench::processCpuMilliseconds();
        if (turn++ % 2 == 0) {
            ours = schedulerRun(scheduler, state);
            theirs = xargsRun(files, limit, state);
        } else {
            theirs = xargsRun(files, limit, state);
            ours = schedulerRun(scheduler, state);
        }
        // xargs runs as a child and is not in our own CPU time.
        cpuSum += bench::processCpuMilliseconds() - cpuBefore;
        const JobLatency latency = latencyOf(scheduler.view);
        latencySum += latency.mean;
        worstLatency = std::max(worstLatency, latency.worst);
        schedulerSum += ours;
        xargsSum += theirs;
        state.SetIterationTime(ours / 1000.0);
    }

    const double runs = static_cast<double>(state.iterations());
    const double ideal = std::ceil(static_cast<double>(kScalingJobs) / limit) * kJobMilliseconds;
    state.counters["makespan_ms"] = schedulerSum / runs;
    state.counters["xargs_ms"] = xargsSum / runs;
    state.counters["ideal_ms"] = ideal;
    state.counters["vs_xargs"] = schedulerSum / xargsSum;
    state.counters["vs_ideal"] = schedulerSum / runs / ideal;
    state.counters["xargs_vs_ideal"] = xargsSum / runs / ideal;
    state.counters["job_extra_ms"] = latencySum / runs;
    state.counters["job_extra_worst_ms"] = worstLatency;
    state.counters["cpu_ms"] = cpuSum / runs;
}
BENCHMARK(BM_RunScaling)->Apply(bench::scalingLimits)->Iterations(3);

// The parts of one job, each on its own, with a tool run that only
// compresses its small file.

// The tool's process alone: posix_spawn and waitpid, as xargs pays it.
void BM_ToolProcess(benchmark::State& state)
{
    const bench::RunFolder folder;
    const std::string file = folder.package(0, "");
    for (auto _ : state) {
        if (bench::runProcess({folder.tool(), "compress", file}) != 0)
            state.SkipWithError("the tool failed");
    }
}
BENCHMARK(BM_ToolProcess)->Unit(benchmark::kMicrosecond);

// A thread that starts and hands a result to this thread, as each worker does
// around its tool.
void BM_WorkerHandOver(benchmark::State& state)
{
    const auto bridge = std::make_shared<jobs::CompletionBridge>();
    for (auto _ : state) {
        bool ran = false;
        std::thread([bridge, &ran] { bridge->handOver([&ran] { ran = true; }); }).detach();
        while (!ran)
            bridge->runPendingFor(std::chrono::seconds(1));
    }
}
BENCHMARK(BM_WorkerHandOver)->Unit(benchmark::kMicrosecond);

// One whole job through the scheduler, from Comprez to the idle switch: the
// worker's thread, the tool's process, the hand-over and the completion's
// file test. Less BM_ToolProcess, what the scheduler adds to each job.
void BM_OneJob(benchmark::State& state)
{
    const bench::RunFolder folder;
    const std::string file = folder.package(0, "");
    bench::Scheduler scheduler(1);
    scheduler.controller->setGameDirectory(folder.gameDir());
    scheduler.controller->addFiles({file});
    for (auto _ : state) {
        scheduler.controller->start();
        if (!scheduler.runToIdle(std::chrono::seconds(10)) || scheduler.controller->jobList().row(0).after == "[ERROR]")
            state.SkipWithError("the job failed");
    }
}
BENCHMARK(BM_OneJob)->Unit(benchmark::kMicrosecond);

// Nine jobs that never end, and ten seconds of waiting for them with this
// thread blocked in the bridge as the window thread would be in its event
// loop: the CPU time the program spends in that while, every thread counted.
void BM_IdleCpu(benchmark::State& state)
{
    const bench::RunFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < jobs::kSlotCount; ++i)
        paths.push_back(folder.package(i, "hang"));
    bench::Scheduler scheduler(jobs::kSlotCount);
    scheduler.controller->setGameDirectory(folder.gameDir());
    scheduler.controller->addFiles(paths);
    double cpuSum = 0;
    double wallSum = 0;
    double switchSum = 0;
    for (auto _ : state) {
        scheduler.controller->start();
        if (!bench::waitForProcesses(folder.root(), paths.size(), std::chrono::seconds(10))) {
            state.SkipWithError("the nine tools did not start");
            break;
        }
        const double cpuBefore = bench::processCpuMilliseconds();
        const long switchesBefore = bench::contextSwitches();
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(10);
        while (Clock::now() < end)
            scheduler.bridge->runPendingFor(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        const double wall = millisecondsBetween(start, Clock::now());
        cpuSum += bench::processCpuMilliseconds() - cpuBefore;
        switchSum += static_cast<double>(bench::contextSwitches() - switchesBefore);
        wallSum += wall;
        state.SetIterationTime(wall / 1000.0);

        scheduler.controller->abort();
        if (!scheduler.runToIdle(std::chrono::seconds(10))) {
            state.SkipWithError("Abort all did not end the run");
            break;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpuSum / runs;
    state.counters["cpu_pct"] = 100.0 * cpuSum / wallSum;
    state.counters["switches"] = switchSum / runs;
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
