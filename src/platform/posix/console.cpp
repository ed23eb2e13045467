#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A shell without job control starts a background command with SIGINT
// ignored, so that a Ctrl+C meant for the foreground spares it.
bool ignored(int sig)
{
    struct sigaction now {};
    return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// The stop signals that are held: those the program was not started to
// ignore, which holdStopRequests blocked before any thread began, so that
// every thread's mask holds them.
sigset_t heldStopSignals()
{
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kStopSignals)
        if (sigismember(&blocked, sig) == 1 && !ignored(sig))
            sigaddset(&held, sig);
    return held;
}

int descriptorOf(ConsoleStream stream)
{
    return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

void holdStopRequests()
{
    // Blocked in every thread and taken by sigwait, so no handler runs and
    // nothing needs to be safe inside one.
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kStopSignals)
        if (!ignored(sig))
            sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

StopRequest waitForStopRequest()
{
    const sigset_t held = heldStopSignals();
    if (sigisemptyset(&held)) {
        // Nothing can ask us to stop.
        for (;;)
            ::pause();
    }
    int sig = 0;
    while (sigwait(&held, &sig) != 0) {}
    switch (sig) {
    case SIGINT: return StopRequest::Interrupt;
    case SIGHUP: return StopRequest::Hangup;
    case SIGPIPE: return StopRequest::BrokenPipe;
    default: return StopRequest::Terminate;
    }
}

int stopExitStatus(StopRequest request)
{
    switch (request) {
    case StopRequest::Interrupt: return 128 + SIGINT;
    case StopRequest::Hangup: return 128 + SIGHUP;
    case StopRequest::BrokenPipe: return 128 + SIGPIPE;
    case StopRequest::Terminate: break;
    }
    return 128 + SIGTERM;
}

bool takeOwnBrokenPipe()
{
    const sigset_t held = heldStopSignals();
    if (sigismember(&held, SIGPIPE) != 1)
        return false;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{};
    const int saved = errno;
    const bool taken = ::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE;
    errno = saved;
    return taken;
}

void guardStandardStreams()
{
    // Opened the other way round, the stand-in refuses every read or write
    // with EBADF, as the closed stream did.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int standIn = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (standIn >= 0 && standIn != fd) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
    }
}

std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool isTerminal(ConsoleStream stream)
{
    return ::isatty(descriptorOf(stream)) == 1;
}

int terminalColumns(ConsoleStream stream)
{
    winsize size{};
    if (!isTerminal(stream) || ::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

} // namespace platform
