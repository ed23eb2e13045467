#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// The whole program: the arguments after its name, the lines on out, the
// messages on err. Returns the exit status. holdStopRequests must have been
// called before, with no other thread started yet.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace cli
