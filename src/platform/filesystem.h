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

// True where the file system's names ignore letter case (Windows): there a
// path spelt in other letter case names the same file.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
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

// What a path names, links followed. Other: neither a regular file nor a
// folder, such as a named pipe, a device or a socket, which a program that
// reads it may wait on for ever.
enum class PathKind { Missing, File, Folder, Other };
PathKind pathKind(const std::string& path);

// True when a new file can be made in the folder dir: one is made there under
// a name of its own and removed at once. On failure lastSystemErrorText tells
// why.
bool canCreateFileIn(const std::string& dir);

// Opens the file for reading in a mode that lets other programs read, write
// and delete it meanwhile, and returns its size in bytes. nullopt when it
// cannot be opened (missing, a folder, access denied, locked).
std::optional<std::int64_t> fileSizeShared(const std::string& path);

// The time of the file's last change, in the system's own units: only for
// comparing two files. nullopt when nothing is at path.
std::optional<std::int64_t> modificationTime(const std::string& path);

// Gives the file at path the time of last change that modificationTime
// reported of another. False when it cannot be set.
bool setModificationTime(const std::string& path, std::int64_t time);

// What tells one file from another, and one state of a file from a later
// one: the file's identity on its device (Windows: the volume's serial number
// and the file's index), its size and the time of its last change of content
// or attributes.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t changeTime = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of what path names, links followed. nullopt when nothing is
// there or it cannot be asked.
std::optional<FileStamp> fileStamp(const std::string& path);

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

// A file name as text (UTF-8), as a .uz's header stores it: the name
// itself where it is well-formed UTF-8 (on Windows always: the program keeps
// its names in it); nullopt for a Linux name of other bytes.
std::optional<std::string> fileNameAsText(const std::string& name);

} // namespace platform
