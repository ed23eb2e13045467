#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failure that ends the action in progress. The window shows its message in
// the error box (with a full stop added when it lacks one); nothing else
// catches it.
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message) : std::runtime_error(message) {}
};

// The system's words for why the last call of this thread into it failed
// (errno; on Windows GetLastError), such as "Permission denied". Read it at
// once after the call that failed.
std::string lastSystemErrorText();

} // namespace platform
