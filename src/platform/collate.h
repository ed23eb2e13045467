#pragma once

#include <string>
#include <string_view>

namespace platform {

// The order of captions in both lists: on Windows lstrcmpA, elsewhere the same
// word sort. Negative when a comes before b, 0 when equal, positive after.
int compareCaptions(std::string_view a, std::string_view b);

// Equality without regard to letter case: ASCII and Latin-1 letters folded,
// and on Windows also the capitals that Windows-1252 adds (Š Œ Ž Ÿ), as its
// file system folds them.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The key under which equalsIgnoringCase puts a text: equal keys exactly for
// texts that are equal without regard to case. For hash indexes.
std::string caseFoldKey(std::string_view text);

} // namespace platform
