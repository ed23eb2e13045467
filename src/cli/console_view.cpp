/*
 * Prints a run's results as records on one stream, and its messages and a redrawn progress line on
 * another. A finished job passes through jobFinished, which writes the record, then the notes and
 * any failure reason, and updates the tally. The progress line is erased before other text is
 * written, and m_drawn remembers what is on the terminal so that showProgress knows when to draw.
 * Each write is flushed and checked at once, so a failure is noticed at the write that caused it.
 * The controller must be attached before rows or slots can be shown.
 */
#include "cli/console_view.h"

#include "jobs/jobs_controller.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/text.h"

#include <algorithm>
#include <ostream>

namespace cli {

namespace {

constexpr const char* kProgramPrefix = "mossvane-cli: ";
constexpr int kBarWidth = 20;

// Tells the later bytes of a UTF-8 character, of the form 10xxxxxx, from its first: in 0xC3 0xA9
// only the second matches.
bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The high half of the byte comes first: 0x1B gives the digits 1 and b.
void appendHex(std::string& out, unsigned char c)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

// text cut to at most columns characters, never inside one.
std::string cutToColumns(std::string text, std::size_t columns)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i])))
            continue;
        // The cut falls at the start of the first character too many, so the last one kept retains
        // all its bytes. With 3 columns, "abcd" is cut at the d.
        if (characters++ == columns) {
            text.resize(i);
            break;
        }
    }
    return text;
}

} // namespace

std::string escapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Doubled so that a backslash in a name can't be mistaken for the start of an escape.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            appendHex(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            std::size_t next = i;
            const auto decoded = platform::utf8::decode(text, next);
            const char32_t point = decoded.value_or(0);
            const std::size_t length = next - i;
            // Only this one byte is escaped; decoding starts again at the next, so valid text
            // after a bad byte survives.
            if (!decoded) {
                appendHex(out, c);
            } else {
                // C1 controls take two bytes in UTF-8, and each is escaped: U+0085 becomes
                // \xc2\x85.
                if (point >= 0x80 && point <= 0x9F) {
                    for (std::size_t k = 0; k < length; ++k)
                        appendHex(out, static_cast<unsigned char>(text[i + k]));
                } else {
                    out.append(text.substr(i, length));
                }
                i += length;
                // The index already stands behind the whole character, so the step at the loop's
                // end must be skipped.
                continue;
            }
        }
        ++i;
    }
    return out;
}

ConsoleView::ConsoleView(Setup setup, std::ostream& out, std::ostream& err) : m_setup(setup), m_out(out), m_err(err) {}

void ConsoleView::attach(const jobs::JobsController& controller)
{
    // The controller is kept by pointer and must outlive its use here. Every slot starts hidden,
    // and the slot count is fixed from now on.
    m_controller = &controller;
    m_slotShown.assign(controller.slotFiles().size(), false);
}

void ConsoleView::checkWrite(std::ostream& stream)
{
    // A stream that failed once stays failed: what follows is not written.
    const bool isOut = &stream == &m_out;
    if (!stream.fail() || (isOut ? m_outFailed : m_errFailed))
        return;
    // Fetched before anything else, since later calls could replace the system's last error.
    const std::string reason = platform::lastSystemErrorText();
    (isOut ? m_outFailed : m_errFailed) = true;
    if (platform::takeOwnBrokenPipe()) {
        // The reader has gone, as after `| head -1`: a stop, like a signal.
        m_brokenPipe = true;
        return;
    }
    m_outputFailed = true;
    // The flag for out is already set, so the report can't lead back here for the same failure. A
    // failure of err has no other stream to be told on and is only remembered.
    if (isOut)
        report("cannot write the output: " + reason);
}

bool ConsoleView::takeBrokenPipe()
{
    const bool broken = m_brokenPipe;
    m_brokenPipe = false;
    return broken;
}

void ConsoleView::report(const std::string& message)
{
    // The progress line has no line break of its own, so without this the message would be
    // appended to it.
    clearProgress();
    m_err << kProgramPrefix << escapeControls(message) << '\n' << std::flush;
    checkWrite(m_err);
}

void ConsoleView::note(const std::string& message)
{
    if (!m_setup.quiet)
        report(message);
}

void ConsoleView::printRecord(const std::string& caption, const std::string& before, const std::string& after,
                              const std::string& ratio)
{
    clearProgress();
    // Once out has failed, further records are dropped, though the tally in the callers goes on
    // counting.
    if (m_outFailed)
        return;
    // Raw for scripts; on a terminal a name must not command it.
    m_out << (m_setup.escapeRecords ? escapeControls(caption) : caption) << '\t' << before << '\t' << after << '\t'
          << ratio << (m_setup.null ? '\0' : '\n') << std::flush;
    checkWrite(m_out);
}

void ConsoleView::jobFinished(std::size_t row, const jobs::JobOutcome& outcome)
{
    if (!m_controller)
        return;
    const std::string& caption = m_controller->jobList().row(row).caption;
    const jobs::JobCells cells = jobs::jobCells(outcome);
    // Quiet suppresses the records of successes only; a failed file still gets its record.
    if (outcome.failed() || !m_setup.quiet)
        printRecord(caption, std::to_string(outcome.before), cells.after, cells.ratio);
    for (const std::string& text : outcome.notes)
        note(caption + ": " + text);
    m_tally.keptOff += outcome.keptOff ? 1 : 0;
    if (outcome.failed()) {
        ++m_tally.failed;
        report(caption + ": " + outcome.reason);
    } else {
        ++m_tally.done;
        // Byte totals cover successful jobs only, so both sums describe the same files; a missing
        // result size counts as 0.
        m_tally.bytesBefore += outcome.before;
        m_tally.bytesAfter += outcome.after.value_or(0);
    }
}

// Needs an attached controller. The file counts as failed but adds nothing to the byte totals.
void ConsoleView::failUnrun(std::size_t row, const std::string& reason)
{
    const jobs::JobRow& job = m_controller->jobList().row(row);
    printRecord(job.caption, job.before, jobs::kErrorCell, {});
    ++m_tally.failed;
    report(job.caption + ": " + reason);
}

void ConsoleView::setSlotButtonShown(int slot, bool shown)
{
    // Slots are numbered from 1 and the vector from 0; numbers outside the range are ignored.
    if (slot >= 1 && static_cast<std::size_t>(slot) <= m_slotShown.size())
        m_slotShown[static_cast<std::size_t>(slot - 1)] = shown;
}

void ConsoleView::showErrorBox(const std::string&, const std::string& text)
{
    // Nothing is printed here: the text waits for errorText, and a later box replaces it.
    m_errorText = text;
}

std::string ConsoleView::progressText() const
{
    const auto rows = static_cast<std::int64_t>(m_controller->jobList().count());
    const std::int64_t percent = jobs::roundedPercent(m_controller->finishedCount(), rows);
    // Rounds down, so the bar is full only when every row is finished: 3 of 8 rows give 60 / 8 = 7
    // marks and 13 dots. An empty list would otherwise divide by zero.
    const auto filled = static_cast<int>(rows == 0 ? 0 : m_controller->finishedCount() * kBarWidth / rows);
    std::string text = std::to_string(percent) + "% [" + std::string(static_cast<std::size_t>(filled), '#')
        + std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] "
        + std::to_string(m_controller->runningCount()) + " running";
    // The first name shown follows a colon and the others a comma; with no slot shown, neither
    // appears.
    const char* separator = ": ";
    for (std::size_t slot = 0; slot < m_slotShown.size(); ++slot) {
        if (!m_slotShown[slot])
            continue;
        text += separator + escapeControls(platform::fileNameOf(m_controller->slotFiles()[slot]));
        separator = ", ";
    }
    // One column short of the width, so the terminal never wraps the line.
    return cutToColumns(std::move(text), static_cast<std::size_t>(m_setup.columns > 1 ? m_setup.columns - 1 : 1));
}

void ConsoleView::showProgress()
{
    if (!m_setup.progress || !m_controller || !m_controller->isRunning())
        return;
    const std::string text = progressText();
    // An unchanged line is not written again, so frequent calls cost no output.
    if (text == m_drawn)
        return;
    // Returns to the line's start and erases to its end, so a shorter text leaves no remains of a
    // longer one.
    m_err << "\r\x1b[K" << text << std::flush;
    checkWrite(m_err);
    m_drawn = text;
}

void ConsoleView::clearProgress()
{
    if (m_drawn.empty())
        return;
    m_err << "\r\x1b[K" << std::flush;
    checkWrite(m_err);
    // Emptied so that the next showProgress sees a difference and draws again, even if the text is
    // the same as before.
    m_drawn.clear();
}

} // namespace cli
