#pragma once

#include "jobs/compress_thread.h"
#include "jobs/joblist.h"
#include "jobs/jobs_view.h"
#include "platform/filesystem.h"
#include "platform/folderlock.h"

#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jobs {

class CompletionBridge;

// Key code of the Delete key.
inline constexpr int kKeyDelete = 46;

// The job list's handlers and enable rules, and the runs: the run state, the
// slot table and the launching of workers. Everything here runs on the window
// thread; the workers reach it only through the completion bridge.
//
// Launching is driven by events: Comprez, every completion and every change
// of the job limit start as many of the waiting rows, in list order, as the
// limit allows. Nothing spins while jobs run.
class JobsController final {
public:
    // slotCount: the number of slots, and so the highest job limit; a face
    // without the window's nine job buttons may have more.
    JobsController(JobsView& view, std::shared_ptr<CompletionBridge> bridge, int slotCount = kSlotCount);
    // Closes the bridge: completions still to come are dropped, their tools
    // run on.
    ~JobsController();

    // The window begins to close: from now on no job starts, and the
    // completions still to come are dropped; the tools that run are left to
    // finish. Nothing waits for them.
    void close();
    JobsController(const JobsController&) = delete;
    JobsController& operator=(const JobsController&) = delete;

    // ---- The job list ---------------------------------------------------
    // Each path in turn becomes a row (see JobList::addJobFiles); stops at
    // the first file that cannot be opened and throws "Cannot open file
    // <path>." after the rows before it went in.
    void addFiles(const std::vector<std::string>& paths);
    // Dropped files: ignored during a run.
    void dropFiles(const std::vector<std::string>& paths);
    // Takes the rows (indices into jobList()) out of the list.
    void removeRows(const std::vector<std::size_t>& rows);
    // The view's selected rows, or every row.
    void removeSelected();
    void removeAll();
    // A key pressed in the list: Delete removes the selected rows.
    void keyDown(int key);
    // The view's selection changed, or rows went in: the enable rules.
    void selectionChanged();
    void rowsInserted();

    // ---- Runs -------------------------------------------------------------
    // Starts a run of every row, unless one runs or the tool is missing
    // (which the view's error box tells).
    void start();
    // Cancels the job of slot 1 to the number of slots.
    void cancelSlot(int slot);
    // Abort all: cancels every job and starts no more.
    void abort();
    // The job limit changed: a higher limit starts more jobs at once.
    void jobLimitChanged();

    // How long a run waits for wine to start before its jobs fail. A new
    // prefix takes about 15 s to set up.
    static constexpr std::chrono::milliseconds kWineStartLimit{60000};
    void setWineStartLimit(std::chrono::milliseconds limit) { m_wineStartLimit = limit; }

    // Every later job's worker takes this step after a tool that succeeded
    // and left a new .uz (see OutputStep). None by default.
    void setOutputStep(OutputStep step) { m_outputStep = std::move(step); }

    // The game directory whose tool the next run starts, looked up as it
    // starts; the window sets it whenever its own changes.
    void setGameDirectory(std::string dir) { m_gameDirectory = std::move(dir); }

    // Which compressor the next run starts: the game's tool below the game
    // directory, or Mossvane's own (findBuiltinTool), which needs none.
    void setUseBuiltinTool(bool on) { m_useBuiltinTool = on; }
    bool usesBuiltinTool() const { return m_useBuiltinTool; }
    // Where Mossvane's own compressor is looked for: beside the running
    // program unless set.
    void setBuiltinToolDirectory(std::string dir) { m_builtinToolDirectory = std::move(dir); }

    // The tool that every later run starts, found once by its face, in place
    // of the one that each run looks up.
    void setRunTool(gamedir::GameTool tool) { m_runTool = std::move(tool); }
    // Later runs start their largest files first, so that no big file ends
    // a run alone; otherwise they go in list order.
    void setLargestFirst(bool on) { m_largestFirst = on; }

    bool isRunning() const { return m_running; }
    // True while rows of the current run still wait for a worker.
    bool isLaunching() const { return m_launching; }
    const JobList& jobList() const { return m_jobs; }

    // Run state: the jobs running now and finished in this run, and whether
    // Abort all was clicked (kept until the next run starts).
    std::int32_t runningCount() const { return m_runningCount; }
    std::int32_t finishedCount() const { return m_finishedCount; }
    bool abortRequested() const { return m_abortRequested; }
    // The slot table, slot 1 at index 0: each slot's file and its worker,
    // kept after the job ends until another takes the slot. The job buttons
    // are the view's.
    const std::vector<std::string>& slotFiles() const { return m_slotFiles; }
    const std::vector<std::shared_ptr<TCompressThread>>& slotThreads() const { return m_slotThreads; }

private:
    void CompressThreadDone(TCompressThread& sender);
    // Takes the rows out without the enable rules.
    void takeRows(const std::vector<std::size_t>& rows);
    std::optional<gamedir::GameTool> builtinTool() const;
    void launchWaitingRows();
    void startWine();
    void wineStarted(std::uint64_t start);
    void wineStartTimedOut(std::uint64_t run);
    void startJob(std::size_t row);
    // The row fails as a job whose tool never ran, for that reason.
    void failWithoutStart(std::size_t row, const std::string& reason);
    // Locks the folder that each row's .uz goes into, for the run.
    void lockOutputFolders();
    // Why the row's folder is not this run's to write into, if it is not.
    std::optional<std::string> folderProblem(std::size_t row) const;
    void finishRun();
    // The percentage of rows finished, in the caption and the title.
    void showProgress();

    // The run state and the slot table (see runningCount), declared first:
    // the workers are let go last.
    std::int32_t m_runningCount = 0;
    std::int32_t m_finishedCount = 0;
    bool m_abortRequested = false;
    std::vector<std::string> m_slotFiles;
    std::vector<std::shared_ptr<TCompressThread>> m_slotThreads;
    JobsView& m_view;
    const std::shared_ptr<CompletionBridge> m_bridge;
    JobList m_jobs;
    std::vector<bool> m_slotBusy;
    bool m_running = false;
    bool m_launching = false;
    bool m_closed = false;
    std::size_t m_launchEnd = 0;   // rows of the run, counted at its start
    std::size_t m_nextRow = 0;     // next row to give a worker
    std::string m_gameDirectory;   // see setGameDirectory
    gamedir::GameTool m_tool;      // the tool of the current run
    bool m_throughWine = false;    // the current run's tool runs through wine
    bool m_wineStarting = false;   // a wine start is under way; wine runs wait for it
    std::uint64_t m_wineStart = 0; // the start under way, or the last one
    std::uint64_t m_run = 0;       // the current run, counted
    std::chrono::milliseconds m_wineStartLimit = kWineStartLimit;
    bool m_useBuiltinTool = false;
    std::optional<std::string> m_builtinToolDirectory;
    std::shared_ptr<Deadline> m_wineDeadline; // the current run's wait for wine
    OutputStep m_outputStep;
    std::optional<gamedir::GameTool> m_runTool;
    bool m_largestFirst = false;
    std::vector<std::size_t> m_order; // the rows of the run in launch order; empty: list order
    std::size_t runRow(std::size_t i) const { return m_order.empty() ? i : m_order[i]; }
    // The current run's locks of its output folders, by folder.
    std::map<std::string, platform::FolderLockResult> m_folderLocks;
};

// The hint of a busy job button: the file's name and " - click to cancel".
std::string slotHint(const std::string& path);

// a / b * 100, worked out in floating point and rounded to the nearest
// integer, halfway to even.
std::int64_t roundedPercent(std::int64_t a, std::int64_t b);

} // namespace jobs
