#pragma once

#include <string>

namespace config {

struct Settings {
    std::string utdir;
    int maxThreads = 3;
    // Runs use Mossvane's own compressor instead of the game's tool.
    bool ownCompressor = false;
};

inline constexpr int kMinJobLimit = 1;
inline constexpr int kMaxJobLimit = 9;

int clampJobLimit(int value);

// "Mossvane.ini" beside the program when programDir holds it or may be
// written; otherwise, as for an installed program, Mossvane/Mossvane.ini in
// the user's configuration folder. Looks, never creates.
std::string settingsPath(const std::string& programDir);
// The same for the folder of the running program.
std::string settingsPath();

// Creates the folder that the settings file at path goes into when it is
// missing, open to its owner only. A failure shows at the write that follows.
void ensureSettingsFolder(const std::string& path);

// Section "general": "utdir" as stored, "MaxThreads" held to 1..9,
// "OwnCompressor" on when it is an integer other than 0. A missing file,
// section or key gives the defaults.
Settings readSettings(const std::string& path);

// Writes "utdir", then "MaxThreads", in one replacement of the file: both or
// neither. "OwnCompressor" goes with them as 1 or 0 when it is on or the file
// already holds it, so a file of one who never turned it on keeps the two
// keys alone. Throws platform::AppError with "Unable to write to <path>." when
// the write fails.
void writeSettings(const std::string& path, const Settings& settings);

} // namespace config
