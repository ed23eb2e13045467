#pragma once

#include "cli/option_reader.h"

#include <string>
#include <vector>

namespace cli {

// What the command line asks for.
struct Options {
    int jobLimit = 0;                  // 0: the settings file's
    std::string gameDir;               // empty: the settings file's, else the registry's
    bool recursive = false;            // -r: a folder's sub-folders too
    bool update = false;               // skip a file whose .uz is not older than it
    std::string redirectDir;           // empty: the .uz stays beside its file
    bool allowLarger = false;          // a .uz larger than its file still goes into the redirect
    bool verify = false;               // each new .uz is read back and compared with its file
    bool builtin = false;              // mossvane-uz beside the program in the game tool's place
    bool null = false;                 // -0: records and the list of --files-from end in NUL
    bool wait = false;                 // wait for the folders that another run holds
    bool dryRun = false;               // tell what would be done, do nothing
    bool quiet = false;                // only errors and the summary
    bool prune = false;                // remove the redirect's .uz files of no file of the run
    bool includeStock = false;         // the game's own packages too
    std::vector<std::string> excludes; // file-name patterns to leave out
    std::string filesFrom;             // a file that lists PATHs, "-" for standard input
    std::vector<std::string> paths;
    bool help = false;
    bool version = false;
};

// The highest -j: without the window's nine job buttons the command line may
// run more tools at once.
inline constexpr int kMaxJobLimit = 64;

// The arguments after the program's name. Throws UsageError for an unknown
// option, a missing value, a job limit outside 1 to kMaxJobLimit, or neither a
// PATH nor --files-from (unless --help or --version is given).
Options parseOptions(const std::vector<std::string>& arguments);

// The usage text, one line per option, ending in a line break.
std::string usageText();

} // namespace cli
