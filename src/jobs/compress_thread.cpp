#include "jobs/compress_thread.h"

#include "jobs/completion_bridge.h"
#include "platform/filesystem.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace jobs {

platform::CommandLine compressCommandLine(const gamedir::GameTool& tool, const std::string& fileName)
{
    return {tool.path, {"compress", fileName}, tool.workingDirectory};
}

std::string compressedFileName(const std::string& fileName)
{
    return fileName + ".uz";
}

namespace {

// Wine looks a name up without regard to letter case when no file has it
// exactly: the tool would then write into the file whose name differs only
// in case, which belongs to another package. That file, if there is one.
std::optional<std::string> wineWouldWriteElsewhere(const std::string& output)
{
    const std::string name = platform::fileNameOf(output);
    const std::string dir = output.substr(0, output.size() - name.size());
    const auto found = platform::findChildIgnoringCase(dir, name);
    if (found && *found != output)
        return found;
    return std::nullopt;
}

} // namespace

void runInBackground(platform::CommandLine command, std::function<void()> done,
                     std::shared_ptr<CompletionBridge> bridge)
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
                                          std::shared_ptr<CompletionBridge> bridge)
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

TCompressThread::TCompressThread(std::string fileName, gamedir::GameTool tool, CompletionHandler onTerminate,
                                 std::shared_ptr<CompletionBridge> bridge, OutputCheck check)
    : FFileName(std::move(fileName))
    , m_tool(std::move(tool))
    , m_onTerminate(std::move(onTerminate))
    , m_bridge(std::move(bridge))
    , m_check(std::move(check))
{
}

std::shared_ptr<TCompressThread> TCompressThread::start(std::string fileName, gamedir::GameTool tool,
                                                        CompletionHandler onTerminate,
                                                        std::shared_ptr<CompletionBridge> bridge, OutputCheck check)
{
    std::shared_ptr<TCompressThread> worker(new TCompressThread(std::move(fileName), std::move(tool),
                                                                std::move(onTerminate), std::move(bridge),
                                                                std::move(check)));
    try {
        // The thread keeps the worker alive; nobody joins it, so a window that
        // closes never waits for a tool.
        std::thread([worker] { worker->Execute(); }).detach();
    } catch (const std::system_error&) {
        // No thread, no process: report it as a tool that cannot start.
        worker->FExitCode = -1;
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
    if (platform::runsThroughWine(m_tool.path)) {
        if (const auto other = wineWouldWriteElsewhere(compressedFileName(FFileName))) {
            // As if the tool could not start: nothing runs, nothing is touched.
            FExitCode = -1;
            FNotStarted = "under wine its .uz would overwrite " + *other + ", whose name differs only in letter case";
            return;
        }
    }
    FExitCode = RunAndWait(compressCommandLine(m_tool, FFileName), platform::kHideWindow);
    if (FExitCode != 0 || !m_check)
        return;
    try {
        FCheckFailure = m_check(FFileName, compressedFileName(FFileName));
    } catch (const std::exception& error) {
        FCheckFailure = error.what(); // an exception must not end the worker's thread
    }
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
