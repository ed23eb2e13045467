#include "platform/console.h"

#include <csignal>
#include <initializer_list>

#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// The stop signals that are held: those the program was not started to
// ignore. A shell without job control starts a background command with
// SIGINT ignored, so that a Ctrl+C meant for the foreground spares it.
sigset_t g_held;
bool g_anyHeld = false;

int descriptorOf(ConsoleStream stream)
{
    return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

void holdStopRequests()
{
    // Blocked in every thread and taken by sigwait, so no handler runs and
    // nothing needs to be safe inside one.
    sigemptyset(&g_held);
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaddset(&g_held, sig);
            g_anyHeld = true;
        }
    }
    pthread_sigmask(SIG_BLOCK, &g_held, nullptr);
}

StopRequest waitForStopRequest()
{
    if (!g_anyHeld) {
        // Nothing can ask us to stop.
        for (;;)
            ::pause();
    }
    int sig = 0;
    while (sigwait(&g_held, &sig) != 0) {}
    return sig == SIGINT ? StopRequest::Interrupt : StopRequest::Terminate;
}

int stopExitStatus(StopRequest request)
{
    return 128 + (request == StopRequest::Interrupt ? SIGINT : SIGTERM);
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
