/*
 * Gives the C library's text for the calling thread's current errno.
 */
#include "platform/error.h"

#include <cerrno>
#include <system_error>

namespace platform {

std::string lastSystemErrorText()
{
    return std::generic_category().message(errno);
}

} // namespace platform
