#pragma once

#include <string>

// The wide forms of the system's functions take paths of any length; their
// 8-bit forms stop at MAX_PATH whatever the path looks like.
namespace platform::win32 {

// The 8-bit text in the ANSI code page, as the 8-bit functions read it.
std::wstring toWide(const std::string& text);
// Back to the ANSI code page; a letter it lacks becomes "?", as the 8-bit
// functions report it.
std::string fromWide(const wchar_t* text, std::size_t length);
std::string fromWide(const std::wstring& text);

// The path for a wide file function: as it is when short, else its full
// form with the "\\?\" prefix, which lifts the MAX_PATH limit.
std::wstring widePath(const std::string& path);

} // namespace platform::win32
