/*
 * Turns console control events into stop requests for a waiting thread, and answers questions
 * about the standard streams and the command line. The handler records the kind of request and
 * sets an event; waitForStopRequest wakes on it and reads the kind. holdStopRequests must come
 * first, since it makes that event.
 */
#include "platform/console.h"

#include <atomic>

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <cwchar>
#include <shellapi.h>

namespace platform {

namespace {

HANDLE g_stopEvent = nullptr;
std::atomic<bool> g_terminate{false};

// Runs on a thread that the system starts for the event.
BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: g_terminate = true; break;
    default: return FALSE;
    }
    // Set after g_terminate, so that the woken thread finds the kind already recorded.
    SetEvent(g_stopEvent);
    return TRUE;
}

HANDLE handleOf(ConsoleStream stream)
{
    return GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

} // namespace

void holdStopRequests()
{
    // The event resets itself after one wait, and requests that arrive before a wait merge into
    // one.
    if (!g_stopEvent)
        g_stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequest waitForStopRequest()
{
    WaitForSingleObject(g_stopEvent, INFINITE);
    // Clearing the flag lets a later Ctrl+C count as an interrupt again.
    return g_terminate.exchange(false) ? StopRequest::Terminate : StopRequest::Interrupt;
}

int stopExitStatus(StopRequest request)
{
    // What a POSIX shell reports for the signals, so scripts read both
    // systems alike.
    switch (request) {
    // 128 plus the signal number: SIGINT is 2, hence 130.
    case StopRequest::Interrupt: return 130;
    case StopRequest::Hangup: return 129;
    case StopRequest::BrokenPipe: return 141;
    case StopRequest::Terminate: break;
    }
    return 143;
}

bool takeOwnBrokenPipe()
{
    // No signal for it here: the write fails, and that is all.
    return false;
}

void guardStandardStreams() {}

std::vector<std::string> programArguments(int argc, char** argv)
{
    int count = 0;
    // The wide command line keeps characters that argv, in the process's code page, may have lost.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(win32::fromWide(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}

bool isTerminal(ConsoleStream stream)
{
    DWORD mode = 0;
    // Fails for files and pipes, which have no console mode.
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

int terminalColumns(ConsoleStream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handleOf(stream), &info))
        return 0;
    // Both edges are inclusive: columns 0 to 79 make 80.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace platform
