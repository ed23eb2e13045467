// mossvane-cli as a server runs it: the real program, started as a child on a
// folder of 200 files that each take the stand-in tool 50 ms, against
// `xargs -P K` running the same tool on the same files in the same
// iteration: the makespan, and the CPU that each spends per job besides the
// tools' own.
#include "bench_runs.h"
#include "package_like.h"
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

// What --verify adds: `mossvane-cli --builtin -j 1` on 8 package-like files
// of 4 MB each, with and without reading each .uz back. The time reported is
// the program's wall time per MB of the files.
void BM_CliVerify(benchmark::State& state)
{
    constexpr int kFiles = 8;
    constexpr std::size_t kFileSize = std::size_t{4} << 20;
    const bool verify = state.range(0) != 0;
    const testsupport::TempDir temp;
    const std::string maps = temp.dir("Maps");
    for (int i = 0; i < kFiles; ++i) {
        const bench::Bytes data = bench::packageLike(kFileSize, static_cast<unsigned>(i + 1));
        temp.file("Maps/DM-Verify" + std::to_string(i) + ".unr", std::string(data.begin(), data.end()));
    }
    std::vector<std::string> args{MOSSVANE_CLI_PATH, "--builtin", "-j", "1", maps};
    if (verify)
        args.insert(args.begin() + 1, "--verify");
    ProcessCost sum;
    for (auto _ : state) {
        const ProcessCost cost = bench::runProcessMeasured(args);
        if (cost.status != 0)
            state.SkipWithError(("mossvane-cli ended with status " + std::to_string(cost.status)).c_str());
        sum.wallMs += cost.wallMs;
        sum.ownCpuMs += cost.ownCpuMs;
        sum.childrenCpuMs += cost.childrenCpuMs;
        state.SetIterationTime(cost.wallMs / 1000.0);
    }
    const double megabytes = static_cast<double>(state.iterations()) * kFiles * static_cast<double>(kFileSize >> 20);
    state.counters["wall_ms_per_mb"] = sum.wallMs / megabytes;
    state.counters["cli_cpu_ms_per_mb"] = sum.ownCpuMs / megabytes;
    state.counters["tool_cpu_ms_per_mb"] = sum.childrenCpuMs / megabytes;
}
BENCHMARK(BM_CliVerify)
    ->ArgName("verify")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One big file last in name order, as a texture pack's ZZ-Huge.utx: `mossvane-cli
// --builtin -j 15` on 60 package-like files of 256 KB to 2 MB and one of
// 30 MB, against `xargs -P 15 -n 1 mossvane-uz compress` on the same files in
// name order, the two taking turns. Started last, the big file would end the
// run alone; the program starts the largest files first.
void BM_CliBigFileLast(benchmark::State& state)
{
    constexpr int kLimit = 15;
    constexpr int kSmall = 60;
    const testsupport::TempDir temp;
    const std::string maps = temp.dir("Textures");
    std::vector<std::string> names;
    for (int i = 0; i < kSmall; ++i) {
        const std::size_t size = (std::size_t{256} << 10) * static_cast<std::size_t>(1 + i % 8);
        const bench::Bytes data = bench::packageLike(size, static_cast<unsigned>(i + 1));
        char name[32];
        std::snprintf(name, sizeof name, "Tex%02d.utx", i);
        names.emplace_back(name);
        temp.file("Textures/" + names.back(), std::string(data.begin(), data.end()));
    }
    const bench::Bytes huge = bench::packageLike(std::size_t{30} << 20, 999);
    names.emplace_back("ZZ-Huge.utx");
    temp.file("Textures/ZZ-Huge.utx", std::string(huge.begin(), huge.end()));
    std::string list;
    for (const std::string& name : names)
        list += maps + name + "\n";
    const std::string listFile = temp.file("list.txt", list);
    const std::string uz = std::string(MOSSVANE_CLI_PATH).substr(0, std::string(MOSSVANE_CLI_PATH).rfind('/') + 1)
        + "mossvane-uz";

    const auto cli = [&] {
        return bench::runProcessMeasured({MOSSVANE_CLI_PATH, "--builtin", "-j", std::to_string(kLimit), maps});
    };
    const auto xargs = [&] {
        return bench::runProcessMeasured({"xargs", "-P", std::to_string(kLimit), "-n", "1", uz, "compress"}, listFile);
    };
    double ours = 0;
    double theirs = 0;
    std::int64_t turn = 0;
    for (auto _ : state) {
        bench::ProcessCost mine;
        bench::ProcessCost other;
        if (turn++ % 2 == 0) {
            mine = cli();
            other = xargs();
        } else {
            other = xargs();
            mine = cli();
        }
        if (mine.status != 0 || other.status != 0)
            state.SkipWithError("a run failed");
        ours += mine.wallMs;
        theirs += other.wallMs;
        state.SetIterationTime(mine.wallMs / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["makespan_ms"] = ours / runs;
    state.counters["xargs_ms"] = theirs / runs;
    state.counters["vs_xargs"] = ours / theirs;
}
BENCHMARK(BM_CliBigFileLast)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
