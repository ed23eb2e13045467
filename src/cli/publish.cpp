/*
 * Decides what becomes of a .uz once its tool has succeeded: left in place, moved into the
 * redirect, or deleted for being larger than its file. finishOutput gives its verdict through
 * outcome, where reason tells of a failure, notes carry warnings and keptOff marks a deletion for
 * size.
 */
#include "cli/publish.h"

#include "cli/verify.h"
#include "platform/atomicfile.h"
#include "platform/filesystem.h"

namespace cli {

namespace {

std::string bytes(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

} // namespace

void finishOutput(const PublishSetup& setup, const std::string& file, const std::string& output,
                  jobs::JobOutcome& outcome)
{
    // A missing size counts as 0, and equal sizes do not count as larger.
    const std::int64_t after = outcome.after.value_or(0);
    const bool larger = after > outcome.before;
    std::string warning;
    if (larger) {
        // Clients older than version 469 fail on such a file, and a redirect
        // serves them all.
        warning = "its .uz (" + bytes(after) + ") is larger than the file (" + bytes(outcome.before)
            + "), and game clients older than version 469 crash on it";
    }
    // Call it only once warning is complete: the branch that deletes the .uz adds to the text
    // first.
    const auto tell = [&] {
        if (!warning.empty())
            outcome.notes.push_back(warning);
    };
    bool refusedByCheck = false;
    const auto check = [&](const std::string& copy) {
        auto mismatch = setup.verify ? uzMismatch(file, copy) : std::nullopt;
        refusedByCheck = mismatch.has_value();
        return mismatch;
    };

    if (setup.redirectDir.empty()) {
        tell();
        if (auto mismatch = check(output))
            outcome.reason = std::move(*mismatch);
        return;
    }
    // redirectDir must end with a separator, as run gives it.
    const std::string target = setup.redirectDir + platform::fileNameOf(output);
    // A tool that wrote straight into the redirect has replaced the older .uz already, so
    // hadOutput, not a look at the disk, tells whether there was one.
    const bool wroteThere = output == target;
    if (larger && !setup.allowLarger) {
        platform::deleteFile(output);
        warning += "; kept off the redirect and deleted (--allow-larger moves it)";
        // The redirect would go on serving an older version of the file.
        if ((wroteThere && outcome.hadOutput)
            || (!wroteThere && platform::isFile(target) && platform::deleteFile(target)))
            warning += "; the older .uz of that name was removed from the redirect";
        outcome.keptOff = true;
        tell();
        return;
    }
    tell();
    if (wroteThere) {
        if (auto mismatch = check(output))
            outcome.reason = std::move(*mismatch);
        return;
    }
    // check runs inside publishFile, and refusedByCheck then tells whose refusal came back.
    if (auto refused = platform::publishFile(output, target, check)) {
        // The check's own text says what was wrong; the system's needs saying where.
        outcome.reason = refusedByCheck ? std::move(*refused)
                                        : "cannot move the .uz into " + setup.redirectDir + ": " + *refused;
    }
}

} // namespace cli
