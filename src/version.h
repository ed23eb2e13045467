#pragma once

// Who the program is: its name, its version and its window's caption. The
// window, the runs and the settings all speak of it.
//
// The version comes from the project's own (CMakeLists.txt), the one source of
// it: "1.0.1" in the programs' --version, and the same digits run together,
// 101, in the window's banner and in the update check's comparison.
#ifndef MOSSVANE_VERSION
#error "MOSSVANE_VERSION is set by the build from the project's version"
#endif

namespace mossvane {

inline constexpr const char* kVersionText = MOSSVANE_VERSION;

namespace detail {
constexpr int digitsOf(const char* text)
{
    int value = 0;
    for (; *text != '\0'; ++text) {
        if (*text >= '0' && *text <= '9')
            value = value * 10 + (*text - '0');
    }
    return value;
}
} // namespace detail

inline constexpr int kVersion = detail::digitsOf(MOSSVANE_VERSION);
inline constexpr const char* kProgramName = "Mossvane";
inline constexpr const char* kMainCaption = "-=] Mossvane [=-";

} // namespace mossvane
