/*
 * Sets SIGCHLD back to its default action, with no flags and nothing masked.
 */
#include "platform/process.h"

#include <csignal>

namespace platform {

void restoreDefaultChildSignal()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
}

} // namespace platform
