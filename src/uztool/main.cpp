/*
 * Hands the program's arguments and standard streams to uztool::run, whose result becomes the exit
 * status.
 */
#include "platform/console.h"
#include "uztool/uztool.h"

#include <iostream>

int main(int argc, char** argv)
{
    return uztool::run(platform::programArguments(argc, argv), std::cout, std::cerr);
}
