#pragma once

#include <optional>
#include <string>

namespace gamedir {

// True when the path holds a CR or LF, which no line of the settings file can.
bool hasLineBreak(const std::string& path);

// The game's tool as a run starts it.
struct GameTool {
    std::string path;
    // The folder to run it from, ending in the separator; empty for the
    // program's own current directory.
    std::string workingDirectory;
    // Mossvane's own compressor rather than the game's tool: it tells why it
    // failed on its standard error, and replaces a .uz only by a rename, so a
    // run that it fails leaves an older .uz whole.
    bool builtin = false;
    // Where the builtin tool writes the .uz files (-o); empty: beside each
    // file, as the game's tool does.
    std::string outputDirectory = {};
    // The tool is the run's own work and ends with the program that runs it,
    // however that ends (see CommandLine::endsWithStarter). The window leaves
    // its tools to finish when it closes.
    bool endsWithProgram = false;
};

// The tool below dir: the file (not a folder) ucc.exe in its system folder.
// On Linux the game's native builds come first: the first executable file of
// System64/ucc-bin-amd64 (on x86-64 only) and System/ucc-bin, which runs from
// its own folder as the game's server scripts run it; then System/ucc.exe.
// Every name matches without regard to letter case, and the path returned
// has the spelling found on disk. nullopt when there is no such file, dir is
// empty or holds a line break.
std::optional<GameTool> findGameTool(const std::string& dir);

// The game's native tool below dir when it is there but may not be run (an
// archive unpacked without its modes), as its path below dir with "/"
// (System/ucc-bin), and when no tool that can run is found: what to tell
// instead of "missing". nullopt otherwise, and always on Windows.
std::optional<std::string> unrunnableGameTool(const std::string& dir);

// The words for it: "`System/ucc-bin` is there but cannot be run: make it
// executable (`chmod +x`)."
std::string unrunnableToolText(const std::string& relative);

// The path of findGameTool's tool.
std::optional<std::string> gameToolPath(const std::string& dir);

// The game directory test.
bool isGameDirectory(const std::string& dir);

// The game directory that the uninstaller's command line names, in Windows
// form: the text up to its last "\" or ":", less its last eight characters
// (the "\System\" folder) when it has that many, followed by "\". Empty when
// the text names no directory.
std::string gameDirectoryFromUninstallString(const std::string& uninstallString);

// The game's base directory (a full path that ends in the separator) from
// its uninstall entry in the registry. Empty when the key or value is
// missing, empty, names no directory, holds a line break or, on Linux, a
// drive that the Wine prefix does not map. Throws platform::AppError when the
// value is not text.
std::string ReadUTDirFromRegistry();

} // namespace gamedir
