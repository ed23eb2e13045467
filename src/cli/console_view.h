#pragma once

#include "jobs/jobs_view.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace jobs {
class JobsController;
}

namespace cli {

// What a run came to, for the summary and the exit status.
struct RunTally {
    int done = 0;
    int failed = 0;
    int skipped = 0;
    int unread = 0; // PATHs and files that could not be read
    std::int64_t bytesBefore = 0;
    std::int64_t bytesAfter = 0;
};

// The jobs core's view on a console. Each finished file is one line on out,
// "path<TAB>before<TAB>after<TAB>ratio" as the window's cells show it; each
// failure's reason and the messages go to err, and when err is a terminal one
// progress line there, drawn anew by showProgress.
class ConsoleView final : public jobs::WindowlessView {
public:
    struct Setup {
        int jobLimit = 3;
        std::string redirectDir; // empty: the .uz stays beside its file
        bool progress = false;   // err is a terminal
        int columns = 80;        // its width
    };

    ConsoleView(Setup setup, std::ostream& out, std::ostream& err);

    // The controller whose rows and slots the lines and the progress show.
    void attach(const jobs::JobsController& controller) { m_controller = &controller; }

    // A message on err, "mossvane-cli: " first, the progress line kept below it.
    void report(const std::string& message);
    // Draws the progress line anew when it changed.
    void showProgress();
    // Takes the progress line off the terminal; showProgress draws it again.
    void clearProgress();

    // The text of the error box that the run asked for, empty when none.
    const std::string& errorText() const { return m_errorText; }
    RunTally& tally() { return m_tally; }

    // ---- jobs::JobsView ----------------------------------------------------
    void cellsChanged(std::size_t row) override;
    void setSlotButtonShown(int slot, bool shown) override;
    int jobLimit() const override { return m_setup.jobLimit; }
    void showErrorBox(const std::string& title, const std::string& text) override;

private:
    // Why the job of the row failed, as its worker's exit code tells.
    std::string failureReason(const std::string& path) const;
    std::string progressText() const;

    const Setup m_setup;
    std::ostream& m_out;
    std::ostream& m_err;
    const jobs::JobsController* m_controller = nullptr;
    std::array<bool, jobs::kSlotCount> m_slotShown{};
    std::string m_drawn; // the progress line on the terminal now
    std::string m_errorText;
    RunTally m_tally;
};

} // namespace cli
