#pragma once

// Who the program is: its name, its version and its window's caption. The
// window, the runs and the settings all speak of it.
namespace mossvane {

inline constexpr int kVersion = 101;
inline constexpr const char* kProgramName = "Mossvane";
inline constexpr const char* kMainCaption = "-=] Mossvane [=-";

} // namespace mossvane
