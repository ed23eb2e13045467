#include "config/settings.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/profile.h"
#include "platform/selfpath.h"
#include "platform/userdirs.h"
#include "version.h"

#include <algorithm>

namespace config {

namespace {
constexpr const char* kSection = "general";
constexpr const char* kUtDirKey = "utdir";
constexpr const char* kMaxThreadsKey = "MaxThreads";
constexpr const char* kOwnCompressorKey = "OwnCompressor";
constexpr int kDefaultJobLimit = 3;
constexpr const char* kSettingsFileName = "Mossvane.ini";
} // namespace

int clampJobLimit(int value)
{
    return std::clamp(value, kMinJobLimit, kMaxJobLimit);
}

std::string settingsPath(const std::string& programDir)
{
    const std::string beside = programDir + kSettingsFileName;
    if (platform::isFile(beside) || platform::isWritableDirectory(programDir))
        return beside;
    const std::string config = platform::userConfigDirectory();
    // Without a home there is nowhere else; the write then names this file.
    if (config.empty())
        return beside;
    return config + mossvane::kProgramName + platform::kSeparator + kSettingsFileName;
}

std::string settingsPath()
{
    return settingsPath(platform::programDirectory());
}

void ensureSettingsFolder(const std::string& path)
{
    const std::size_t cut = path.find_last_of(platform::kSeparator);
    if (cut == std::string::npos || cut == 0)
        return;
    const std::string folder = path.substr(0, cut + 1);
    if (!platform::isDirectory(folder))
        platform::createPrivateDirectories(folder);
}

Settings readSettings(const std::string& path)
{
    Settings s;
    s.utdir = platform::readProfileString(path, kSection, kUtDirKey, {});
    s.maxThreads = clampJobLimit(platform::readProfileInt(path, kSection, kMaxThreadsKey, kDefaultJobLimit));
    s.ownCompressor = platform::readProfileInt(path, kSection, kOwnCompressorKey, 0) != 0;
    return s;
}

void writeSettings(const std::string& path, const Settings& settings)
{
    ensureSettingsFolder(path);
    // Both keys in one replacement: a kill in between cannot pair the new
    // game directory with the old job limit.
    std::vector<platform::ProfileEntry> entries{{kUtDirKey, settings.utdir},
                                                {kMaxThreadsKey, std::to_string(settings.maxThreads)}};
    if (settings.ownCompressor || !platform::readProfileString(path, kSection, kOwnCompressorKey, {}).empty())
        entries.push_back({kOwnCompressorKey, settings.ownCompressor ? "1" : "0"});
    if (!platform::writeProfileStrings(path, kSection, entries))
        throw platform::AppError("Unable to write to " + path + ".");
}

} // namespace config
