#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// path as a full path: below the current folder when it is relative, without
// its "." parts and doubled separators. A ".." part is never worked out as
// text, since below a link it leads elsewhere: the path up to the last ".."
// is resolved through the file system, links followed, and the path stays as
// given when that fails.
std::string fullPath(const std::string& path);

// The regular files that the PATHs give, as full paths, in the order found: a
// file whatever its name; for a folder its package files (.unr, .utx, .umx,
// .uax, .u, letter case ignored), and with recursive those of its sub-folders
// too, each folder once however links lead to it. A PATH that names nothing,
// a folder that cannot be read and anything that is neither a regular file
// nor a folder (a named pipe, a device, a socket) go to report and are left
// out.
std::vector<std::string> packageFiles(const std::vector<std::string>& paths, bool recursive,
                                      const std::function<void(const std::string& message)>& report);

// The PATHs that the file at source lists ("-": standard input), each ended
// by a line break, or with null by a NUL; the last may lack its end. Empty
// names are left out. Appends them to paths; returns why the list cannot be
// read, nullopt when it was read to its end.
std::optional<std::string> readPathList(const std::string& source, bool null, std::vector<std::string>& paths);

} // namespace cli
