#pragma once

#include "gamedir/game_directory.h"
#include "jobs/job_outcome.h"
#include "platform/filesystem.h"
#include "platform/process.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jobs {

class CompletionBridge;

// The tool's command line for one file: the tool's full path, "compress",
// the tool's own options (none for the game's) and the file's full path, run
// from the tool's working directory.
platform::CommandLine compressCommandLine(const gamedir::GameTool& tool, const std::string& fileName,
                                          unsigned threads = 0);

// The file that the tool leaves beside fileName: its full name with ".uz".
std::string compressedFileName(const std::string& fileName);

// Where the tool leaves the .uz of fileName: beside it, or in the tool's
// output folder when it has one.
std::string outputFileName(const gamedir::GameTool& tool, const std::string& fileName);

// Runs the command on a thread of its own, which nothing ends, and hands done
// to the window thread through the bridge once it has ended.
void runInBackground(platform::CommandLine command, std::function<void()> done,
                     const std::shared_ptr<CompletionBridge>& bridge);

// Runs work on a thread of its own, which nothing ends, or on this thread
// when no thread can be made: work hands what it finds to the window thread
// through a bridge itself.
void runDetached(std::function<void()> work);

// A time limit that runs expired on the window thread, through the bridge,
// once limit has passed, unless it was disarmed first. Its thread ends at
// whichever comes first; dropping the last handle disarms it.
class Deadline final {
public:
    static std::shared_ptr<Deadline> start(std::chrono::milliseconds limit, std::function<void()> expired,
                                           const std::shared_ptr<CompletionBridge>& bridge);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    void disarm();

private:
    struct Shared;
    explicit Deadline(std::shared_ptr<Shared> shared);
    const std::shared_ptr<Shared> m_shared;
};

// A face's step after a tool that succeeded and left a new .uz, made on the
// worker's thread: it may check the .uz or move it elsewhere, and fail the
// job (outcome.reason) or add to what its face tells. It runs beside other
// jobs' steps, so it touches nothing shared but its own files.
using OutputStep = std::function<void(const std::string& fileName, const std::string& output, JobOutcome& outcome)>;

// What a worker takes from its row when it starts.
struct JobStart {
    std::string fileName;
    std::int64_t before = 0; // the file's size when it was added
    // What lay at the output's place before the tool started: a file that is
    // still the same afterwards is not the tool's work.
    std::optional<platform::FileStamp> outputBefore;
    // The threads that Mossvane's own tool may use; 0 for its default.
    unsigned toolThreads = 0;
};

// The worker of one job: on a thread of its own it runs the game's tool for
// one file, waits for its end and keeps the exit code; then it hands its
// completion to the window thread and waits there until it has been handled.
// A worker never runs a second job.
class TCompressThread final : public std::enable_shared_from_this<TCompressThread> {
public:
    using CompletionHandler = std::function<void(TCompressThread& sender)>;

    // Creates the worker and starts its thread at once. The handler is in
    // place before the thread runs, so no completion can be missed however
    // fast the tool ends. tool is copied: the worker reads no global. step,
    // when given, follows a tool that succeeded.
    static std::shared_ptr<TCompressThread> start(JobStart job, gamedir::GameTool tool, CompletionHandler onTerminate,
                                                  std::shared_ptr<CompletionBridge> bridge, OutputStep step = {});

    TCompressThread(const TCompressThread&) = delete;
    TCompressThread& operator=(const TCompressThread&) = delete;

    // Full path of the file to compress.
    const std::string& fileName() const { return FFileName; }
    // The tool's exit code; -1 when its process cannot be created. Written by
    // the worker before the hand-over, read by the handler during it.
    int exitCode() const { return FExitCode; }
    // What the job came to; written and read as the exit code is.
    const JobOutcome& outcome() const { return FOutcome; }
    // True while the tool's process runs.
    bool toolRunning() const { return FProcessHandle.isRunning(); }

    // Ends the tool with exit code 1 when it is running; otherwise nothing.
    bool cancel();

    // True when the job started the tool: only then can the job have written
    // or half-written the output.
    bool toolStarted() const { return FProcessHandle.started(); }

private:
    TCompressThread(JobStart job, gamedir::GameTool tool, CompletionHandler onTerminate,
                    std::shared_ptr<CompletionBridge> bridge, OutputStep step);
    void Execute();
    void Compress();
    int RunAndWait(const platform::CommandLine& commandLine, std::uint16_t showWindow);
    // Why the tool's run failed, once it has ended with a code other than 0.
    std::string failureReason() const;
    // The outcome of a tool that ended with 0.
    void takeOutput();

    // Never changes.
    const std::string FFileName;
    int FExitCode = -1;
    JobOutcome FOutcome;
    // The tool's process, guarded so that a cancel from the window thread
    // either ends the running tool or does nothing.
    platform::GuardedProcess FProcessHandle;
    const gamedir::GameTool m_tool;
    const std::optional<platform::FileStamp> m_outputBefore;
    const unsigned m_toolThreads;
    const CompletionHandler m_onTerminate;
    const std::shared_ptr<CompletionBridge> m_bridge;
    const OutputStep m_step;
};

// The exit code of a job the user cancelled.
inline constexpr int kCancelledExitCode = 1;

} // namespace jobs
