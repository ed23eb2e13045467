#include "jobs/compress_thread.h"

#include "jobs/completion_bridge.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/wine.h"

#include <algorithm>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace jobs {

platform::CommandLine compressCommandLine(const gamedir::GameTool& tool, const std::string& fileName, unsigned threads)
{
    platform::CommandLine command{tool.path, {"compress"}, tool.workingDirectory};
    if (!tool.outputDirectory.empty())
        command.arguments.insert(command.arguments.end(), {"-o", tool.outputDirectory});
    if (tool.builtin && threads > 0)
        command.arguments.insert(command.arguments.end(), {"-j", std::to_string(threads)});
    command.arguments.push_back(fileName);
    // Mossvane's own tool says why it failed.
    command.keepErrors = tool.builtin;
    command.endsWithStarter = tool.endsWithProgram;
    return command;
}

std::string compressedFileName(const std::string& fileName)
{
    return fileName + ".uz";
}

std::string outputFileName(const gamedir::GameTool& tool, const std::string& fileName)
{
    if (tool.outputDirectory.empty())
        return compressedFileName(fileName);
    return platform::withSeparator(tool.outputDirectory) + compressedFileName(platform::fileNameOf(fileName));
}

namespace {

// Wine looks a name up without regard to letter case when no file has it
// exactly: the tool would then write into the file whose name differs only
// in case, which belongs to another package. That file, if there is one.
std::optional<std::string> wineWouldWriteElsewhere(const std::string& output)
{
    const std::string name = platform::fileNameOf(output);
    const std::string dir = output.substr(0, output.size() - name.size());
    auto found = platform::findChildIgnoringCase(dir, name);
    if (found && *found != output)
        return found;
    return std::nullopt;
}

// Why a tool that could be found did not start (exit code -1).
std::string cannotStartReason(const gamedir::GameTool& tool, const std::string& fileName)
{
    if (!platform::runsThroughWine(tool.path) || platform::winePathPassesUnchanged(fileName))
        return "cannot start";
    std::string text = "cannot start: wine cannot hand this name to ucc.exe unchanged";
    const bool beyondAscii = std::any_of(fileName.begin(), fileName.end(),
                                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (beyondAscii && !platform::wineLocaleIsUtf8())
        text += " (the locale is not UTF-8: letters beyond ASCII need a UTF-8 one, such as C.UTF-8)";
    return text;
}

// The last line that mossvane-uz wrote on its standard error, without its
// name and the file's, which the faces tell themselves; empty when none.
std::string builtinReason(const std::string& errors, const std::string& fileName)
{
    std::string_view text(errors);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const std::size_t start = text.rfind('\n');
    std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
    for (const std::string& prefix : {std::string("mossvane-uz: "), fileName + ": "}) {
        if (line.starts_with(prefix))
            line.remove_prefix(prefix.size());
    }
    return std::string(line);
}

} // namespace

void runInBackground(platform::CommandLine command, std::function<void()> done,
                     const std::shared_ptr<CompletionBridge>& bridge)
{
    try {
        std::thread([command = std::move(command), done, bridge] {
            platform::GuardedProcess process;
            process.runAndWait(command);
            bridge->handOver(done);
        }).detach();
    } catch (const std::system_error&) {
        bridge->post(std::move(done));
    }
}

void runDetached(std::function<void()> work)
{
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();
    }
}

struct Deadline::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool disarmed = false;
};

Deadline::Deadline(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

Deadline::~Deadline()
{
    disarm();
}

std::shared_ptr<Deadline> Deadline::start(std::chrono::milliseconds limit, std::function<void()> expired,
                                          const std::shared_ptr<CompletionBridge>& bridge)
{
    auto shared = std::make_shared<Shared>();
    std::shared_ptr<Deadline> deadline(new Deadline(shared));
    const auto until = std::chrono::steady_clock::now() + limit;
    try {
        std::thread([shared, until, expired, bridge] {
            std::unique_lock guard(shared->lock);
            if (shared->changed.wait_until(guard, until, [&] { return shared->disarmed; }))
                return;
            guard.unlock();
            bridge->post(expired);
        }).detach();
    } catch (const std::system_error&) {
        bridge->post(std::move(expired)); // nothing can keep the time: it is up at once
    }
    return deadline;
}

void Deadline::disarm()
{
    {
        const std::lock_guard guard(m_shared->lock);
        m_shared->disarmed = true;
    }
    m_shared->changed.notify_all();
}

TCompressThread::TCompressThread(JobStart job, gamedir::GameTool tool, CompletionHandler onTerminate,
                                 std::shared_ptr<CompletionBridge> bridge, OutputStep step)
    : FFileName(std::move(job.fileName))
    , m_tool(std::move(tool))
    , m_outputBefore(job.outputBefore)
    , m_toolThreads(job.toolThreads)
    , m_onTerminate(std::move(onTerminate))
    , m_bridge(std::move(bridge))
    , m_step(std::move(step))
{
    FOutcome.before = job.before;
    FOutcome.hadOutput = m_outputBefore.has_value();
    FOutcome.builtinTool = m_tool.builtin;
}

std::shared_ptr<TCompressThread> TCompressThread::start(JobStart job, gamedir::GameTool tool,
                                                        CompletionHandler onTerminate,
                                                        std::shared_ptr<CompletionBridge> bridge, OutputStep step)
{
    std::shared_ptr<TCompressThread> worker(new TCompressThread(std::move(job), std::move(tool), std::move(onTerminate),
                                                                std::move(bridge), std::move(step)));
    try {
        // The thread keeps the worker alive; nobody joins it, so a window that
        // closes never waits for a tool.
        std::thread([worker] { worker->Execute(); }).detach();
    } catch (const std::system_error&) {
        // No thread, no process: report it as a tool that cannot start.
        worker->FExitCode = -1;
        worker->FOutcome.reason = "cannot start: no thread for it";
        worker->m_bridge->post([worker] { worker->m_onTerminate(*worker); });
    }
    return worker;
}

void TCompressThread::Execute()
{
    Compress();
    const std::shared_ptr<TCompressThread> self = shared_from_this();
    m_bridge->handOver([self] { self->m_onTerminate(*self); });
}

void TCompressThread::Compress()
{
    JobOutcome& outcome = FOutcome;
    if (platform::runsThroughWine(m_tool.path)) {
        if (const auto other = wineWouldWriteElsewhere(outputFileName(m_tool, FFileName))) {
            // As if the tool could not start: nothing runs, nothing is touched.
            FExitCode = -1;
            outcome.reason = "not started: under wine its .uz would overwrite " + *other
                + ", whose name differs only in letter case";
            return;
        }
    }
    FExitCode = RunAndWait(compressCommandLine(m_tool, FFileName, m_toolThreads), platform::kHideWindow);
    outcome.exitCode = FExitCode;
    outcome.toolStarted = toolStarted();
    if (FExitCode != 0) {
        // Only a cancel that reached the tool: one that came after its end
        // leaves the tool's own code to tell.
        outcome.cancelled = FProcessHandle.wasTerminated() && FExitCode == kCancelledExitCode;
        outcome.reason = failureReason();
        return;
    }
    try {
        takeOutput();
    } catch (const std::exception& error) {
        outcome.reason = error.what(); // an exception must not end the worker's thread
    }
}

std::string TCompressThread::failureReason() const
{
    if (FExitCode == -1)
        return cannotStartReason(m_tool, FFileName);
    if (FOutcome.cancelled)
        return "cancelled";
    if (m_tool.builtin) {
        if (std::string reason = builtinReason(FProcessHandle.errorOutput(), FFileName); !reason.empty())
            return reason;
    }
    // Deleted since it was added, or closed to us: that is why, whatever the
    // game's tool made of it.
    if (!platform::fileSizeShared(FFileName))
        return "the file cannot be read: " + platform::lastSystemErrorText();
    return "exit code " + std::to_string(FExitCode);
}

void TCompressThread::takeOutput()
{
    JobOutcome& outcome = FOutcome;
    const std::string output = outputFileName(m_tool, FFileName);
    const auto now = platform::fileStamp(output);
    outcome.wroteNew = now && (!m_outputBefore || *now != *m_outputBefore);
    if (!outcome.wroteNew) {
        // None, or one that the tool did not write.
        outcome.reason = "the tool wrote no .uz";
        return;
    }
    // As gzip and bzip2 do: the .uz tells which state of its file it holds,
    // which is how a later run sees it up to date.
    if (const auto time = platform::modificationTime(FFileName))
        platform::setModificationTime(output, *time);
    const auto size = platform::isFile(output) ? platform::fileSizeShared(output) : std::nullopt;
    if (!size) {
        outcome.reason = "cannot read its .uz: " + platform::lastSystemErrorText();
        return;
    }
    outcome.after = size;
    if (m_step)
        m_step(FFileName, output, outcome);
}

int TCompressThread::RunAndWait(const platform::CommandLine& commandLine, std::uint16_t showWindow)
{
    return FProcessHandle.runAndWait(commandLine, showWindow);
}

bool TCompressThread::cancel()
{
    return FProcessHandle.terminate(kCancelledExitCode);
}

} // namespace jobs
