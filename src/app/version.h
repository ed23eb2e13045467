/*
 * Holds the version number, window titles and settings file name as shared compile-time constants.
 */
#pragma once

namespace app {

inline constexpr int kVersion = 101;
inline constexpr const char* kApplicationTitle = "Mossvane";
inline constexpr const char* kMainCaption = "-=] Mossvane [=-";
inline constexpr const char* kSettingsFileName = "Mossvane.ini";

} // namespace app
