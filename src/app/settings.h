#pragma once

#include <string>

namespace app {

struct Settings {
    std::string utdir;
    int maxThreads = 3;
};

inline constexpr int kMinJobLimit = 1;
inline constexpr int kMaxJobLimit = 9;

int clampJobLimit(int value);

// "Mossvane.ini" beside the program file.
std::string settingsPath();

// Section "general": "utdir" as stored, "MaxThreads" held to 1..9. A missing
// file, section or key gives the defaults.
Settings readSettings(const std::string& path);

// Writes "utdir", then "MaxThreads". Throws platform::AppError with "Unable to
// write to <path>." when a write fails; after a failed "utdir" the job limit
// is not attempted.
void writeSettings(const std::string& path, const Settings& settings);

} // namespace app
