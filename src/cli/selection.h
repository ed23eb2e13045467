#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// True when name matches the shell pattern: * any run of characters, ? one
// character, [abc], [a-z] and [!abc] one of a set (or not); a backslash takes
// the next character as it is. Letter case counts, as in the shell.
bool globMatches(std::string_view pattern, std::string_view name);

// True when the file name is that of a package that every copy of the game
// ships (stock-packages.txt), letter case ignored: no client ever downloads
// it from a redirect.
bool isStockPackage(std::string_view name);

// The files that a run takes of those found, and what it left out.
struct Selection {
    std::vector<std::string> files;
    std::vector<std::string> compressed; // .uz files given: nothing to do
    int stock = 0;                       // the game's own packages
    int excluded = 0;                    // matched an --exclude pattern
};

Selection selectFiles(std::vector<std::string> found, const std::vector<std::string>& excludes, bool includeStock);

} // namespace cli
