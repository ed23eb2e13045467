#pragma once

#include "jobs/job_outcome.h"

#include <string>

namespace cli {

// Where a run's .uz files go, and what they must be to get there.
struct PublishSetup {
    std::string redirectDir;  // empty: each .uz stays where its tool wrote it
    bool allowLarger = false; // a .uz larger than its file goes into the redirect too
    bool verify = false;      // each .uz must decode to its file
};

// The step of a run after each tool that succeeded (a jobs::OutputStep), on
// the job's worker thread. output is the .uz that the tool wrote: beside its
// file, or already in the redirect when the tool wrote there itself.
// - A .uz larger than its file is noted; with a redirect (unless
//   allowLarger) it is deleted instead of published, and so is the older .uz
//   of that name in the redirect, so that the redirect never serves a stale
//   one.
// - Otherwise it reaches the redirect whole or not at all (platform::
//   publishFile); with verify the copy checked is the one that is about to
//   be published. A .uz that does not decode to its file fails the job.
void finishOutput(const PublishSetup& setup, const std::string& file, const std::string& output,
                  jobs::JobOutcome& outcome);

} // namespace cli
