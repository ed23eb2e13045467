#pragma once

#include <string>

namespace platform {

// The program file's full path.
std::string programPath();

// The folder of the program file, ending in the separator.
std::string programDirectory();

} // namespace platform
