#include "cli/console_view.h"

#include "jobs/compress_thread.h"
#include "jobs/jobs_controller.h"
#include "platform/atomicfile.h"
#include "platform/filesystem.h"

#include <charconv>
#include <ostream>

namespace cli {

namespace {

constexpr const char* kErrorCell = "[ERROR]";
constexpr const char* kProgramPrefix = "mossvane-cli: ";
constexpr int kBarWidth = 20;

std::int64_t number(const std::string& text)
{
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

ConsoleView::ConsoleView(Setup setup, std::ostream& out, std::ostream& err)
    : m_setup(std::move(setup))
    , m_out(out)
    , m_err(err)
{
}

void ConsoleView::report(const std::string& message)
{
    clearProgress();
    m_err << kProgramPrefix << message << '\n' << std::flush;
}

void ConsoleView::cellsChanged(std::size_t row)
{
    if (!m_controller)
        return;
    const jobs::JobRow& job = m_controller->jobList().row(row);
    std::string after = job.after;
    std::string ratio = job.ratio;
    std::string reason;
    if (after == kErrorCell) {
        reason = failureReason(job.caption);
    } else if (!m_setup.redirectDir.empty()) {
        const std::string output = job.caption + ".uz";
        const std::string target = m_setup.redirectDir + platform::fileNameOf(output);
        if (!platform::moveFileReplacing(output, target)) {
            // A .uz that did not reach the redirect is the job's failure, and
            // goes like a failed job's.
            platform::deleteFile(output);
            after = kErrorCell;
            ratio.clear();
            reason = "cannot move the .uz into " + m_setup.redirectDir;
        }
    }

    clearProgress();
    m_out << job.caption << '\t' << job.before << '\t' << after << '\t' << ratio << '\n' << std::flush;
    if (reason.empty()) {
        ++m_tally.done;
        m_tally.bytesBefore += number(job.before);
        m_tally.bytesAfter += number(after);
    } else {
        ++m_tally.failed;
        report(job.caption + ": " + reason);
    }
}

std::string ConsoleView::failureReason(const std::string& path) const
{
    for (std::size_t slot = 0; slot < m_controller->SlotFiles.size(); ++slot) {
        const auto& worker = m_controller->SlotThreads[slot];
        if (m_controller->SlotFiles[slot] != path || !worker)
            continue;
        if (worker->FExitCode == 0)
            return "no output";
        if (worker->FExitCode == -1)
            return "cannot start";
        if (worker->FExitCode == jobs::kCancelledExitCode && m_controller->AbortRequested)
            return "cancelled";
        return "exit code " + std::to_string(worker->FExitCode);
    }
    return "failed";
}

void ConsoleView::setSlotButtonShown(int slot, bool shown)
{
    if (slot >= 1 && slot <= jobs::kSlotCount)
        m_slotShown[static_cast<std::size_t>(slot - 1)] = shown;
}

void ConsoleView::showErrorBox(const std::string&, const std::string& text)
{
    m_errorText = text;
}

std::string ConsoleView::progressText() const
{
    const auto rows = static_cast<std::int64_t>(m_controller->jobList().count());
    const std::int64_t percent = jobs::roundedPercent(m_controller->FinishedCount, rows);
    const auto filled = static_cast<int>(rows == 0 ? 0 : m_controller->FinishedCount * kBarWidth / rows);
    std::string text = std::to_string(percent) + "% [" + std::string(static_cast<std::size_t>(filled), '#')
        + std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] "
        + std::to_string(m_controller->RunningCount) + " running";
    const char* separator = ": ";
    for (std::size_t slot = 0; slot < m_slotShown.size(); ++slot) {
        if (!m_slotShown[slot])
            continue;
        text += separator + platform::fileNameOf(m_controller->SlotFiles[slot]);
        separator = ", ";
    }
    // One column short of the width, so the terminal never wraps the line.
    const auto room = static_cast<std::size_t>(m_setup.columns > 1 ? m_setup.columns - 1 : 1);
    if (text.size() > room)
        text.resize(room);
    return text;
}

void ConsoleView::showProgress()
{
    if (!m_setup.progress || !m_controller || !m_controller->isRunning())
        return;
    const std::string text = progressText();
    if (text == m_drawn)
        return;
    m_err << "\r\x1b[K" << text << std::flush;
    m_drawn = text;
}

void ConsoleView::clearProgress()
{
    if (m_drawn.empty())
        return;
    m_err << "\r\x1b[K" << std::flush;
    m_drawn.clear();
}

} // namespace cli
