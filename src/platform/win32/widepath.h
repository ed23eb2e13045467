#pragma once

#include <cstddef>
#include <string>

// The wide forms of the system's functions take paths of any length; their
// 8-bit forms stop at MAX_PATH whatever the path looks like.
namespace platform::win32 {

// Inside the program every text is UTF-8, so that a name of any letters is
// carried whole; the system's wide functions take UTF-16.
std::wstring toWide(const std::string& text);
// Back to UTF-8.
std::string fromWide(const wchar_t* text, std::size_t length);
std::string fromWide(const std::wstring& text);

// The path for a wide file function: as it is when short, else its full
// form with the "\\?\" prefix, which lifts the MAX_PATH limit.
std::wstring widePath(const std::string& path);

} // namespace platform::win32
