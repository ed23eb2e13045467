// mossvane-cli as a server runs it: the real program, started as a child on a
// folder of 200 files that each take the stand-in tool 50 ms, against
// `xargs -P K` running the same tool on the same files in the same
// iteration: the makespan, and the CPU that each spends per job besides the
// tools' own.
#include "bench_runs.h"
#include "scaling_limits.h"

#include <benchmark/benchmark.h>

namespace {

using bench::kScalingJobs;
using bench::ProcessCost;

ProcessCost cliRun(const bench::ScalingFolder& files, int limit, benchmark::State& state)
{
    const ProcessCost cost = bench::runProcessMeasured({MOSSVANE_CLI_PATH, "--game", files.folder.gameDir(), "-j",
                                                        std::to_string(limit), files.folder.root() + "Maps/"});
    if (cost.status != 0)
        state.SkipWithError(("mossvane-cli ended with status " + std::to_string(cost.status)).c_str());
    return cost;
}

ProcessCost xargsRun(const bench::ScalingFolder& files, int limit, benchmark::State& state)
{
    const ProcessCost cost = bench::xargsRunMeasured(files, limit);
    if (cost.status != 0)
        state.SkipWithError(("xargs ended with status " + std::to_string(cost.status)).c_str());
    return cost;
}

// The two take turns in going first, so neither always finds a warm or a cold
// cache. The time reported is the program's makespan, from its start to its
// exit.
void BM_CliScaling(benchmark::State& state)
{
    const int limit = static_cast<int>(state.range(0));
    const bench::ScalingFolder files;
    ProcessCost ours;
    ProcessCost theirs;
    std::int64_t turn = 0;
    const auto add = [](ProcessCost& sum, const ProcessCost& one) {
        sum.wallMs += one.wallMs;
        sum.ownCpuMs += one.ownCpuMs;
        sum.childrenCpuMs += one.childrenCpuMs;
    };
    for (auto _ : state) {
        ProcessCost cli;
        if (turn++ % 2 == 0) {
            cli = cliRun(files, limit, state);
            add(theirs, xargsRun(files, limit, state));
        } else {
            add(theirs, xargsRun(files, limit, state));
            cli = cliRun(files, limit, state);
        }
        add(ours, cli);
        state.SetIterationTime(cli.wallMs / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    const double jobs = runs * kScalingJobs;
    state.counters["makespan_ms"] = ours.wallMs / runs;
    state.counters["xargs_ms"] = theirs.wallMs / runs;
    state.counters["vs_xargs"] = ours.wallMs / theirs.wallMs;
    state.counters["cpu_per_job_ms"] = ours.ownCpuMs / jobs;
    state.counters["xargs_cpu_per_job_ms"] = theirs.ownCpuMs / jobs;
    state.counters["tool_cpu_per_job_ms"] = ours.childrenCpuMs / jobs;
}
BENCHMARK(BM_CliScaling)->Apply(bench::scalingLimits)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
