#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// mossvane-uz: writes and reads .uz files with the built-in codec, keeping
// the game tool's contract (`compress <file>` writes <file>.uz, exit 0).
namespace uztool {

inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace uztool
