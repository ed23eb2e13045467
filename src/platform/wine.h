#pragma once

// Wine, through which the Linux build runs the game's Windows tool: whether a
// tool needs it, whether it is there, its start, and what reaches a Windows
// program unchanged. The Windows build needs no wine, and answers so.
#include "platform/process.h"

#include <string>

namespace platform {

// True when the program is a Windows executable that this system runs only
// through wine. Always false on Windows.
bool runsThroughWine(const std::string& program);

// True when a wine to run Windows programs with can be found (on PATH).
// Always false on Windows.
bool wineAvailable();

// A command that starts wine in the current prefix and ends at once: when
// the prefix is new, wine first sets it up, which takes many seconds. Wine's
// shared server and its start-up helpers then run in this command's process
// group, so ending a tool's group later leaves them alone. An empty program
// when there is no wine.
CommandLine wineStartCommand();

// True when wine hands the path, in its Z: form, to a Windows program as
// the very same file. False for what Windows reads otherwise: a backslash, a
// character that Windows forbids in names (: * ? " < > | and control
// characters), a name ending in a dot or blank (Windows drops them), "." or
// ".." (Windows resolves them without following links), a device name (NUL,
// CON, COM1, ...), and any letter that does not survive the trip through
// the locale's character set and the program's 8-bit code page: bytes that
// are no valid UTF-8, or a letter that Windows-1252 lacks (Wine would put '?'
// or a look-alike such as 'l' for 'ł' in its place). Letters beyond ASCII
// pass only in a UTF-8 locale whose Windows code page is 1252.
bool winePathPassesUnchanged(const std::string& path);

// True when the locale that wine reads from the environment (LC_ALL,
// LC_CTYPE, LANG) is installed and uses UTF-8. Always true on Windows.
bool wineLocaleIsUtf8();

} // namespace platform
