/*
 * Reads and writes two values of one profile section; the thread limit is clamped on reading,
 * while writing stores the number as the caller gives it.
 */
#include "app/settings.h"

#include "app/version.h"
#include "platform/error.h"
#include "platform/profile.h"
#include "platform/selfpath.h"

#include <algorithm>

namespace app {

namespace {
constexpr const char* kSection = "general";
constexpr const char* kUtDirKey = "utdir";
constexpr const char* kMaxThreadsKey = "MaxThreads";
constexpr int kDefaultJobLimit = 3;
} // namespace

int clampJobLimit(int value)
{
    return std::clamp(value, kMinJobLimit, kMaxJobLimit);
}

std::string settingsPath()
{
    // Joined without a separator, so one of the two parts has to carry it.
    return platform::programDirectory() + kSettingsFileName;
}

Settings readSettings(const std::string& path)
{
    Settings s;
    s.utdir = platform::readProfileString(path, kSection, kUtDirKey, {});
    // A stored 0 becomes 1 and a stored 12 becomes 9.
    s.maxThreads = clampJobLimit(platform::readProfileInt(path, kSection, kMaxThreadsKey, kDefaultJobLimit));
    return s;
}

void writeSettings(const std::string& path, const Settings& settings)
{
    const auto fail = [&] { throw platform::AppError("Unable to write to " + path + "."); };
    if (!platform::writeProfileString(path, kSection, kUtDirKey, settings.utdir))
        fail();
    if (!platform::writeProfileString(path, kSection, kMaxThreadsKey, std::to_string(settings.maxThreads)))
        fail();
}

} // namespace app
