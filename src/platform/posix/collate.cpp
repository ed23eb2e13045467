#include "platform/collate.h"

#include "platform/word_sort.h"

// Linux has no Windows collation: the word sort stands in for it.
namespace platform {

int compareCaptions(std::string_view a, std::string_view b)
{
    return wordsort::compare(a, b);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return wordsort::equalsIgnoringCase(a, b);
}

std::string caseFoldKey(std::string_view text)
{
    return wordsort::caseFoldKey(text);
}

} // namespace platform
