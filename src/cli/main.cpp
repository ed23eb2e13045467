#include "cli/run.h"
#include "platform/console.h"
#include "platform/process.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread holds the stop requests.
    platform::holdStopRequests();
    platform::restoreDefaultChildSignal();
    return cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
