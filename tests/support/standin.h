#pragma once

#include <string>

namespace testsupport {

// The built stand-in for the game's tool (see ucc_standin/main.cpp).
std::string standinToolPath();

// Makes dir (ending in the separator) a game directory: the stand-in tool is
// copied in as System/ucc.exe. Returns the tool's path.
std::string installStandinTool(const std::string& dir);

// The content that makes the stand-in behave as words say ("exit=3",
// "hang", "sleep=50 nooutput", ...), followed by some package-like bytes.
std::string standinContent(const std::string& words);

} // namespace testsupport
