#include "cli/run.h"

#include "cli/console_view.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/publish.h"
#include "cli/selection.h"
#include "config/settings.h"
#include "gamedir/game_directory.h"
#include "jobs/builtin_tool.h"
#include "jobs/completion_bridge.h"
#include "jobs/jobs_controller.h"
#include "platform/collate.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/folderlock.h"
#include "platform/process.h"
#include "platform/selfpath.h"
#include "version.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <ostream>
#include <system_error>
#include <thread>

namespace cli {

namespace {

constexpr int kStatusDone = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusInUse = 75; // EX_TEMPFAIL, as flock -n gives
constexpr int kDefaultColumns = 80;

std::string messageLine(const std::string& message)
{
    return "mossvane-cli: " + escapeControls(message) + "\n";
}

// The first stop request, from whichever thread it comes: a signal, or a
// write whose reader has gone.
class StopState {
public:
    void request(platform::StopRequest request)
    {
        int none = kNone;
        m_request.compare_exchange_strong(none, static_cast<int>(request));
    }
    std::optional<platform::StopRequest> requested() const
    {
        const int value = m_request.load();
        if (value == kNone)
            return std::nullopt;
        return static_cast<platform::StopRequest>(value);
    }

private:
    static constexpr int kNone = -1;
    std::atomic<int> m_request{kNone};
};

// Ctrl+C, kill, a hang-up and a broken pipe reach the run on a thread of
// their own; the bridge wakes the run's loop for them.
void listenForStops(const std::shared_ptr<StopState>& stop, const std::shared_ptr<jobs::CompletionBridge>& bridge)
{
    std::thread([stop, bridge] {
        for (;;) {
            stop->request(platform::waitForStopRequest());
            bridge->post([] {});
        }
    }).detach();
}

// The .uz of file where the run leaves it.
std::string outputOf(const std::string& file, const Options& options)
{
    const std::string output = file + ".uz";
    return options.redirectDir.empty() ? output : options.redirectDir + platform::fileNameOf(output);
}

// --update: the .uz is there and has its file's very time of last change,
// which every .uz that Mossvane makes takes from its file. A file replaced by
// an older one of other bytes has another time; a .uz made some other way
// has its own, and is made again once.
bool isUpToDate(const std::string& file, const Options& options)
{
    const auto source = platform::modificationTime(file);
    const std::string output = outputOf(file, options);
    const auto compressed = platform::isFile(output) ? platform::modificationTime(output) : std::nullopt;
    return source && compressed && *compressed == *source;
}

// The game directory as the window finds it at its first start, unless the
// command line names one; always a full path, so that the tool's path is one
// whatever folder the tool runs from. Throws UsageError for a --game that is
// no folder.
std::string findGameDirectory(const Options& options, const config::Settings& settings)
{
    if (!options.gameDir.empty()) {
        const std::string dir = fullPath(options.gameDir);
        if (platform::pathKind(dir) != platform::PathKind::Folder)
            throw UsageError("--game " + options.gameDir + ": no such folder");
        return platform::withSeparator(dir);
    }
    std::string dir = settings.utdir;
    if (dir.empty())
        dir = gamedir::ReadUTDirFromRegistry();
    if (!dir.empty())
        dir = platform::withSeparator(fullPath(dir));
    return dir;
}

std::string missingToolMessage(const std::string& gameDir)
{
    if (const auto unrunnable = gamedir::unrunnableGameTool(gameDir))
        return gameDir + ": " + gamedir::unrunnableToolText(*unrunnable);
    if (gameDir.empty())
        return "no game folder is known (none in the settings file " + config::settingsLocation().file
            + ", none in the Wine registry): choose it with --game DIR";
    return "no game tool in " + gameDir
        + ": looked for the Linux ucc-bin (System/ucc-bin, System64/ucc-bin-amd64, with the execute right) and the "
          "Windows System/ucc.exe, letter case ignored; choose the game's folder with --game DIR";
}

std::string missingBuiltinToolMessage()
{
    return std::string("--builtin: no ") + jobs::kBuiltinToolName + " beside this program in "
        + platform::programDirectory() + " (Mossvane installs the two side by side; a build makes both in its bin/)";
}

// A writable folder for the .uz files, or why not.
std::optional<std::string> redirectProblem(const std::string& dir)
{
    if (platform::pathKind(dir) != platform::PathKind::Folder)
        return dir + ": no such folder";
    if (!platform::canCreateFileIn(dir))
        return dir + ": cannot write there: " + platform::lastSystemErrorText();
    return std::nullopt;
}

// Every file into the job list. A file that cannot be opened is told and
// left out, and the rest still go in.
void addFiles(jobs::JobsController& controller, std::vector<std::string> files, ConsoleView& view)
{
    while (!files.empty()) {
        try {
            controller.addFiles(files);
            return;
        } catch (const platform::AppError& error) {
            // The files before the failed one went in or were listed already;
            // it is the first that is not listed and cannot be opened. Its
            // second try tells the system's reason.
            std::size_t failed = 0;
            while (failed < files.size()
                   && (controller.jobList().find(files[failed]) != jobs::JobList::npos
                       || platform::fileSizeShared(files[failed])))
                ++failed;
            std::string message = error.what();
            if (failed < files.size()) {
                const std::string reason = platform::lastSystemErrorText();
                if (!message.empty() && message.back() == '.')
                    message.pop_back();
                message += ": " + reason;
            }
            view.report(message);
            ++view.tally().unread;
            files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(std::min(failed + 1, files.size())));
        }
    }
}

// With --redirect: a file whose .uz would land on the name of an earlier
// row's .uz fails without a run; the earlier one keeps the name. The names
// match without regard to letter case, as the game's package names do.
void failSharedRedirectNames(jobs::JobsController& controller, ConsoleView& view, const std::string& redirectDir)
{
    std::map<std::string, std::string> owners;
    std::vector<std::size_t> shared;
    const jobs::JobList& list = controller.jobList();
    for (std::size_t row = 0; row < list.count(); ++row) {
        const std::string& caption = list.row(row).caption;
        const std::string name = platform::fileNameOf(caption) + ".uz";
        const auto [owner, first] = owners.emplace(platform::caseFoldKey(name), caption);
        if (first)
            continue;
        view.failUnrun(row,
                       "its .uz would land on " + redirectDir + name + ", as that of " + owner->second
                           + " does; left out");
        shared.push_back(row);
    }
    controller.removeRows(shared);
}

void skipUpToDate(jobs::JobsController& controller, ConsoleView& view, const Options& options)
{
    std::vector<std::size_t> upToDate;
    const jobs::JobList& list = controller.jobList();
    for (std::size_t row = 0; row < list.count(); ++row) {
        if (isUpToDate(list.row(row).caption, options))
            upToDate.push_back(row);
    }
    view.tally().skipped += static_cast<int>(upToDate.size());
    controller.removeRows(upToDate);
}

void printSummary(const RunTally& tally, ConsoleView& view)
{
    std::string text = std::to_string(tally.done) + " done, " + std::to_string(tally.failed) + " failed, "
        + std::to_string(tally.skipped) + " skipped";
    if (tally.unread > 0)
        text += ", " + std::to_string(tally.unread) + " not read";
    if (tally.notStarted > 0)
        text += ", " + std::to_string(tally.notStarted) + " not started";
    if (tally.keptOff > 0)
        text += ", " + std::to_string(tally.keptOff) + " kept off the redirect";
    if (tally.stock > 0)
        text += ", " + std::to_string(tally.stock) + " of the game's own left out";
    if (tally.pruned > 0)
        text += ", " + std::to_string(tally.pruned) + " pruned";
    text += "; " + std::to_string(tally.bytesBefore) + " bytes before, " + std::to_string(tally.bytesAfter) + " after";
    view.report(text);
}

// Writes text to out: 0 when it got there, else the status that says why not.
int printText(std::ostream& out, std::ostream& err, const std::string& text)
{
    out << text << std::flush;
    if (!out.fail())
        return kStatusDone;
    const std::string reason = platform::lastSystemErrorText();
    if (platform::takeOwnBrokenPipe())
        return platform::stopExitStatus(platform::StopRequest::BrokenPipe);
    err << messageLine("cannot write the output: " + reason) << std::flush;
    return kStatusFailed;
}

struct Gathered {
    std::vector<std::string> files;
    std::optional<std::string> listError;
};

// The files of the PATHs and of --files-from, found on a thread of their own
// so that a stop ends the run at once, however big the tree or however long
// the list takes to come. Its messages and its end reach this thread through
// the bridge.
void gatherFiles(const Options& options, const std::shared_ptr<jobs::CompletionBridge>& bridge, ConsoleView& view,
                 std::optional<Gathered>& gathered)
{
    auto work = [options, bridge, &view, &gathered] {
        Gathered found;
        std::vector<std::string> paths = options.paths;
        if (!options.filesFrom.empty())
            found.listError = readPathList(options.filesFrom, options.null, paths);
        if (!found.listError) {
            found.files = packageFiles(paths, options.recursive, [&bridge, &view](const std::string& message) {
                bridge->post([&view, message] {
                    view.report(message);
                    ++view.tally().unread;
                });
            });
        }
        bridge->post([&gathered, found] { gathered = found; });
    };
    jobs::runDetached(std::move(work));
}

// A name in the redirect as its file system tells names apart.
std::string redirectKey(const std::string& name)
{
    return platform::kNamesIgnoreCase ? platform::caseFoldKey(name) : name;
}

// The .uz files in the redirect that no file of the run makes, in name
// order.
std::vector<std::string> staleInRedirect(const std::string& redirectDir, const std::set<std::string>& kept,
                                         ConsoleView& view)
{
    std::vector<std::string> stale;
    const auto entries = platform::enumerateDirectory(redirectDir);
    if (!entries) {
        view.report(redirectDir + ": cannot read the folder: " + platform::lastSystemErrorText());
        return stale;
    }
    for (const platform::DirEntry& entry : *entries) {
        const std::string& name = entry.name;
        if (entry.isDirectory || name.size() <= 3 || platform::caseFoldKey(name.substr(name.size() - 3)) != ".uz"
            || kept.count(redirectKey(name)) != 0)
            continue;
        if (platform::pathKind(redirectDir + name) == platform::PathKind::File)
            stale.push_back(redirectDir + name);
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

void prune(const std::vector<std::string>& stale, ConsoleView& view)
{
    for (const std::string& path : stale) {
        if (platform::deleteFile(path)) {
            view.note("pruned " + path + ": no file of this run makes it");
            ++view.tally().pruned;
        } else {
            view.report("cannot prune " + path + ": " + platform::lastSystemErrorText());
            ++view.tally().failed;
        }
    }
}

// --dry-run: what the run would do, in the order it would do it.
void tellDryRun(const jobs::JobsController& controller, const Options& options, const std::vector<std::string>& stale,
                ConsoleView& view)
{
    const jobs::JobList& list = controller.jobList();
    std::vector<std::size_t> order(list.count());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::stoll(list.row(a).before) > std::stoll(list.row(b).before);
    });
    for (const std::size_t row : order)
        view.note("would compress " + list.row(row).caption + " into " + outputOf(list.row(row).caption, options));
    for (const std::string& path : stale)
        view.note("would prune " + path);
    view.tally().notStarted = static_cast<int>(list.count());
}

// Locks every folder that the run writes into: those of the .uz files and
// the redirect. With --wait it waits for each, on a thread of its own, so
// that a stop still ends the run at once. The problem to tell when a lock
// was not taken.
std::optional<std::string> lockRunFolders(const jobs::JobsController& controller, const gamedir::GameTool& tool,
                                          const Options& options, const std::shared_ptr<jobs::CompletionBridge>& bridge,
                                          const std::shared_ptr<StopState>& stop,
                                          std::vector<platform::FolderLockResult>& locks)
{
    std::set<std::string> folders;
    const jobs::JobList& list = controller.jobList();
    for (std::size_t row = 0; row < list.count(); ++row) {
        const std::string output = jobs::outputFileName(tool, list.row(row).caption);
        folders.insert(output.substr(0, output.size() - platform::fileNameOf(output).size()));
    }
    if (!options.redirectDir.empty())
        folders.insert(options.redirectDir);
    for (const std::string& folder : folders) {
        platform::FolderLockResult result = platform::lockFolder(folder, false);
        if (!result.lock && result.heldElsewhere && options.wait) {
            auto waited = std::make_shared<std::optional<platform::FolderLockResult>>();
            jobs::runDetached([folder, waited, bridge] {
                auto taken = platform::lockFolder(folder, true);
                bridge->post([waited, taken] { *waited = taken; });
            });
            while (!*waited && !stop->requested())
                bridge->runPendingFor(std::chrono::hours(1));
            if (!*waited)
                return folder + ": stopped while waiting for another run to end";
            result = **waited;
        }
        if (!result.lock) {
            std::string problem = platform::folderLockProblem(folder, result);
            if (result.heldElsewhere)
                problem += "; nothing was done (--wait waits for it)";
            return problem;
        }
        locks.push_back(std::move(result));
    }
    return std::nullopt;
}

} // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parseOptions(arguments);
    } catch (const UsageError& error) {
        err << messageLine(error.what()) << "Try 'mossvane-cli --help'.\n" << std::flush;
        return kStatusUsage;
    }
    if (options.help)
        return printText(out, err, usageText());
    if (options.version)
        return printText(out, err,
                         std::string("mossvane-cli (") + mossvane::kProgramName + ") version " + mossvane::kVersionText
                             + "\n");

    const config::Settings settings = config::readSettings(config::settingsLocation());
    if (!options.redirectDir.empty()) {
        options.redirectDir = platform::withSeparator(fullPath(options.redirectDir));
        if (const auto problem = redirectProblem(options.redirectDir)) {
            err << messageLine(*problem) << std::flush;
            return kStatusUsage;
        }
    }
    std::optional<gamedir::GameTool> tool;
    if (options.builtin) {
        tool = jobs::findBuiltinTool();
        if (!tool) {
            err << messageLine(missingBuiltinToolMessage()) << std::flush;
            return kStatusUsage;
        }
    } else {
        std::string gameDir;
        try {
            gameDir = findGameDirectory(options, settings);
            tool = gamedir::findGameTool(gameDir);
        } catch (const std::exception& error) {
            err << messageLine(error.what()) << std::flush;
            return kStatusUsage;
        }
        if (!tool) {
            err << messageLine(missingToolMessage(gameDir)) << std::flush;
            return kStatusUsage;
        }
    }

    // The tools are this run's work: none outlives it, however it ends.
    tool->endsWithProgram = true;
    // Mossvane's own tool writes straight into the redirect: nothing goes
    // beside the files, whose folders may then be read-only.
    if (options.builtin && !options.redirectDir.empty())
        tool->outputDirectory = options.redirectDir;

    ConsoleView::Setup setup;
    setup.jobLimit = options.jobLimit != 0 ? options.jobLimit : settings.maxThreads;
    setup.quiet = options.quiet;
    setup.progress = !options.quiet && platform::isTerminal(platform::ConsoleStream::Error);
    if (setup.progress) {
        // Some terminals (a serial console, a bare pseudo-terminal) report no width.
        const int columns = platform::terminalColumns(platform::ConsoleStream::Error);
        setup.columns = columns > 0 ? columns : kDefaultColumns;
    }
    setup.null = options.null;
    setup.escapeRecords = !options.null && platform::isTerminal(platform::ConsoleStream::Output);
    ConsoleView view(setup, out, err);

    const auto bridge = std::make_shared<jobs::CompletionBridge>();
    const auto stop = std::make_shared<StopState>();
    listenForStops(stop, bridge);
    const auto stoppedOrBroken = [&] {
        if (view.takeBrokenPipe())
            stop->request(platform::StopRequest::BrokenPipe);
        return stop->requested();
    };
    const auto finish = [&](int status) {
        view.clearProgress();
        printSummary(view.tally(), view);
        if (const auto stopped = stoppedOrBroken())
            return platform::stopExitStatus(*stopped);
        const RunTally& tally = view.tally();
        if (status == kStatusDone && (tally.failed > 0 || tally.unread > 0 || view.outputFailed()))
            return kStatusFailed;
        return status;
    };

    std::optional<Gathered> gathered;
    gatherFiles(options, bridge, view, gathered);
    while (!gathered && !stoppedOrBroken())
        bridge->runPendingFor(std::chrono::hours(1));
    if (!gathered)
        return finish(kStatusDone);
    if (gathered->listError) {
        view.report(*gathered->listError);
        return kStatusUsage;
    }

    Selection selection = selectFiles(std::move(gathered->files), options.excludes, options.includeStock);
    for (const std::string& given : selection.compressed)
        view.note(given + ": already a .uz; skipped");
    view.tally().skipped += static_cast<int>(selection.compressed.size());
    view.tally().stock = selection.stock;
    // What --prune keeps: the .uz of every file that the run takes, up to
    // date or not, by its very name: one that differs only in letter case is
    // an old one's, where names do not ignore it.
    std::set<std::string> kept;
    for (const std::string& file : selection.files)
        kept.insert(redirectKey(platform::fileNameOf(file) + ".uz"));

    jobs::JobsController controller(view, bridge, setup.jobLimit);
    view.attach(controller);
    controller.setRunTool(*tool);
    controller.setLargestFirst(true);
    const PublishSetup publishing{options.redirectDir, options.allowLarger, options.verify};
    controller.setOutputStep(
        [publishing](const std::string& file, const std::string& output, jobs::JobOutcome& outcome) {
            finishOutput(publishing, file, output, outcome);
        });
    addFiles(controller, std::move(selection.files), view);
    if (!options.redirectDir.empty())
        failSharedRedirectNames(controller, view, options.redirectDir);
    if (options.update)
        skipUpToDate(controller, view, options);
    if (stoppedOrBroken()) {
        view.tally().notStarted = static_cast<int>(controller.jobList().count());
        return finish(kStatusDone);
    }
    const std::vector<std::string> stale = options.prune ? staleInRedirect(options.redirectDir, kept, view)
                                                         : std::vector<std::string>{};
    if (options.dryRun) {
        tellDryRun(controller, options, stale, view);
        return finish(kStatusDone);
    }

    // Two runs never work in one folder at once: a cron job that overlaps
    // the last one gives way, or with --wait waits its turn.
    std::vector<platform::FolderLockResult> locks;
    if (const auto problem = lockRunFolders(controller, *tool, options, bridge, stop, locks)) {
        view.report(*problem);
        if (const auto stopped = stop->requested())
            return platform::stopExitStatus(*stopped);
        return kStatusInUse;
    }
    // The run it waited for may have made some of the .uz files meanwhile.
    if (options.update)
        skipUpToDate(controller, view, options);

    controller.start();
    if (!view.errorText().empty()) {
        view.report(view.errorText());
        return kStatusUsage;
    }
    bool aborted = false;
    while (controller.isRunning() || controller.isLaunching()) {
        view.showProgress();
        try {
            bridge->runPendingFor(std::chrono::hours(1));
        } catch (const std::exception& error) {
            view.report(error.what());
        }
        if (!aborted && stoppedOrBroken()) {
            aborted = true;
            controller.abort();
        }
    }
    if (aborted)
        view.tally().notStarted = static_cast<int>(controller.jobList().count()) - controller.finishedCount();
    else if (!stoppedOrBroken())
        prune(stale, view);
    // What the run told once it was under way, such as a wine that did not start.
    if (!view.errorText().empty())
        view.report(view.errorText());
    return finish(kStatusDone);
}

} // namespace cli
