#include "jobs/jobs_controller.h"

#include "gamedir/game_directory.h"
#include "jobs/builtin_tool.h"
#include "jobs/completion_bridge.h"
#include "platform/atomicfile.h"
#include "platform/filesystem.h"
#include "platform/folderlock.h"
#include "platform/process.h"
#include "platform/wine.h"
#include "version.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <thread>

namespace jobs {

namespace {

using mossvane::kMainCaption;
using mossvane::kProgramName;
constexpr const char* kErrorTitle = "Error";
constexpr const char* kStartingWine = "  (starting wine)";
constexpr const char* kMissingToolText = "Cannot find the `ucc.exe` file. Please select the UT Base directory.";
constexpr const char* kNoWineText
    = "Wine is needed to run the game's ucc.exe on Linux, and it cannot be found. Install wine and, for the 32-bit "
      "ucc.exe, wine32 (on Debian and Ubuntu: sudo dpkg --add-architecture i386, sudo apt update, then sudo apt "
      "install wine wine32:i386), or select a game directory that holds the Linux ucc-bin.";

std::string missingBuiltinToolText()
{
    return std::string("Cannot find the `") + kBuiltinToolName + "` program beside " + kProgramName + ".";
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.size() - platform::fileNameOf(path).size());
}

std::optional<std::int64_t> parseBefore(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string wineStartFailedText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    const std::string time = ms >= 1000 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
    return "Wine did not finish starting within " + time
        + ", so no file of this run was compressed. The next run tries to start it again.";
}

} // namespace

std::string slotHint(const std::string& path)
{
    return platform::fileNameOf(path) + " - click to cancel";
}

std::int64_t roundedPercent(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        return 0;
    // nearbyint rounds in the default mode: to nearest, halfway to even.
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(a) / static_cast<double>(b) * 100.0));
}

JobsController::JobsController(JobsView& view, std::shared_ptr<CompletionBridge> bridge, int slotCount)
    : m_slotFiles(static_cast<std::size_t>(slotCount))
    , m_slotThreads(static_cast<std::size_t>(slotCount))
    , m_view(view)
    , m_bridge(std::move(bridge))
    , m_slotBusy(static_cast<std::size_t>(slotCount), false)
{
}

JobsController::~JobsController()
{
    m_bridge->close();
}

void JobsController::close()
{
    m_closed = true;
    m_launching = false;
    m_wineDeadline.reset();
    m_bridge->close();
}

// ---- The job list ---------------------------------------------------------

void JobsController::addFiles(const std::vector<std::string>& paths)
{
    const std::size_t before = m_jobs.count();
    std::exception_ptr failure;
    m_view.rowsAboutToChange();
    try {
        m_jobs.addJobFiles(paths);
    } catch (...) {
        failure = std::current_exception(); // told once the view shows what went in
    }
    m_view.rowsChanged();
    if (m_jobs.count() > before)
        rowsInserted();
    selectionChanged();
    if (failure)
        std::rethrow_exception(failure);
}

void JobsController::dropFiles(const std::vector<std::string>& paths)
{
    if (m_running || paths.empty())
        return;
    addFiles(paths);
}

void JobsController::takeRows(const std::vector<std::size_t>& rows)
{
    m_view.rowsAboutToChange();
    try {
        m_jobs.removeRows(rows);
    } catch (...) {
        m_view.rowsChanged();
        throw;
    }
    m_view.rowsChanged();
}

void JobsController::removeRows(const std::vector<std::size_t>& rows)
{
    if (m_jobs.empty())
        return;
    if (!rows.empty())
        takeRows(rows);
    if (!m_running)
        m_view.setComprezEnabled(!m_jobs.empty());
    selectionChanged();
}

void JobsController::removeSelected()
{
    if (m_jobs.empty())
        return;
    removeRows(m_view.selectedRows());
}

void JobsController::removeAll()
{
    if (m_jobs.empty())
        return;
    m_view.selectAllRows();
    removeSelected();
}

void JobsController::keyDown(int key)
{
    if (key == kKeyDelete)
        removeSelected();
}

void JobsController::selectionChanged()
{
    if (m_running)
        return;
    m_view.setRemoveFileEnabled(m_view.hasSelectedRows());
    m_view.setComprezEnabled(!m_jobs.empty());
}

void JobsController::rowsInserted()
{
    if (m_running)
        return;
    m_view.setComprezEnabled(!m_jobs.empty());
}

// ---- Runs -----------------------------------------------------------------

void JobsController::start()
{
    // One run at a time; and a run of no rows would never end.
    if (m_closed || m_running || m_launching || m_jobs.empty())
        return;
    const auto tool = m_runTool ? m_runTool : m_useBuiltinTool ? builtinTool() : gamedir::findGameTool(m_gameDirectory);
    if (!tool) {
        const auto unrunnable = m_useBuiltinTool ? std::nullopt : gamedir::unrunnableGameTool(m_gameDirectory);
        m_view.showErrorBox(kErrorTitle,
                            m_useBuiltinTool ? missingBuiltinToolText()
                                : unrunnable ? gamedir::unrunnableToolText(*unrunnable)
                                             : std::string(kMissingToolText));
        return;
    }
    const bool throughWine = platform::runsThroughWine(tool->path);
    if (throughWine && !platform::wineAvailable()) {
        m_view.showErrorBox(kErrorTitle, kNoWineText);
        return;
    }
    m_tool = *tool;

    m_view.showRunButtons(true);
    m_view.setBusyCursor(true);
    m_abortRequested = false;
    m_view.setListControlsEnabled(false);
    m_running = true;
    m_runningCount = 0;
    m_finishedCount = 0;
    m_view.setCaption(kMainCaption);

    m_view.rowsAboutToChange();
    for (std::size_t i = 0; i < m_jobs.count(); ++i) {
        m_jobs.setAfter(i, {});
        m_jobs.setRatio(i, {});
    }
    m_view.rowsChanged();

    // Two runs, of this program or another, never write into one folder at once.
    lockOutputFolders();
    m_launching = true;
    m_launchEnd = m_jobs.count();
    m_nextRow = 0;
    m_order.clear();
    if (m_largestFirst) {
        m_order.resize(m_launchEnd);
        for (std::size_t i = 0; i < m_launchEnd; ++i)
            m_order[i] = i;
        std::stable_sort(m_order.begin(), m_order.end(), [this](std::size_t a, std::size_t b) {
            return parseBefore(m_jobs.row(a).before).value_or(0) > parseBefore(m_jobs.row(b).before).value_or(0);
        });
    }
    ++m_run;
    m_throughWine = throughWine;
    if (throughWine)
        startWine();
    launchWaitingRows();
}

std::optional<gamedir::GameTool> JobsController::builtinTool() const
{
    return m_builtinToolDirectory ? findBuiltinTool(*m_builtinToolDirectory) : findBuiltinTool();
}

void JobsController::startWine()
{
    // Started by a job, wine's shared server and its start-up helpers would
    // run in that job's process group, and a cancel would end them under the
    // other jobs' feet. A run that comes while wine still starts waits for
    // the same start, and each run waits no longer than the limit.
    if (!m_wineStarting) {
        m_wineStarting = true;
        const std::uint64_t start = ++m_wineStart;
        platform::CommandLine command = platform::wineStartCommand();
        command.endsWithStarter = m_tool.endsWithProgram;
        runInBackground(
            std::move(command), [this, start] { wineStarted(start); }, m_bridge);
    }
    const std::uint64_t run = m_run;
    m_wineDeadline = Deadline::start(
        m_wineStartLimit, [this, run] { wineStartTimedOut(run); }, m_bridge);
    // A new prefix takes many seconds to set up, with no job to show: the
    // caption says what the run waits for.
    m_view.setCaption(std::string(kMainCaption) + kStartingWine);
}

void JobsController::wineStarted(std::uint64_t start)
{
    if (start != m_wineStart)
        return; // a start given up on; a later one is under way or done
    m_wineStarting = false;
    m_wineDeadline.reset();
    if (m_running && m_finishedCount == 0)
        m_view.setCaption(kMainCaption);
    launchWaitingRows();
}

void JobsController::wineStartTimedOut(std::uint64_t run)
{
    if (run != m_run || !m_launching || !m_throughWine || !m_wineStarting)
        return;
    // The start is left running: ended half-way it could leave its prefix
    // broken. The next run starts wine anew.
    m_wineStarting = false;
    m_wineDeadline.reset();
    m_launching = false;
    // No job of the run has started: each fails as one whose tool cannot
    // start, and leaves every file as it was.
    for (; m_nextRow < m_launchEnd; ++m_nextRow)
        failWithoutStart(runRow(m_nextRow), "not started: wine did not finish starting");
    showProgress();
    if (m_runningCount == 0)
        finishRun();
    m_view.showErrorBox(kErrorTitle, wineStartFailedText(m_wineStartLimit));
}

void JobsController::failWithoutStart(std::size_t row, const std::string& reason)
{
    ++m_finishedCount;
    JobOutcome outcome;
    outcome.before = parseBefore(m_jobs.row(row).before).value_or(0);
    outcome.reason = reason;
    m_jobs.setAfter(row, jobCells(outcome).after);
    m_view.cellsChanged(row);
    m_view.jobFinished(row, outcome);
}

void JobsController::lockOutputFolders()
{
    m_folderLocks.clear();
    for (std::size_t row = 0; row < m_jobs.count(); ++row) {
        const std::string folder = folderOf(outputFileName(m_tool, m_jobs.row(row).caption));
        if (!m_folderLocks.count(folder))
            m_folderLocks.emplace(folder, platform::lockFolder(folder, false));
    }
}

std::optional<std::string> JobsController::folderProblem(std::size_t row) const
{
    const std::string folder = folderOf(outputFileName(m_tool, m_jobs.row(row).caption));
    const auto it = m_folderLocks.find(folder);
    if (it == m_folderLocks.end() || it->second.lock)
        return std::nullopt;
    return platform::folderLockProblem(folder, it->second);
}

void JobsController::launchWaitingRows()
{
    while (m_launching) {
        if (m_abortRequested || m_nextRow >= m_launchEnd) {
            m_launching = false;
            return;
        }
        if (m_throughWine && m_wineStarting)
            return; // its end goes on from here
        if (const auto problem = folderProblem(runRow(m_nextRow))) {
            // Another run writes there: this one touches nothing of it.
            failWithoutStart(runRow(m_nextRow++), *problem);
            showProgress();
            if (m_runningCount == 0 && m_nextRow >= m_launchEnd) {
                m_launching = false;
                finishRun();
            }
            continue;
        }
        if (m_runningCount >= m_view.jobLimit())
            return; // the next completion or a higher limit goes on from here
        startJob(runRow(m_nextRow++));
    }
}

void JobsController::startJob(std::size_t row)
{
    std::size_t slot = 0;
    while (slot < m_slotBusy.size() && m_slotBusy[slot])
        ++slot;
    if (slot == m_slotBusy.size())
        return; // cannot happen while the limit is at most the number of slots
    const std::string& path = m_jobs.row(row).caption;
    const int number = static_cast<int>(slot) + 1;
    m_slotBusy[slot] = true;
    m_view.setSlotButtonShown(number, true);
    m_view.setSlotHint(number, slotHint(path));
    m_slotFiles[slot] = path;
    JobStart job{path, parseBefore(m_jobs.row(row).before).value_or(0),
                 platform::fileStamp(outputFileName(m_tool, path))};
    // Mossvane's own tool takes a share of the cores: all of them divided by
    // the jobs running now, this one among them. A run of many files uses one
    // thread a job; its last big file, the machine.
    // The jobs of this launch count as running: they start one after
    // another within it.
    const unsigned cores = platform::usableCores();
    const std::size_t starting = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, m_view.jobLimit())),
                                                       static_cast<std::size_t>(m_runningCount) + 1
                                                           + (m_launchEnd - std::min(m_nextRow, m_launchEnd)));
    job.toolThreads = std::max(1u, cores / static_cast<unsigned>(std::max<std::size_t>(1, starting)));
    m_slotThreads[slot] = TCompressThread::start(
        std::move(job), m_tool, [this](TCompressThread& sender) { CompressThreadDone(sender); }, m_bridge,
        m_outputStep);
    ++m_runningCount;
}

void JobsController::showProgress()
{
    const auto rows = static_cast<std::int64_t>(m_jobs.count());
    const auto percent = static_cast<int>(roundedPercent(m_finishedCount, rows));
    m_view.setCaption(std::string(kMainCaption) + "  (" + std::to_string(percent) + "% completed)");
    m_view.setApplicationTitle(std::string(kProgramName) + " - " + std::to_string(percent) + "%");
}

void JobsController::CompressThreadDone(TCompressThread& sender)
{
    --m_runningCount;
    ++m_finishedCount;
    const auto rows = static_cast<std::int64_t>(m_jobs.count());
    showProgress();

    const std::string& path = sender.fileName();
    for (std::size_t slot = 0; slot < m_slotFiles.size(); ++slot) {
        if (m_slotFiles[slot] == path) {
            m_slotBusy[slot] = false;
            m_view.setSlotButtonShown(static_cast<int>(slot) + 1, false);
        }
    }

    const std::size_t row = m_jobs.find(path);
    if (row != JobList::npos) {
        const JobOutcome& outcome = sender.outcome();
        const JobCells cells = jobCells(outcome);
        m_jobs.setAfter(row, cells.after);
        m_jobs.setRatio(row, cells.ratio);
        if (outcome.failed()) {
            // What the failed job may have written or half-written goes: a
            // new .uz that its check refused, or whatever the game's tool
            // left. A job whose tool never ran, or one that left no new .uz,
            // leaves an earlier run's output as it was; so does a failed
            // run of Mossvane's own tool, which replaces a .uz only by a
            // rename, so an older one is whole.
            const bool mayBeTheJobs = outcome.wroteNew || (outcome.exitCode != 0 && !m_tool.builtin);
            const std::string output = outputFileName(m_tool, path);
            if (outcome.toolStarted && mayBeTheJobs && platform::isFile(output))
                platform::deleteFile(output);
            // Mossvane's own tool ended by a cancel leaves its temporary.
            if (outcome.toolStarted && m_tool.builtin)
                platform::removeStaleTemporaries(output);
        }
        m_view.cellsChanged(row);
        m_view.jobFinished(row, outcome);
    }

    if (m_runningCount == 0 && (m_finishedCount == rows || m_abortRequested))
        finishRun();
    // Completions that arrived together are all handled before the next rows
    // start, so that each of those takes the first slot freed by any of them.
    if (m_bridge->pending() == 0)
        launchWaitingRows();
}

void JobsController::finishRun()
{
    m_wineDeadline.reset();
    m_folderLocks.clear();
    m_view.setCaption(std::string(kMainCaption) + (m_abortRequested ? "  (aborted)" : "  (done)"));
    m_view.setApplicationTitle(kProgramName);
    m_view.showRunButtons(false);
    m_view.setListControlsEnabled(true);
    m_view.setBusyCursor(false);
    m_running = false;
}

void JobsController::cancelSlot(int slot)
{
    if (slot < 1 || static_cast<std::size_t>(slot) > m_slotThreads.size())
        return;
    if (const auto& worker = m_slotThreads[static_cast<std::size_t>(slot - 1)])
        worker->cancel();
}

void JobsController::abort()
{
    m_abortRequested = true;
    for (std::size_t slot = 0; slot < m_slotBusy.size(); ++slot) {
        if (m_slotBusy[slot])
            cancelSlot(static_cast<int>(slot) + 1);
    }
    launchWaitingRows();
    // While wine starts no job runs, so no completion would end the run. Wine
    // goes on starting: ended half-way it would leave its prefix broken.
    if (m_running && m_runningCount == 0)
        finishRun();
}

void JobsController::jobLimitChanged()
{
    launchWaitingRows();
}

} // namespace jobs
