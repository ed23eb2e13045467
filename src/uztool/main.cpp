#include "uztool/uztool.h"

#include <iostream>

int main(int argc, char** argv)
{
    return uztool::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
