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

// Where the settings are read from and written to.
struct SettingsLocation {
    // Read at start and written at every close.
    std::string file;
    // Read instead while file does not exist yet, so that the first close
    // carries its values over: the file beside the program when that one
    // cannot be written. Empty when there is none.
    std::string seedFile;
};

// "Mossvane.ini" beside the program when one lies there and may be written:
// a portable copy (the Windows ZIP) comes with its own. Otherwise, as for an
// installed program, Mossvane/Mossvane.ini in the user's configuration
// folder, seeded from a file beside the program; that one is also used where
// the user has no configuration folder at all. Looks, never creates.
SettingsLocation settingsLocation(const std::string& programDir);
// The same for the folder of the running program.
SettingsLocation settingsLocation();

// Creates the folder that the settings file at path goes into when it is
// missing, open to its owner only. False when it is still missing.
bool ensureSettingsFolder(const std::string& path);

// Section "general": "utdir" as stored, "MaxThreads" held to 1..9,
// "OwnCompressor" on when it is an integer other than 0. A missing file,
// section or key gives the defaults.
Settings readSettings(const std::string& path);
// From the location's file, or from its seed while that file is missing.
Settings readSettings(const SettingsLocation& location);

// Writes "utdir", then "MaxThreads", in one replacement of the file: both or
// neither. "OwnCompressor" goes with them as 1 or 0 when it is on or the file
// already holds it, so a file of one who never turned it on keeps the two
// keys alone. Throws platform::AppError with "Unable to write to <path>." when
// the write fails, also when the file's folder cannot be made.
void writeSettings(const std::string& path, const Settings& settings);

} // namespace config
