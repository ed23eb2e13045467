#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// What to start: the program's full path and the arguments that follow it.
struct CommandLine {
    std::string program;
    std::vector<std::string> arguments;
};

// The command line as one text, as Windows takes it: the program and each
// argument joined by single blanks, each in double quotes when it holds a
// blank. No length limit.
std::string commandLineText(const CommandLine& command);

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
// current directory.
//
// On Linux a program file that is a Windows executable ("MZ") is run through
// `wine` from PATH; its path and every absolute path among the arguments are
// then handed over in Wine's Z: form.
class GuardedProcess final {
public:
    GuardedProcess() = default;
    GuardedProcess(const GuardedProcess&) = delete;
    GuardedProcess& operator=(const GuardedProcess&) = delete;

    // Starts the command, waits without a time limit for its end and returns
    // its exit code; -1 when the process cannot be created. A process ended
    // by terminate() reports the code given there. One run per object.
    int runAndWait(const CommandLine& command, std::uint16_t showWindow = kHideWindow);

    // Ends the running process (on Linux its whole process group) with the
    // given exit code. False, changing nothing, when no process is running:
    // not yet created, or already waited for.
    bool terminate(int exitCode);

private:
    std::mutex m_lock;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_pid = 0;
    bool m_terminated = false;
    int m_terminateCode = 0;
#endif
};

// Gives the child-ended signal its default handling back. A program started
// with it ignored (some service managers and shells do that) would have its
// children reaped by the system before it can wait for them and read their
// exit codes. Nothing to do on Windows.
void restoreDefaultChildSignal();

} // namespace platform
