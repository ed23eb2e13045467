#pragma once

#include <string>
#include <string_view>

// The Windows word sort and its case folding, for names held as UTF-8:
// what the Linux build sorts and compares captions with, in the order that
// the Windows build gets from the system (see word_sort.cpp). Plain code:
// both builds compile it and test it.
namespace platform::wordsort {

// Negative when a comes before b, 0 when equal, positive after.
int compare(std::string_view a, std::string_view b);

// Equality without regard to letter case: ASCII and Latin-1 letters folded.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The key under which equalsIgnoringCase puts a text.
std::string caseFoldKey(std::string_view text);

} // namespace platform::wordsort
