#pragma once

#include <string>

namespace testsupport {

// The built stand-in for the game's tool (see ucc_standin/main.cpp).
std::string standinToolPath();

// The stand-in built as a 32-bit Windows program, as the game's ucc.exe is;
// empty when the build could not make it (no i686 MinGW-w64 compiler).
std::string standin32ToolPath();

// Makes dir (ending in the separator) a game directory: the stand-in tool is
// copied in as System/ucc.exe. Returns the tool's path.
std::string installStandinTool(const std::string& dir);

// The 32-bit stand-in as System/ucc.exe below dir. Returns the tool's path.
std::string installStandinTool32(const std::string& dir);

// Copies the tool at from to dir (ending in the separator) + relative, with
// the execute right when executable. Returns the copy's path.
std::string installTool(const std::string& from, const std::string& dir, const std::string& relative,
                        bool executable = true);

// The content that makes the stand-in behave as words say ("exit=3",
// "hang", "sleep=50 nooutput", ...), followed by some package-like bytes.
std::string standinContent(const std::string& words);

} // namespace testsupport
