// The .uz codec's speed and memory in one run: the encoder against the
// test-only reference encoder, against `bzip2 -9`, and the peak memory of a
// 64 MB input. Prints a table; bench/README.md keeps the figures.
//
//   bench_uz [--reference-limit SECONDS]   (default 120; 0: no limit)
//
// A reference run that passes the limit is stopped; its ratio is then a
// lower bound, marked ">".
#include "package_like.h"
#include "uz/reference_encoder.h"
#include "uz/uz.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using bench::Bytes;
using bench::packageLike;
using Clock = std::chrono::steady_clock;

Bytes periodic(std::size_t size)
{
    static const char period[] = "Mossvane";
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(period[i % 8]);
    return out;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few runs of f, in seconds.
template <class F>
double bestOf(int runs, F&& f)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    bool stopped = false;
    int status = -1;
};

// Runs the command as a child of this small process, with stdout on the
// null device, and writes its seconds, peak and status to out: the measured
// child starts from this process's few MB, not from the bench's own memory,
// which a child spawned straight from it would count as its peak.
int measureMain(const std::string& out, char** command)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::ofstream(out) << secondsSince(start) << ' ' << usage.ru_maxrss << ' '
                       << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << '\n';
    return 0;
}

std::string g_self;

// Starts the command with stdout on the null device; stops it after limit
// seconds (0: never). Its peak memory comes from wait4, through a small
// measuring process (measureMain) when no limit is set.
ChildRun runChild(const std::vector<std::string>& args, double limit = 0);

ChildRun measuredRun(const std::vector<std::string>& args)
{
    const std::string out = "/tmp/mossvane-bench-uz-measure-" + std::to_string(getpid());
    std::vector<std::string> wrapped{g_self, "--measure", out};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    runChild(wrapped, -1);
    ChildRun run;
    std::ifstream(out) >> run.seconds >> run.peakKb >> run.status;
    std::remove(out.c_str());
    return run;
}

ChildRun runChild(const std::vector<std::string>& args, double limit)
{
    if (limit == 0)
        return measuredRun(args);
    if (limit < 0)
        limit = 0;
    std::vector<std::string> strings = args;
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildRun run;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, limit > 0 ? WNOHANG : 0, &usage);
        if (done == pid)
            break;
        if (limit > 0 && secondsSince(start) > limit && !run.stopped) {
            kill(pid, SIGKILL);
            run.stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.seconds = secondsSince(start);
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The best time of a few runs of the command, as the measuring process
// timed it.
double bestChild(int runs, const std::vector<std::string>& args)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, runChild(args).seconds);
    return best;
}

void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The period with one byte in about a thousand changed: repetitive enough
// to make a general sort slow, not so much that every comparison runs to
// the end.
Bytes nearPeriodic(std::size_t size)
{
    Bytes out = periodic(size);
    std::mt19937 random(5);
    for (std::size_t i = random() % 1000; i < size; i += 1 + random() % 2000)
        out[i] = static_cast<std::uint8_t>(random());
    return out;
}

Bytes dataOf(const std::string& kind)
{
    if (kind == "near256")
        return nearPeriodic(256 << 10);
    if (kind == "periodic64")
        return periodic(64 << 10);
    if (kind == "periodic256")
        return periodic(256 << 10);
    if (kind == "mixed2")
        return packageLike(2 << 20, 1);
    if (kind == "mixed20")
        return packageLike(20 << 20, 3);
    return packageLike(64 << 20, 2);
}

// The child's side: one encoding of one input, for its time or its memory.
int childMain(const std::string& what, const std::string& kind)
{
    if (what == "--decompress") {
        std::ifstream in(kind, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return uz::decompress(file).data.empty() ? 1 : 0;
    }
    const Bytes data = dataOf(kind);
    if (what == "--reference")
        return uzreference::compress("bench.u", data).empty() ? 1 : 0;
    if (what == "--compress")
        return uz::compress("bench.u", data).empty() ? 1 : 0;
    if (what == "--compress-checked")
        return uz::decodesTo(uz::compress("bench.u", data), "bench.u", data) ? 0 : 1;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    g_self = self;
    if (argc > 3 && std::string(argv[1]) == "--measure")
        return measureMain(argv[2], argv + 3);
    if (argc == 3 && std::string(argv[1]).starts_with("--") && std::string(argv[1]) != "--reference-limit")
        return childMain(argv[1], argv[2]);
    double limit = 120;
    if (argc == 3)
        limit = std::atof(argv[2]);

    std::printf("Encoder, with its check, against the reference (best of 5 for the encoder; the reference once, "
                "in a child):\n");
    std::printf("%-22s %12s %14s %10s\n", "input", "encoder s", "reference s", "ratio");
    for (const std::string kind : {"periodic64", "periodic256", "near256", "mixed2"}) {
        const Bytes data = dataOf(kind);
        // One thread, with the map that mossvane-uz's check decodes through.
        const double fast = bestOf(5, [&] {
            uz::BlockMap map;
            uz::decodesTo(uz::compress("bench.u", data, 1, &map), "bench.u", data, 1, map);
        });
        const ChildRun reference = runChild({self, "--reference", kind}, limit);
        std::printf("%-22s %12.4f %13.2f%s %9s%.0fx\n", kind.c_str(), fast, reference.seconds,
                    reference.stopped ? "+" : " ", reference.stopped ? ">" : "", reference.seconds / fast);
    }

    const std::string dir = "/tmp/mossvane-bench-uz-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    const std::string mixed = dir + "/Mixed.u";
    const Bytes mixedData = dataOf("mixed2");
    writeFile(mixed, mixedData);
    std::printf("\nThe 2 MB mixed file against bzip2 -9 (processes, best of 5):\n");
    const double bzip = bestChild(5, {"bzip2", "-9", "-c", mixed});
    const double tool = bestChild(5, {MOSSVANE_UZ_PATH, "compress", mixed});
    const double inProcess = bestOf(5, [&] { uz::compress("Mixed.u", mixedData); });
    const double decode = bestOf(5, [&, file = uz::compress("Mixed.u", mixedData)] { uz::decompress(file); });
    std::printf("  bzip2 -9 -c                        %.4f s\n", bzip);
    std::printf("  mossvane-uz compress (with check)  %.4f s  (%.2fx bzip2's time)\n", tool, tool / bzip);
    std::printf("  uz::compress alone                 %.4f s  (%.2fx)\n", inProcess, inProcess / bzip);
    std::printf("  uz::decompress alone               %.4f s  (%.1f ms per MB)\n", decode, decode * 1000 / 2);
    std::printf("  .uz size %zu bytes of %zu\n", uz::compress("Mixed.u", mixedData).size(), mixedData.size());

    // The program on every core against one, and one core against bzip2 -9
    // on that core.
    const std::string twenty = dir + "/Twenty.u";
    writeFile(twenty, dataOf("mixed20"));
    const unsigned cores = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    const auto toolRun = [&](const std::string& cpus, unsigned threads) {
        return bestChild(3,
                         {"taskset", "-c", cpus, MOSSVANE_UZ_PATH, "compress", "-j", std::to_string(threads), twenty});
    };
    const std::string allCpus = "0-" + std::to_string(cores - 1);
    const double many = toolRun(allCpus, cores);
    const double alone = toolRun(allCpus, 1);
    const double oneCore = toolRun("0", 1);
    const double bzipOne = bestChild(3, {"taskset", "-c", "0", "bzip2", "-9", "-c", twenty});
    std::printf("\nmossvane-uz compress (with its check) on the 20 MB package-like file, best of 3:\n");
    std::printf("  -j %u on cores %s   %.3f s  (%.2fx faster than -j 1)\n", cores, allCpus.c_str(), many, alone / many);
    std::printf("  -j 1 on the same   %.3f s\n", alone);
    std::printf("  -j 1 on core 0     %.3f s  (%.2fx bzip2 -9's time there, %.3f s)\n", oneCore, oneCore / bzipOne,
                bzipOne);

    std::printf("\nPeak memory, 64 MB package-like input (compress's limit 2 x 64 MB + 32 MB = 160 MB):\n");
    const ChildRun compress = runChild({self, "--compress", "mixed64"});
    const std::string big = dir + "/Big.u";
    writeFile(big, dataOf("mixed64"));
    const ChildRun program = runChild({MOSSVANE_UZ_PATH, "compress", big});
    const ChildRun programOne = runChild({MOSSVANE_UZ_PATH, "compress", "-j", "1", big});
    const ChildRun decompress = runChild({self, "--decompress", big + ".uz"});
    const ChildRun programBack = runChild({MOSSVANE_UZ_PATH, "decompress", "--force", big + ".uz"});
    runChild({"sh", "-c", "bzip2 -9 -c '" + big + "' > '" + big + ".bz2'"});
    const ChildRun bunzip = runChild({"bzip2", "-d", "-c", big + ".bz2"});
    struct stat packed {};
    stat((big + ".uz").c_str(), &packed);
    std::printf("  the .uz: %lld MB\n", static_cast<long long>(packed.st_size) >> 20);
    std::printf("  uz::compress, input held              %ld MB\n", compress.peakKb / 1024);
    std::printf("  uz::decompress, file and output held  %ld MB\n", decompress.peakKb / 1024);
    std::printf("  mossvane-uz compress                  %ld MB (%.2f s)\n", program.peakKb / 1024, program.seconds);
    std::printf("  mossvane-uz compress -j 1             %ld MB (%.2f s)\n", programOne.peakKb / 1024,
                programOne.seconds);
    const ChildRun programBackOne = runChild({MOSSVANE_UZ_PATH, "decompress", "-j", "1", "--force", big + ".uz"});
    std::printf("  mossvane-uz decompress -j 1           %ld MB (%.2f s)\n", programBackOne.peakKb / 1024,
                programBackOne.seconds);
    std::printf("  mossvane-uz decompress                %ld MB (%.2f s; bunzip2 of its .bz2 %.2f s)\n",
                programBack.peakKb / 1024, programBack.seconds, bunzip.seconds);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
