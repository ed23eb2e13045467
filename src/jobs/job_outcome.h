#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jobs {

// What one job came to, in numbers and facts. The worker fills it in on its
// own thread; the completion turns it into the row's cells (jobCells) and
// hands it to the view, which tells it as its face does.
struct JobOutcome {
    std::int64_t before = 0;           // the file's size when it was added
    bool toolStarted = false;          // the tool's process was made
    int exitCode = -1;                 // the tool's; -1 when it could not start
    bool cancelled = false;            // ended by a cancel or Abort all
    bool hadOutput = false;            // a .uz lay where the tool writes before it ran
    bool wroteNew = false;             // the tool left a .uz that was not there before
    std::optional<std::int64_t> after; // the size of the job's .uz, once it counts
    std::string reason;                // why the job failed; empty when it did not
    std::vector<std::string> notes;    // what else a face should tell of it
    bool keptOff = false;              // a face kept its .uz off where it goes
    bool builtinTool = false;          // Mossvane's own tool ran, not the game's

    bool failed() const { return !reason.empty(); }
};

// The after and ratio cells of a row.
struct JobCells {
    std::string after;
    std::string ratio;
};

inline constexpr const char* kErrorCell = "[ERROR]";

// The cells that the window shows for the outcome: the .uz's size and its
// ratio to the file's, as a rounded percentage (none for an empty file); or
// "[ERROR]" and no ratio for a job that failed.
JobCells jobCells(const JobOutcome& outcome);

} // namespace jobs
