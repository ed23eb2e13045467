#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// path as a full path: below the current folder when it is relative, with
// "." and ".." parts worked out as text.
std::string fullPath(const std::string& path);

// The files that the PATHs give, as full paths, in the order found: a file
// whatever its name; for a folder its package files (.unr, .utx, .umx, .uax,
// .u, letter case ignored), and with recursive those of its sub-folders too,
// each folder once however links lead to it. A PATH that names nothing, or a
// folder that cannot be read, goes to report.
std::vector<std::string> packageFiles(const std::vector<std::string>& paths, bool recursive,
                                      const std::function<void(const std::string& message)>& report);

} // namespace cli
