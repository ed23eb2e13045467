#include "platform/wine.h"

namespace platform {

// Windows runs its own programs; no wine stands between.
bool wineLocaleIsUtf8()
{
    return true;
}

bool runsThroughWine(const std::string& /*program*/)
{
    return false;
}

bool wineAvailable()
{
    return false;
}

CommandLine wineStartCommand()
{
    return {};
}

bool winePathPassesUnchanged(const std::string& /*path*/)
{
    return true;
}

} // namespace platform
