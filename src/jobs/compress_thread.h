#pragma once

#include "gamedir/game_directory.h"
#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jobs {

class CompletionBridge;

// The tool's command line for one file: the tool's full path, "compress" and
// the file's full path, run from the tool's working directory. Nothing else
// is passed.
platform::CommandLine compressCommandLine(const gamedir::GameTool& tool, const std::string& fileName);

// The file that the tool leaves for fileName: its full name with ".uz".
std::string compressedFileName(const std::string& fileName);

// Runs the command on a thread of its own, which nothing ends, and hands done
// to the window thread through the bridge once it has ended.
void runInBackground(platform::CommandLine command, std::function<void()> done,
                     std::shared_ptr<CompletionBridge> bridge);

// A time limit that runs expired on the window thread, through the bridge,
// once limit has passed, unless it was disarmed first. Its thread ends at
// whichever comes first; dropping the last handle disarms it.
class Deadline final {
public:
    static std::shared_ptr<Deadline> start(std::chrono::milliseconds limit, std::function<void()> expired,
                                           std::shared_ptr<CompletionBridge> bridge);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    void disarm();

private:
    struct Shared;
    explicit Deadline(std::shared_ptr<Shared> shared);
    const std::shared_ptr<Shared> m_shared;
};

// A look at what a tool left, made on the worker's thread once the tool has
// ended with exit code 0: why the output does not do for the file, or
// nullopt when it does. It runs beside other jobs' checks, so it touches
// nothing shared.
using OutputCheck = std::function<std::optional<std::string>(const std::string& fileName, const std::string& output)>;

// The worker of one job: on a thread of its own it runs the game's tool for
// one file, waits for its end and keeps the exit code; then it hands its
// completion to the window thread and waits there until it has been handled.
// A worker never runs a second job.
class TCompressThread final : public std::enable_shared_from_this<TCompressThread> {
public:
    using CompletionHandler = std::function<void(TCompressThread& sender)>;

    // Creates the worker and starts its thread at once. The handler is in
    // place before the thread runs, so no completion can be missed however
    // fast the tool ends. tool is copied: the worker reads no global. check,
    // when given, looks at the output of a tool that succeeded.
    static std::shared_ptr<TCompressThread> start(std::string fileName, gamedir::GameTool tool,
                                                  CompletionHandler onTerminate,
                                                  std::shared_ptr<CompletionBridge> bridge, OutputCheck check = {});

    TCompressThread(const TCompressThread&) = delete;
    TCompressThread& operator=(const TCompressThread&) = delete;

    // Full path of the file to compress; never changes.
    const std::string FFileName;
    // The tool's exit code; -1 when its process cannot be created. Written by
    // the worker before the hand-over, read by the handler during it.
    int FExitCode = -1;
    // What the check found wrong with the output; written and read as
    // FExitCode is. The completion drops it when the tool did not write the
    // output it looked at.
    std::optional<std::string> FCheckFailure;
    // Why the tool was not started although it could be (FExitCode -1);
    // written and read as FExitCode is.
    std::optional<std::string> FNotStarted;
    // The tool's process, guarded so that a cancel from the window thread
    // either ends the running tool or does nothing.
    platform::GuardedProcess FProcessHandle;

    // Ends the tool with exit code 1 when it is running; otherwise nothing.
    bool cancel();

    // True when the job started the tool: only then can the job have written
    // or half-written the output.
    bool toolStarted() const { return FProcessHandle.started(); }

    void Compress();
    int RunAndWait(const platform::CommandLine& commandLine, std::uint16_t showWindow);

private:
    TCompressThread(std::string fileName, gamedir::GameTool tool, CompletionHandler onTerminate,
                    std::shared_ptr<CompletionBridge> bridge, OutputCheck check);
    void Execute();

    const gamedir::GameTool m_tool;
    const CompletionHandler m_onTerminate;
    const std::shared_ptr<CompletionBridge> m_bridge;
    const OutputCheck m_check;
};

// The exit code of a job the user cancelled.
inline constexpr int kCancelledExitCode = 1;

} // namespace jobs
