#include "cli/run.h"

#include "cli/console_view.h"
#include "cli/files.h"
#include "cli/options.h"
#include "config/settings.h"
#include "gamedir/game_directory.h"
#include "jobs/completion_bridge.h"
#include "jobs/jobs_controller.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "version.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

namespace cli {

namespace {

constexpr int kStatusDone = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

// The .uz of file where the run leaves it.
std::string outputOf(const std::string& file, const Options& options)
{
    const std::string output = file + ".uz";
    return options.redirectDir.empty() ? output : options.redirectDir + platform::fileNameOf(output);
}

// --update: the .uz is there and not older than its file.
bool isUpToDate(const std::string& file, const Options& options)
{
    const auto source = platform::modificationTime(file);
    const std::string output = outputOf(file, options);
    const auto compressed = platform::isFile(output) ? platform::modificationTime(output) : std::nullopt;
    return source && compressed && *compressed >= *source;
}

// The game directory as the window finds it at its first start, unless the
// command line names one.
void findGameDirectory(const Options& options, const config::Settings& settings)
{
    if (!options.gameDir.empty()) {
        gamedir::UTDir = platform::withSeparator(fullPath(options.gameDir));
        return;
    }
    gamedir::UTDir = settings.utdir;
    if (gamedir::UTDir.empty())
        gamedir::ReadUTDirFromRegistry();
}

// Every file into the job list. A file that cannot be opened is told and
// left out, and the rest still go in.
void addFiles(jobs::JobsController& controller, std::vector<std::string> files, ConsoleView& view)
{
    while (!files.empty()) {
        try {
            controller.addJobFiles(files);
            return;
        } catch (const platform::AppError& error) {
            view.report(error.what());
            ++view.tally().unread;
            // The rows before the failed file went in; it is the first not listed.
            std::size_t failed = 0;
            while (failed < files.size() && controller.jobList().find(files[failed]) != jobs::JobList::npos)
                ++failed;
            files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(std::min(failed + 1, files.size())));
        }
    }
}

void printSummary(const RunTally& tally, ConsoleView& view)
{
    std::string text = std::to_string(tally.done) + " done, " + std::to_string(tally.failed) + " failed, "
        + std::to_string(tally.skipped) + " skipped";
    if (tally.unread > 0)
        text += ", " + std::to_string(tally.unread) + " not read";
    text += "; " + std::to_string(tally.bytesBefore) + " bytes before, " + std::to_string(tally.bytesAfter) + " after";
    view.report(text);
}

} // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parseOptions(arguments);
    } catch (const UsageError& error) {
        err << "mossvane-cli: " << error.what() << '\n' << usageText() << std::flush;
        return kStatusUsage;
    }
    if (options.help) {
        out << usageText() << std::flush;
        return kStatusDone;
    }
    if (options.version) {
        out << "mossvane-cli (" << mossvane::kProgramName << ") version " << mossvane::kVersion << '\n' << std::flush;
        return kStatusDone;
    }

    const config::Settings settings = config::readSettings(config::settingsLocation());
    ConsoleView::Setup setup;
    setup.jobLimit = options.jobLimit != 0 ? options.jobLimit : settings.maxThreads;
    if (!options.redirectDir.empty())
        options.redirectDir = platform::withSeparator(fullPath(options.redirectDir));
    setup.redirectDir = options.redirectDir;
    setup.progress = platform::isTerminal(platform::ConsoleStream::Error);
    if (setup.progress)
        setup.columns = platform::terminalColumns(platform::ConsoleStream::Error);
    ConsoleView view(setup, out, err);

    if (!options.redirectDir.empty() && !platform::isDirectory(options.redirectDir)) {
        view.report(options.redirectDir + ": no such folder");
        return kStatusUsage;
    }
    try {
        findGameDirectory(options, settings);
    } catch (const platform::AppError& error) {
        view.report(error.what());
        return kStatusUsage;
    }

    const auto bridge = std::make_shared<jobs::CompletionBridge>();
    jobs::JobsController controller(view, bridge);
    view.attach(controller);

    std::vector<std::string> files = packageFiles(options.paths, options.recursive, [&](const std::string& message) {
        view.report(message);
        ++view.tally().unread;
    });
    if (options.update) {
        std::erase_if(files, [&](const std::string& file) {
            const bool skip = isUpToDate(file, options);
            view.tally().skipped += skip ? 1 : 0;
            return skip;
        });
    }
    addFiles(controller, std::move(files), view);

    // Ctrl+C and kill reach the run as Abort all, on this thread through the
    // bridge; the first one counts.
    std::optional<platform::StopRequest> stopped;
    std::thread([bridge, &controller, &stopped] {
        for (;;) {
            const platform::StopRequest request = platform::waitForStopRequest();
            // Runs only while the loop below still waits in the bridge.
            bridge->post([request, &controller, &stopped] {
                if (stopped)
                    return;
                stopped = request;
                controller.btn_AbortClick();
            });
        }
    }).detach();

    controller.btn_ComprezClick();
    if (!view.errorText().empty()) {
        view.report(view.errorText());
        return kStatusUsage;
    }
    while (controller.isRunning() || controller.isLaunching()) {
        view.showProgress();
        try {
            bridge->runPendingFor(std::chrono::hours(1));
        } catch (const std::exception& error) {
            view.report(error.what());
        }
    }
    view.clearProgress();
    printSummary(view.tally(), view);

    if (stopped)
        return platform::stopExitStatus(*stopped);
    const RunTally& tally = view.tally();
    return tally.failed > 0 || tally.unread > 0 ? kStatusFailed : kStatusDone;
}

} // namespace cli
