#pragma once

#include <string>

// Where a program keeps a user's own files when its folder is not theirs.
namespace platform {

// The user's folder for settings files, ending in the separator: on POSIX
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config/; on
// Windows %APPDATA%. Empty when none of them is set.
std::string userConfigDirectory();

// True when dir is a folder in which this process may create files.
bool isWritableDirectory(const std::string& dir);

// True when path is a file that this process may write.
bool isWritableFile(const std::string& path);

// Creates dir and its missing parents, each new one open to its owner only.
// Every level is made by its full path from the root (on Windows the drive or
// the share); a dir that is not absolute makes nothing. True when dir is a
// folder afterwards.
bool createPrivateDirectories(const std::string& dir);

} // namespace platform
