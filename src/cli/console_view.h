#pragma once

#include "jobs/jobs_view.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jobs {
class JobsController;
}

namespace cli {

// What a run came to, for the summary and the exit status.
struct RunTally {
    int done = 0;
    int failed = 0;
    int skipped = 0;
    int unread = 0;     // PATHs and files that could not be read
    int notStarted = 0; // files that a stop left before their start
    int keptOff = 0;    // .uz files larger than their files, deleted instead of redirected
    int stock = 0;      // the game's own packages, left out
    int pruned = 0;     // .uz files of no file of the run, removed from the redirect
    std::int64_t bytesBefore = 0;
    std::int64_t bytesAfter = 0;
};

// text with each control character (C0, DEL, C1), each byte that is no part
// of UTF-8 and each backslash written as an escape (\t, \n, \x1b, \\), so
// that a name can neither break a line apart nor command the terminal.
std::string escapeControls(std::string_view text);

// The jobs core's view on a console. Each finished file is one record on out,
// "path<TAB>before<TAB>after<TAB>ratio" as the window's cells show it, ended
// by a line break or NUL; each failure's reason, each note of a job and the
// messages go to err, and when err is a terminal one progress line there,
// drawn anew by showProgress. It prints what the run hands it and nothing
// else: the run's own steps (publishing to a redirect) come before.
class ConsoleView final : public jobs::WindowlessView {
public:
    struct Setup {
        int jobLimit = 3;
        bool quiet = false;         // only errors and the summary
        bool progress = false;      // err is a terminal
        int columns = 80;           // its width
        bool null = false;          // records end in NUL
        bool escapeRecords = false; // out is a terminal: names in records escaped too
    };

    ConsoleView(Setup setup, std::ostream& out, std::ostream& err);

    // The controller whose rows and slots the lines and the progress show.
    void attach(const jobs::JobsController& controller);

    // A message on err, "mossvane-cli: " first and its control characters
    // escaped, the progress line kept below it.
    void report(const std::string& message);
    // A message that is no error: as report, but not when quiet.
    void note(const std::string& message);
    // Draws the progress line anew when it changed.
    void showProgress();
    // Takes the progress line off the terminal; showProgress draws it again.
    void clearProgress();

    // The row's file fails without a run: its "[ERROR]" record, and why.
    void failUnrun(std::size_t row, const std::string& reason);
    // The text of the error box that the run asked for, empty when none.
    const std::string& errorText() const { return m_errorText; }
    RunTally& tally() { return m_tally; }

    // True once a write to out or err failed for another reason than a
    // broken pipe; a failure of out has been reported on err where it could.
    bool outputFailed() const { return m_outputFailed; }
    // A write failed because its reader has gone: the stop request that this
    // is, taken once.
    bool takeBrokenPipe();

    // ---- jobs::JobsView ----------------------------------------------------
    void jobFinished(std::size_t row, const jobs::JobOutcome& outcome) override;
    void setSlotButtonShown(int slot, bool shown) override;
    int jobLimit() const override { return m_setup.jobLimit; }
    void showErrorBox(const std::string& title, const std::string& text) override;
    // No rows are selected on a console: the run removes rows by number.
    std::vector<std::size_t> selectedRows() const override { return {}; }
    bool hasSelectedRows() const override { return false; }

private:
    std::string progressText() const;
    void printRecord(const std::string& caption, const std::string& before, const std::string& after,
                     const std::string& ratio);
    // Checks the write just made to stream.
    void checkWrite(std::ostream& stream);

    const Setup m_setup;
    std::ostream& m_out;
    std::ostream& m_err;
    const jobs::JobsController* m_controller = nullptr;
    std::vector<bool> m_slotShown;
    std::string m_drawn; // the progress line on the terminal now
    std::string m_errorText;
    RunTally m_tally;
    bool m_outputFailed = false; // a write failed, not for a broken pipe
    bool m_outFailed = false;
    bool m_errFailed = false;
    bool m_brokenPipe = false; // a broken pipe not yet taken
};

} // namespace cli
