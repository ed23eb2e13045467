/*
 * Turns a job's outcome into its two display strings; a missing size shows as an error even
 * without a failure reason.
 */
#include "jobs/job_outcome.h"

#include "jobs/jobs_controller.h"

namespace jobs {

JobCells jobCells(const JobOutcome& outcome)
{
    if (outcome.failed() || !outcome.after)
        return {kErrorCell, {}};
    JobCells cells{std::to_string(*outcome.after), {}};
    // An empty input has no ratio.
    if (outcome.before != 0)
        cells.ratio = std::to_string(roundedPercent(*outcome.after, outcome.before)) + "%";
    return cells;
}

} // namespace jobs
