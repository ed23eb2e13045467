#pragma once

#include <string>
#include <string_view>

namespace platform {

// The order of captions in both lists: on Windows lstrcmpW over the UTF-16
// names, elsewhere the same word sort. Negative when a comes before b, 0 when
// equal, positive after.
int compareCaptions(std::string_view a, std::string_view b);

// Equality without regard to letter case: ASCII and Latin-1 letters folded;
// on Windows every letter, as its file systems fold them.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The key under which equalsIgnoringCase puts a text: equal keys exactly for
// texts that are equal without regard to case. For hash indexes.
std::string caseFoldKey(std::string_view text);

} // namespace platform
