// A long run with every kind of fault mixed in, through the real scheduler and
// real processes of the stand-in tool: 500 jobs that compress, fail with a
// code, write nothing, crash, take their time or hang until their job button
// is clicked, at a job limit that keeps changing. The same list runs three
// times: to its end; with Abort all in the middle; and with a tool that
// cannot start. After each pass every row must show what its file asked for,
// and nothing may be left behind: no tool process, no zombie, no descriptor,
// no thread.
//
// Exits with 1 and lists the faults when any rule is broken; prints a summary
// either way. Usage: bench_soak [seed [rounds]]; round i uses seed + i.
#include "bench_runs.h"

#include <cinttypes>
#include <random>
#include <set>
#include <thread>

#include <sched.h>
#include <sys/stat.h>

namespace {

using bench::Clock;

constexpr int kJobs = 500;

enum class Kind {
    Compress,  // compresses at once
    Sleep,     // compresses after a while
    Empty,     // an empty file: compresses, no ratio
    Plain,     // content the tool does not read as words: compresses
    Exit,      // fails with a code, writes nothing
    ExitWrite, // fails with a code after writing its output
    StaleFail, // fails, and a .uz from before the run lies beside it
    NoOutput,  // exit 0 without output
    Crash,     // dies by a signal
    Hang,      // never ends: its job button is clicked until it does
    Cancelled, // takes a while; its job button is clicked once, early
};

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Compress: return "compress";
    case Kind::Sleep: return "sleep";
    case Kind::Empty: return "empty";
    case Kind::Plain: return "plain";
    case Kind::Exit: return "exit=N";
    case Kind::ExitWrite: return "exit=N write";
    case Kind::StaleFail: return "exit=N, stale .uz";
    case Kind::NoOutput: return "nooutput";
    case Kind::Crash: return "crash";
    case Kind::Hang: return "hang, clicked";
    case Kind::Cancelled: return "sleep, clicked once";
    }
    return "?";
}

bool succeeds(Kind kind)
{
    return kind == Kind::Compress || kind == Kind::Sleep || kind == Kind::Empty || kind == Kind::Plain
        || kind == Kind::Cancelled;
}

struct Job {
    Kind kind = Kind::Compress;
    std::string path;
    std::string name;
    std::int64_t before = 0;
    // Cancelled: how long after its launch its job button is clicked.
    std::chrono::milliseconds clickAfter{0};
};

std::int64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

class Soak {
public:
    explicit Soak(std::uint32_t seed) : m_random(seed), m_scheduler(3) {}

    void setGameDirectory(const std::string& dir)
    {
        m_gameDir = dir;
        m_scheduler.controller->setGameDirectory(dir);
    }

    int run()
    {
        makeJobs();
        m_brokenGameDir = m_folder.gameDir() + "../Broken/";
        m_folder.file("Broken/System/ucc.exe", "not a program\n"); // no execute right: cannot start

        m_scheduler.view.onLaunch = [this](int slot, const std::string& name) { launched(slot, name); };
        setGameDirectory(m_folder.gameDir());
        std::vector<std::string> paths;
        for (const Job& job : m_jobs)
            paths.push_back(job.path);
        m_scheduler.controller->addFiles(paths);
        if (m_scheduler.controller->jobList().count() != m_jobs.size())
            fault("only " + std::to_string(m_scheduler.controller->jobList().count()) + " rows went in");
        for (std::size_t i = 0; i < m_scheduler.controller->jobList().count(); ++i)
            m_byRow.push_back(&m_jobs.at(m_index.at(bench::TimingJobsView::fileName(row(i).caption))));

        // Counted after the list is in, so that only the runs are measured.
        m_fdsBefore = bench::openDescriptors();
        m_threadsBefore = bench::threadCount();

        pass("to the end", false);
        pass("Abort all in the middle", true);
        setGameDirectory(m_brokenGameDir);
        pass("a tool that cannot start", false);

        summary();
        std::printf("%zu faults\n", m_faults.size());
        for (std::size_t i = 0; i < m_faults.size() && i < 40; ++i)
            std::printf("  FAULT %s\n", m_faults[i].c_str());
        return m_faults.empty() ? 0 : 1;
    }

private:
    void fault(const std::string& text) { m_faults.push_back(m_passName + ": " + text); }

    const jobs::JobRow& row(std::size_t i) const { return m_scheduler.controller->jobList().row(i); }
    bool slotBusy(int slot) const { return m_scheduler.view.slotShown.at(static_cast<std::size_t>(slot - 1)); }
    // The name of the file that the slot runs or ran last.
    std::string slotFile(int slot) const
    {
        const auto& files = m_scheduler.controller->slotFiles();
        return bench::TimingJobsView::fileName(files.at(static_cast<std::size_t>(slot - 1)));
    }

    void makeJobs()
    {
        // Weights of the kinds: mostly work that succeeds, a fault in about
        // every third job.
        const std::vector<std::pair<Kind, int>> weights{{Kind::Compress, 30}, {Kind::Sleep, 25},   {Kind::Empty, 2},
                                                        {Kind::Plain, 3},     {Kind::Exit, 8},     {Kind::ExitWrite, 5},
                                                        {Kind::StaleFail, 4}, {Kind::NoOutput, 6}, {Kind::Crash, 5},
                                                        {Kind::Hang, 6},      {Kind::Cancelled, 6}};
        std::vector<int> w;
        for (const auto& entry : weights)
            w.push_back(entry.second);
        std::discrete_distribution<int> pick(w.begin(), w.end());
        for (int i = 0; i < kJobs; ++i) {
            Job job;
            job.kind = weights[static_cast<std::size_t>(pick(m_random))].first;
            job.name = bench::RunFolder::packageName(i);
            const int code = 1 + static_cast<int>(m_random() % 200);
            switch (job.kind) {
            case Kind::Compress: job.path = m_folder.package(i, ""); break;
            case Kind::Sleep: job.path = m_folder.package(i, "sleep=" + std::to_string(5 + m_random() % 40)); break;
            case Kind::Empty: job.path = m_folder.rawPackage(i, ""); break;
            case Kind::Plain: job.path = m_folder.rawPackage(i, std::string(1000 + m_random() % 5000, 'u')); break;
            case Kind::Exit: job.path = m_folder.package(i, "exit=" + std::to_string(code)); break;
            case Kind::ExitWrite: job.path = m_folder.package(i, "exit=" + std::to_string(code) + " write"); break;
            case Kind::StaleFail: job.path = m_folder.package(i, "sleep=5 exit=" + std::to_string(code)); break;
            case Kind::NoOutput: job.path = m_folder.package(i, "nooutput"); break;
            case Kind::Crash: job.path = m_folder.package(i, "crash"); break;
            case Kind::Hang: job.path = m_folder.package(i, "hang"); break;
            case Kind::Cancelled:
                job.path = m_folder.package(i, "sleep=" + std::to_string(150 + m_random() % 150));
                // One in four at the first chance, which may come before its process exists.
                job.clickAfter = std::chrono::milliseconds(m_random() % 4 == 0 ? 0 : 1 + m_random() % 60);
                break;
            }
            job.before = fileSize(job.path);
            m_index[job.name] = m_jobs.size();
            m_jobs.push_back(job);
        }
    }

    // The view reports each launch before the worker exists.
    void launched(int slot, const std::string& name)
    {
        const auto& controller = *m_scheduler.controller;
        if (m_aborted)
            fault("launch of " + name + " after Abort all");
        if (controller.runningCount() >= m_scheduler.view.jobLimit())
            fault("launch of " + name + " with " + std::to_string(controller.runningCount()) + " running at limit "
                  + std::to_string(m_scheduler.view.jobLimit()));
        for (int s = 1; s < slot; ++s) {
            if (!slotBusy(s))
                fault("launch of " + name + " in slot " + std::to_string(slot) + " while slot " + std::to_string(s)
                      + " is free");
        }
        const std::size_t expectedRow = m_launchOrder.size();
        if (expectedRow >= m_byRow.size() || m_byRow[expectedRow]->name != name)
            fault("launch of " + name + " out of row order (launch " + std::to_string(expectedRow) + ")");
        m_launchOrder.push_back(name);
        m_launchTime[name] = Clock::now();
        ++m_launches;
    }

    void prepare()
    {
        m_launchOrder.clear();
        m_launchTime.clear();
        m_clicked.clear();
        m_runningAtAbort.clear();
        m_aborted = false;
        for (const Job& job : m_jobs) {
            if (job.kind == Kind::StaleFail)
                m_folder.file("Maps/" + job.name + ".uz", "stale output of an earlier run");
        }
    }

    void changeLimit()
    {
        const int limit = 1 + static_cast<int>(m_random() % jobs::kSlotCount);
        m_scheduler.view.setLimit(limit);
        m_scheduler.controller->jobLimitChanged();
        m_limitsUsed.insert(limit);
        ++m_limitChanges;
    }

    // What a user clicks between two completions.
    void click()
    {
        auto& controller = *m_scheduler.controller;
        const auto now = Clock::now();
        for (int slot = 1; slot <= jobs::kSlotCount; ++slot) {
            if (!slotBusy(slot))
                continue;
            const std::string name = slotFile(slot);
            const Job& job = m_jobs.at(m_index.at(name));
            const auto age = now - m_launchTime.at(name);
            if (job.kind == Kind::Hang && age > std::chrono::milliseconds(10)) {
                // A click before the process exists does nothing; click again.
                controller.cancelSlot(slot);
                m_clicked.insert(name);
                ++m_clicks;
            } else if (job.kind == Kind::Cancelled && !m_clicked.count(name) && age >= job.clickAfter) {
                controller.cancelSlot(slot);
                m_clicked.insert(name);
                ++m_clicks;
            }
        }
    }

    void pass(const std::string& name, bool abortMidway)
    {
        m_passName = name;
        prepare();
        auto& controller = *m_scheduler.controller;
        const int abortAt = abortMidway ? kJobs / 3 + static_cast<int>(m_random() % (kJobs / 3)) : -1;
        changeLimit();
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::minutes(5);
        controller.start();
        if (!m_scheduler.view.errorBoxes.empty())
            fault("box: " + m_scheduler.view.errorBoxes.back());
        int lastFinished = 0;
        while (controller.isRunning()) {
            if (Clock::now() > deadline) {
                fault("the run did not end in five minutes");
                break;
            }
            m_scheduler.bridge->runPendingFor(std::chrono::milliseconds(2));
            const int busy = static_cast<int>(
                std::count(m_scheduler.view.slotShown.begin(), m_scheduler.view.slotShown.end(), true));
            if (busy != controller.runningCount())
                fault(std::to_string(busy) + " busy slots with RunningCount "
                      + std::to_string(controller.runningCount()));
            if (!controller.isRunning())
                break;
            if (controller.finishedCount() / 20 != lastFinished / 20)
                changeLimit();
            lastFinished = controller.finishedCount();
            if (abortAt >= 0 && !m_aborted && controller.finishedCount() >= abortAt) {
                for (int slot = 1; slot <= jobs::kSlotCount; ++slot) {
                    if (slotBusy(slot))
                        m_runningAtAbort.insert(slotFile(slot));
                }
                controller.abort();
                m_aborted = true;
                continue;
            }
            click();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        check(abortMidway);
        report(seconds);
    }

    void check(bool aborted)
    {
        const auto& controller = *m_scheduler.controller;
        const std::string ending = aborted ? "-=] Mossvane [=-  (aborted)" : "-=] Mossvane [=-  (done)";
        if (m_scheduler.view.caption != ending)
            fault("caption '" + m_scheduler.view.caption + "'");
        if (controller.runningCount() != 0)
            fault("RunningCount " + std::to_string(controller.runningCount()) + " at the end");
        if (controller.finishedCount() != static_cast<int>(m_launchOrder.size()))
            fault(std::to_string(controller.finishedCount()) + " completions for "
                  + std::to_string(m_launchOrder.size()) + " launches");
        if (!aborted && m_launchOrder.size() != m_jobs.size())
            fault("only " + std::to_string(m_launchOrder.size()) + " of the rows ran");

        const bool toolStarts = m_gameDir != m_brokenGameDir;
        const std::set<std::string> started(m_launchOrder.begin(), m_launchOrder.end());
        for (std::size_t i = 0; i < m_byRow.size(); ++i) {
            const Job& job = *m_byRow[i];
            const jobs::JobRow& r = row(i);
            const std::string uz = job.path + ".uz";
            const std::string what = job.name + " (" + kindName(job.kind) + ")";
            if (!started.count(job.name)) {
                if (!aborted)
                    fault(what + " never started");
                if (!r.after.empty() || !r.ratio.empty())
                    fault(what + " never started but shows '" + r.after + "' '" + r.ratio + "'");
                continue;
            }
            // A click, or Abort all, may reach a job that succeeds or come
            // after its end; either way the row must be consistent.
            const bool mayBeCancelled = m_clicked.count(job.name) || m_runningAtAbort.count(job.name);
            const bool error = r.after == "[ERROR]";
            if (!toolStarts || !succeeds(job.kind) || job.kind == Kind::Hang) {
                if (!error)
                    fault(what + " shows '" + r.after + "' instead of [ERROR]");
            } else if (error && !mayBeCancelled) {
                fault(what + " shows [ERROR]");
            }
            if (error) {
                if (!r.ratio.empty())
                    fault(what + " has [ERROR] and the ratio '" + r.ratio + "'");
                // Only "nooutput" leaves the .uz alone, and it has none.
                if (fileSize(uz) >= 0)
                    fault(what + " has [ERROR] but its .uz is still there");
                ++m_outcomes["[ERROR]"];
                if (toolStarts && job.kind == Kind::Cancelled && m_clicked.count(job.name))
                    ++m_outcomes["click ended it"];
                continue;
            }
            const std::int64_t size = fileSize(uz);
            if (size < 0 || r.after != std::to_string(size))
                fault(what + " shows '" + r.after + "' with a .uz of " + std::to_string(size) + " bytes");
            const std::string ratio = job.before == 0 ? std::string()
                                                      : std::to_string(jobs::roundedPercent(size, job.before)) + "%";
            if (r.ratio != ratio)
                fault(what + " shows the ratio '" + r.ratio + "' instead of '" + ratio + "'");
            ++m_outcomes["size"];
            if (job.kind == Kind::Cancelled && m_clicked.count(job.name))
                ++m_outcomes["click missed"];
        }
        m_outcomes["empty"] += static_cast<int>(m_byRow.size() - started.size());

        if (const auto left = bench::processesNaming(m_folder.root()); !left.empty())
            fault(std::to_string(left.size()) + " tool processes left, the first " + std::to_string(left.front()));
        if (const auto zombies = bench::zombieChildren(); !zombies.empty())
            fault(std::to_string(zombies.size()) + " zombies, the first " + std::to_string(zombies.front()));
        const int fds = bench::openDescriptors();
        if (fds != m_fdsBefore)
            fault(std::to_string(fds) + " descriptors open, " + std::to_string(m_fdsBefore) + " before");
        // The workers end just after their hand-over; give them a moment.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (bench::threadCount() != m_threadsBefore && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (bench::threadCount() != m_threadsBefore)
            fault(std::to_string(bench::threadCount()) + " threads, " + std::to_string(m_threadsBefore) + " before");
    }

    void report(double seconds)
    {
        // A single early click misses when it comes before the process exists.
        std::printf("pass \"%s\": %.1f s, %zu launches, %d clicks on %zu jobs (single clicks: %d ended their job, "
                    "%d came too early), %zu running at Abort all, rows: %d size, %d [ERROR], %d empty\n",
                    m_passName.c_str(), seconds, m_launchOrder.size(), m_clicks, m_clicked.size(),
                    m_outcomes["click ended it"], m_outcomes["click missed"], m_runningAtAbort.size(),
                    m_outcomes["size"], m_outcomes["[ERROR]"], m_outcomes["empty"]);
        std::fflush(stdout);
        m_outcomes.clear();
        m_clicks = 0;
    }

    std::mt19937 m_random;
    bench::RunFolder m_folder;
    bench::Scheduler m_scheduler;
    std::string m_brokenGameDir;
    // The game directory of the pass under way.
    std::string m_gameDir;
    std::vector<Job> m_jobs;
    std::map<std::string, std::size_t> m_index;
    std::vector<const Job*> m_byRow;

    std::string m_passName;
    std::vector<std::string> m_launchOrder;
    std::map<std::string, Clock::time_point> m_launchTime;
    std::set<std::string> m_clicked;
    std::set<std::string> m_runningAtAbort;
    bool m_aborted = false;
    std::map<std::string, int> m_outcomes;
    std::set<int> m_limitsUsed;
    int m_limitChanges = 0;
    int m_launches = 0;
    int m_clicks = 0;
    int m_fdsBefore = 0;
    int m_threadsBefore = 0;
    std::vector<std::string> m_faults;

    void summary() const
    {
        std::map<Kind, int> kinds;
        for (const Job& job : m_jobs)
            ++kinds[job.kind];
        std::printf("jobs:");
        for (const auto& [kind, count] : kinds)
            std::printf(" %s %d;", kindName(kind), count);
        std::printf("\nlimit changed %d times, values used:", m_limitChanges);
        for (const int limit : m_limitsUsed)
            std::printf(" %d", limit);
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t seed = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10))
                                        : static_cast<std::uint32_t>(std::random_device{}());
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        std::printf("seed %" PRIu32 ", %d cores\n", seed + static_cast<std::uint32_t>(round), cores);
        Soak soak(seed + static_cast<std::uint32_t>(round));
        result = std::max(result, soak.run());
    }
    return result;
}
