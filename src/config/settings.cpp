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

SettingsLocation settingsLocation(const std::string& programDir)
{
    const std::string beside = programDir + kSettingsFileName;
    const bool besideExists = platform::isFile(beside);
    // An installed program never writes beside itself, even where it may (root
    // in /usr/bin): only a portable copy, which comes with its own file, does.
    if (besideExists && platform::isWritableFile(beside))
        return {beside, {}};
    const std::string config = platform::userConfigDirectory();
    // Without a home there is nowhere else; the write then names this file.
    if (config.empty())
        return {beside, {}};
    return {config + mossvane::kProgramName + platform::kSeparator + kSettingsFileName,
            besideExists ? beside : std::string()};
}

SettingsLocation settingsLocation()
{
    return settingsLocation(platform::programDirectory());
}

bool ensureSettingsFolder(const std::string& path)
{
    const std::size_t cut = path.find_last_of(platform::kFolderSeparators);
    if (cut == std::string::npos || cut == 0)
        return true;
    const std::string folder = path.substr(0, cut + 1);
    return platform::isDirectory(folder) || platform::createPrivateDirectories(folder);
}

Settings readSettings(const std::string& path)
{
    Settings s;
    s.utdir = platform::readProfileString(path, kSection, kUtDirKey, {});
    s.maxThreads = clampJobLimit(platform::readProfileInt(path, kSection, kMaxThreadsKey, kDefaultJobLimit));
    s.ownCompressor = platform::readProfileInt(path, kSection, kOwnCompressorKey, 0) != 0;
    return s;
}

Settings readSettings(const SettingsLocation& location)
{
    const bool seeded = !location.seedFile.empty() && !platform::isFile(location.file);
    return readSettings(seeded ? location.seedFile : location.file);
}

void writeSettings(const std::string& path, const Settings& settings)
{
    const platform::AppError failure("Unable to write to " + path + ".");
    if (!ensureSettingsFolder(path))
        throw failure;
    // Both keys in one replacement: a kill in between cannot pair the new
    // game directory with the old job limit.
    std::vector<platform::ProfileEntry> entries{{kUtDirKey, settings.utdir},
                                                {kMaxThreadsKey, std::to_string(settings.maxThreads)}};
    if (settings.ownCompressor || !platform::readProfileString(path, kSection, kOwnCompressorKey, {}).empty())
        entries.push_back({kOwnCompressorKey, settings.ownCompressor ? "1" : "0"});
    if (!platform::writeProfileStrings(path, kSection, entries))
        throw failure;
}

} // namespace config
