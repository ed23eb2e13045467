#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What to start: the program's full path and the arguments that follow it.
struct CommandLine {
    std::string program;
    std::vector<std::string> arguments;
    // The child's current directory; empty: the program's own.
    std::string workingDirectory = {};
    // Keep what the child writes on its standard error (its last 4 KB), for
    // GuardedProcess::errorOutput; otherwise it goes to the null device. Not
    // kept on Windows.
    bool keepErrors = false;
    // Kill the child when the thread that started it ends, which waits for
    // it, so that it cannot outlive the program, even one killed with
    // SIGKILL: for a program whose tools are its own work. Linux only;
    // elsewhere nothing.
    bool endsWithStarter = false;
};

// The command line as one text, as Windows takes it: the program and each
// argument joined by single blanks, each in double quotes when it holds a
// blank. No length limit.
std::string commandLineText(const CommandLine& command);

// Puts back the default handling of a child's end, which a launcher that
// ignores it hands down across exec: with it ignored, the system reaps our
// children itself and their exit codes are lost. Called once at start, before
// any thread. Nothing to do on Windows.
void restoreDefaultChildSignal();

// The cores this program may run on (its affinity, where the system has
// one), at least 1.
unsigned usableCores();

// Show-window value that hides the child's window.
inline constexpr std::uint16_t kHideWindow = 0;

// One hidden child process: one thread starts it and waits for its end while
// any other thread may end it. The handle is guarded by a lock, so terminate()
// either finds the process still there and ends it, or finds none and does
// nothing; it never reaches a closed handle, nor a process that has been
// given the same id later.
//
// The child gets no window (Windows: a new, hidden console; elsewhere stdin,
// stdout and stderr on the null device), a process group of its own, no
// inherited handles or descriptors, and the program's environment and
// current directory unless the command names one. A command may ask that
// its child end with the program (CommandLine::endsWithStarter).
//
// On Linux a program file that is a Windows executable ("MZ") is run through
// `wine` from PATH; its path and every absolute path among the arguments are
// then handed over in Wine's Z: form. A path that Wine would not hand on to
// the program unchanged (see winePathPassesUnchanged) is never handed over:
// nothing is started and runAndWait() returns -1.
class GuardedProcess final {
public:
    GuardedProcess() = default;
    GuardedProcess(const GuardedProcess&) = delete;
    GuardedProcess& operator=(const GuardedProcess&) = delete;

    // Starts the command, waits without a time limit for its end and returns
    // its exit code; -1 when the process cannot be created. A process ended
    // by terminate() reports the code given there. One run per object.
    int runAndWait(const CommandLine& command, std::uint16_t showWindow = kHideWindow);

    // Ends the process (on Linux its whole process group) with the given
    // exit code. A call that comes before the process exists is kept, and
    // ends the process as soon as it does; if it comes before the start, the
    // program is not started at all and runAndWait() returns the code. False,
    // changing nothing, once the process has ended and been waited for.
    bool terminate(int exitCode);

    // True while the process exists and has not been waited for.
    bool isRunning() const;

    // True once the program has been started (its process created), and
    // from then on; false when runAndWait() started nothing.
    bool started() const;

    // True when a terminate() reached the run before it ended, so that the
    // code it gave is the one runAndWait() returned.
    bool wasTerminated() const;

    // What the child wrote on its standard error when the command asked to
    // keep it; read once runAndWait() has returned, on its thread.
    const std::string& errorOutput() const { return m_errors; }

private:
    enum class State { NotStarted, Running, Ended };

    // Bookkeeping that both halves share, each under m_lock. beginRun: the
    // code to return at once without starting anything, or nullopt to go
    // on. noteTerminate: false once the run has ended; otherwise the first
    // terminate's code is kept for the run to report.
    std::optional<int> beginRun();
    void endRun();
    bool noteTerminate(int exitCode);

    mutable std::mutex m_lock;
    State m_state = State::NotStarted;
    bool m_terminated = false;
    int m_terminateCode = 0;
    bool m_started = false;
    std::string m_errors;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_pid = 0;
#endif
};

} // namespace platform
