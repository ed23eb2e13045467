#pragma once

// What the run benchmarks share: a game folder with the stand-in tool and a
// folder of package files whose content tells the tool what to do, a view that
// does nothing but keep the time of each launch and completion, and a look at
// /proc for the tool's processes, our zombies, descriptors and threads.
#include "gamedir/game_directory.h"
#include "jobs/completion_bridge.h"
#include "jobs/jobs_controller.h"
#include "jobs/jobs_view.h"
#include "support/process_table.h"
#include "support/standin.h"
#include "support/tempdir.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A game folder with the stand-in as System/ucc.exe, and package files below
// Maps/ named job0000.unr, job0001.unr, ... so that a file's name alone tells
// its row.
class RunFolder {
public:
    RunFolder()
    {
        m_gameDir = m_temp.dir("UnrealTournament");
        m_tool = testsupport::installStandinTool(m_gameDir);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& root() const { return m_temp.path(); }
    const std::string& gameDir() const { return m_gameDir; }
    const std::string& tool() const { return m_tool; }

    // A package file whose first line carries the stand-in's words; raw
    // content instead when words is not given.
    std::string package(int number, const std::string& words) const
    {
        return m_temp.file("Maps/" + packageName(number), testsupport::standinContent(words));
    }
    std::string rawPackage(int number, const std::string& content) const
    {
        return m_temp.file("Maps/" + packageName(number), content);
    }
    std::string file(const std::string& relative, const std::string& content) const
    {
        return m_temp.file(relative, content);
    }

    static std::string packageName(int number)
    {
        char name[32];
        std::snprintf(name, sizeof name, "job%04d.unr", number);
        return name;
    }

private:
    testsupport::TempDir m_temp;
    std::string m_gameDir;
    std::string m_tool;
};

// The window as the runs see it, with nothing to show. It keeps when each
// file was given a worker and when its completion was handled, and lets a
// benchmark look at every launch as it happens.
class TimingJobsView final : public jobs::WindowlessView {
public:
    explicit TimingJobsView(int limit) : m_limit(limit) {}

    void cellsChanged(std::size_t row) override
    {
        if (m_controller)
            handled[fileName(m_controller->jobList().row(row).caption)] = Clock::now();
    }
    void setSlotButtonShown(int slot, bool shown) override { slotShown.at(static_cast<std::size_t>(slot - 1)) = shown; }
    void setSlotHint(int slot, const std::string& hint) override
    {
        // The hint is the file's name and " - click to cancel".
        const std::string name = hint.substr(0, hint.find(" - "));
        launched[name] = Clock::now();
        if (onLaunch)
            onLaunch(slot, name);
    }
    void setCaption(const std::string& text) override { caption = text; }
    int jobLimit() const override { return m_limit; }
    void showErrorBox(const std::string& title, const std::string& text) override
    {
        errorBoxes.push_back(title + ": " + text);
    }

    void setLimit(int limit) { m_limit = limit; }
    // Completions are timed by the row's caption, which needs the controller.
    void attach(const jobs::JobsController* controller) { m_controller = controller; }
    void forgetTimes()
    {
        launched.clear();
        handled.clear();
    }

    static std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

    std::map<std::string, Clock::time_point> launched;
    std::map<std::string, Clock::time_point> handled;
    std::array<bool, jobs::kSlotCount> slotShown{};
    std::string caption;
    std::vector<std::string> errorBoxes;
    std::function<void(int slot, const std::string& name)> onLaunch;

private:
    int m_limit;
    const jobs::JobsController* m_controller = nullptr;
};

// The controller, its bridge and its view, with this thread as the window
// thread: completions run when run() or pump() call for them.
struct Scheduler {
    explicit Scheduler(int limit) : view(limit)
    {
        controller = std::make_unique<jobs::JobsController>(view, bridge);
        view.attach(controller.get());
    }
    ~Scheduler()
    {
        // Nothing may run on: end what is left before the bridge closes.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (controller->runningCount() > 0 && Clock::now() < deadline) {
            controller->abort();
            bridge->runPendingFor(std::chrono::milliseconds(20));
        }
    }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs completions until the run is over; false when it is not over
    // within the time given.
    bool runToIdle(std::chrono::milliseconds limit = std::chrono::minutes(2))
    {
        const auto deadline = Clock::now() + limit;
        while (controller->isRunning()) {
            if (Clock::now() > deadline)
                return false;
            bridge->runPendingFor(std::chrono::milliseconds(100));
        }
        return true;
    }

    TimingJobsView view;
    std::shared_ptr<jobs::CompletionBridge> bridge = std::make_shared<jobs::CompletionBridge>();
    std::unique_ptr<jobs::JobsController> controller;
};

// ---- Processes -------------------------------------------------------------

// What one child process cost: its exit status as waitpid gives it (-1 when
// it could not start), its wall time, and the CPU time of the process itself
// (every thread, user and system) and of the children it waited for.
struct ProcessCost {
    int status = -1;
    double wallMs = 0;
    double ownCpuMs = 0;
    double childrenCpuMs = 0;
};

// Starts program with args (argv[0] included), stdin from inputFile (or
// /dev/null), stdout and stderr on /dev/null, and waits for it. The PATH is
// searched. The CPU times are read from /proc/<pid>/stat once it has ended and
// before it is reaped, in clock ticks (10 ms as a rule).
inline ProcessCost runProcessMeasured(const std::vector<std::string>& args, const std::string& inputFile = "/dev/null")
{
    ProcessCost cost;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return cost;
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    cost.wallMs = millisecondsBetween(start, Clock::now());
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (comm) state, then utime stime cutime cstime as fields 14 to 17.
    const auto close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(line.substr(close + 2));
        std::string skip;
        for (int field = 3; field < 14; ++field)
            fields >> skip;
        double utime = 0, stime = 0, cutime = 0, cstime = 0;
        fields >> utime >> stime >> cutime >> cstime;
        const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        cost.ownCpuMs = (utime + stime) * tick;
        cost.childrenCpuMs = (cutime + cstime) * tick;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return cost;
    }
    cost.status = status;
    return cost;
}

inline int runProcess(const std::vector<std::string>& args, const std::string& inputFile = "/dev/null")
{
    return runProcessMeasured(args, inputFile).status;
}

using testsupport::numericEntries;
using testsupport::processesNaming;
using testsupport::readWhole;

// Our children that have ended and were never reaped.
inline std::vector<int> zombieChildren()
{
    std::vector<int> found;
    for (const int pid : numericEntries("/proc")) {
        const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat").value_or("");
        // pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size())
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state == 'Z')
            found.push_back(pid);
    }
    return found;
}

// Open descriptors of this process, less the one that reads the folder.
inline int openDescriptors()
{
    return static_cast<int>(numericEntries("/proc/self/fd").size()) - 1;
}

inline int threadCount()
{
    return static_cast<int>(numericEntries("/proc/self/task").size());
}

// CPU time of this process, every thread, user and system, in milliseconds.
inline double processCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Waits until count tool processes run on files below folder.
inline bool waitForProcesses(const std::string& folder, std::size_t count, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (processesNaming(folder).size() < count) {
        if (Clock::now() > deadline)
            return false;
        usleep(10000);
    }
    return true;
}

// ---- The scaling run -------------------------------------------------------

inline constexpr int kScalingJobs = 200;
inline constexpr int kJobMilliseconds = 50;

// One folder of 200 files that each take the stand-in 50 ms, and the list of
// their paths that xargs reads.
struct ScalingFolder {
    ScalingFolder()
    {
        std::string list;
        for (int i = 0; i < kScalingJobs; ++i) {
            paths.push_back(folder.package(i, "sleep=" + std::to_string(kJobMilliseconds)));
            list += paths.back() + "\n";
        }
        listFile = folder.file("files.txt", list);
    }
    RunFolder folder;
    std::vector<std::string> paths;
    std::string listFile;
};

// The same tool on the same files through `xargs -P limit -n 1 <tool>
// compress`, the list on its stdin.
inline ProcessCost xargsRunMeasured(const ScalingFolder& files, int limit)
{
    return runProcessMeasured({"xargs", "-P", std::to_string(limit), "-n", "1", files.folder.tool(), "compress"},
                              files.listFile);
}

// Its wall time in milliseconds, and its exit status in status.
inline double xargsRun(const ScalingFolder& files, int limit, int& status)
{
    const ProcessCost cost = xargsRunMeasured(files, limit);
    status = cost.status;
    return cost.wallMs;
}

} // namespace bench
