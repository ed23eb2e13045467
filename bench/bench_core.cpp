// The costs the user waits for when files come in by the thousand: adding a
// drop of 20,000 files to the job list, listing a folder of 20,000 entries,
// and the caption comparison that both sort with. The raw cost of reading the
// same folder with the standard library is the yardstick.
#include "browser/directory_browser.h"
#include "jobs/joblist.h"
#include "platform/collate.h"
#include "platform/filesystem.h"
#include "bench_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::BenchFolder;
using bench::kFileCount;

// One drop of the first n files onto an empty list; the growth with n shows
// that nothing is quadratic.
void BM_JobListAddFiles(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    const std::vector<std::string> drop(folder.paths().begin(), folder.paths().begin() + state.range(0));
    for (auto _ : state) {
        jobs::JobList list;
        const auto result = list.addFiles(drop);
        if (result.added != drop.size())
            state.SkipWithError("not every file went in");
        benchmark::DoNotOptimize(list.rows().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JobListAddFiles)->Arg(5000)->Arg(10000)->Arg(kFileCount)->Complexity()->Unit(benchmark::kMillisecond);

// The same drop once more onto the full list: every path is a duplicate.
void BM_JobListAddDuplicates(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    jobs::JobList list;
    list.addFiles(folder.paths());
    for (auto _ : state)
        benchmark::DoNotOptimize(list.addFiles(folder.paths()).added);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(folder.paths().size()));
}
BENCHMARK(BM_JobListAddDuplicates)->Unit(benchmark::kMillisecond);

class NullView final : public browser::BrowserView {
public:
    void showEntries(const std::vector<browser::Entry>& entries) override { benchmark::DoNotOptimize(entries.data()); }
    void setCurrentDirLabel(const std::string&) override {}
    std::vector<std::size_t> selectedEntries() const override { return {}; }
    void setAddFileEnabled(bool) override {}
};

class NullSink final : public browser::JobSink {
public:
    void addJobFiles(const std::vector<std::string>&) override {}
};

void BM_ListDirectory(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    const fs::path startDir = fs::current_path();
    NullView view;
    NullSink sink;
    browser::DirectoryBrowser browser(view, sink);
    for (auto _ : state) {
        browser.ListDirectory(folder.dir());
        if (browser.entries().size() != kFileCount + 1)
            state.SkipWithError("the listing is incomplete");
    }
    fs::current_path(startDir);
    state.SetItemsProcessed(state.iterations() * (kFileCount + 1));
}
BENCHMARK(BM_ListDirectory)->Unit(benchmark::kMillisecond);

// What reading the folder costs at least: every name, and with the argument 1
// also a stat of each entry.
void BM_ReadFolderBaseline(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    const bool withStat = state.range(0) != 0;
    for (auto _ : state) {
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.dir())) {
            if (withStat)
                benchmark::DoNotOptimize(fs::status(entry.path()).type());
            else
                benchmark::DoNotOptimize(entry.is_directory());
            benchmark::DoNotOptimize(entry.path().filename().string());
            ++count;
        }
        if (count != kFileCount)
            state.SkipWithError("the folder is incomplete");
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_ReadFolderBaseline)->ArgName("stat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What adding costs at least: opening each file for its size.
void BM_FileSizeBaseline(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    for (auto _ : state) {
        for (const std::string& path : folder.paths())
            benchmark::DoNotOptimize(platform::fileSizeShared(path));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(folder.paths().size()));
}
BENCHMARK(BM_FileSizeBaseline)->Unit(benchmark::kMillisecond);

void BM_CompareCaptions(benchmark::State& state)
{
    // Neighbours in a sorted job list share the folder; directory entries
    // differ early.
    const BenchFolder& folder = BenchFolder::get();
    std::vector<std::string> captions(folder.paths().begin(), folder.paths().begin() + 1000);
    for (const char* entry : {"[..]", "[Maps]", "[System]", "[Textures]", "DM-Deck16][.unr", "CTF-Face.unr",
                              "Botpack.u", "UnrealShare.u", "Ambient.uax", "Foregone.umx"})
        captions.push_back(entry);
    std::shuffle(captions.begin(), captions.end(), std::mt19937(3));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& a = captions[i % captions.size()];
        const std::string& b = captions[(i * 7 + 1) % captions.size()];
        benchmark::DoNotOptimize(platform::compareCaptions(a, b));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareCaptions);

} // namespace

BENCHMARK_MAIN();
