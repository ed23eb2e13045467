#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Paths are 8-bit strings, bytes as the file system gives them. A directory
// path always ends in the separator.
namespace platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The characters that part one folder from the next: on Windows '\\' and '/'.
#ifdef _WIN32
inline constexpr const char* kFolderSeparators = "\\/";
#else
inline constexpr const char* kFolderSeparators = "/";
#endif

// True for the separator, and on Windows also for '/' and ':', which ends a
// drive name.
bool isSeparator(char c);

// The directory path with a separator at its end (unchanged when it has one,
// and when it is empty: an empty path names no folder).
std::string withSeparator(std::string dir);

// The part of path after its last separator: a file's name.
std::string fileNameOf(const std::string& path);

// True when dir (ending in the separator) is the root of the file system
// ("/"), or on Windows a drive root such as "c:\".
bool isRootDirectory(const std::string& dir);

// True when a file, not a folder, exists at path.
bool isFile(const std::string& path);

// True when path is a regular file that this process may run. On Windows
// the same as isFile: it has no execute right.
bool isExecutableFile(const std::string& path);

// True when a folder exists at path.
bool isDirectory(const std::string& path);

// Opens the file for reading in a mode that lets other programs read, write
// and delete it meanwhile, and returns its size in bytes. nullopt when it
// cannot be opened (missing, a folder, access denied, locked).
std::optional<std::int64_t> fileSizeShared(const std::string& path);

// The time of the file's last change, in the system's own units: only for
// comparing two files. nullopt when nothing is at path.
std::optional<std::int64_t> modificationTime(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;
};

// Every entry of dir, hidden and system entries included, in the order the
// file system reports them. "." and ".." are reported as the Windows
// enumeration does: in every folder but the root. A symbolic link to a folder
// counts as a folder. nullopt when dir cannot be opened.
std::optional<std::vector<DirEntry>> enumerateDirectory(const std::string& dir);

// The first entry of dir whose name equals name without regard to letter case
// (an exact match wins), as a full path. On Windows simply dir + name when it
// exists. nullopt when there is none.
std::optional<std::string> findChildIgnoringCase(const std::string& dir, const std::string& name);

bool setCurrentDirectory(const std::string& dir);

// The process's current directory, ending in the separator.
std::string currentDirectory();

bool deleteFile(const std::string& path);

} // namespace platform
