#pragma once

#include "gamedir/game_directory.h"

#include <optional>
#include <string>

namespace jobs {

// Mossvane's own compressor, mossvane-uz: it keeps the game tool's command
// line and result, so a run can start it in the tool's place.
#ifdef _WIN32
inline constexpr const char* kBuiltinToolName = "mossvane-uz.exe";
#else
inline constexpr const char* kBuiltinToolName = "mossvane-uz";
#endif

// The compressor in programDir (a folder, with or without the ending
// separator): the executable file kBuiltinToolName there. It runs from its
// own folder, as the game's tools do. nullopt when
// there is none or programDir is empty.
std::optional<gamedir::GameTool> findBuiltinTool(const std::string& programDir);

// The compressor beside the running program, as installed and as built.
std::optional<gamedir::GameTool> findBuiltinTool();

} // namespace jobs
