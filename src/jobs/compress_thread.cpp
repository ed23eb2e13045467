#include "jobs/compress_thread.h"

#include "jobs/completion_bridge.h"

#include <system_error>
#include <thread>

namespace jobs {

platform::CommandLine compressCommandLine(const gamedir::GameTool& tool, const std::string& fileName)
{
    return {tool.path, {"compress", fileName}, tool.workingDirectory};
}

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

TCompressThread::TCompressThread(std::string fileName, gamedir::GameTool tool, CompletionHandler onTerminate,
                                 std::shared_ptr<CompletionBridge> bridge)
    : FFileName(std::move(fileName))
    , m_tool(std::move(tool))
    , m_onTerminate(std::move(onTerminate))
    , m_bridge(std::move(bridge))
{
}

std::shared_ptr<TCompressThread> TCompressThread::start(std::string fileName, gamedir::GameTool tool,
                                                        CompletionHandler onTerminate,
                                                        std::shared_ptr<CompletionBridge> bridge)
{
    std::shared_ptr<TCompressThread> worker(
        new TCompressThread(std::move(fileName), std::move(tool), std::move(onTerminate), std::move(bridge)));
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
    FExitCode = RunAndWait(compressCommandLine(m_tool, FFileName), platform::kHideWindow);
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
