#include "cli/run.h"
#include "platform/console.h"
#include "platform/process.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
    platform::guardStandardStreams();
    // Before any thread starts, so that every thread holds the stop requests.
    platform::holdStopRequests();
    platform::restoreDefaultChildSignal();
    const int status = cli::run(platform::programArguments(argc, argv), std::cout, std::cerr);
    // A stop may come while the files are still being found on a thread of
    // their own: the program ends without waiting for it, or for anything
    // else to be torn down.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
}
