#include "support/windows1252.h"

#include "platform/text.h"

namespace testsupport {

namespace {

std::optional<char> byteFor(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    if (const int place = platform::utf8::windows1252Place(cp))
        return static_cast<char>(place);
    return std::nullopt;
}

} // namespace

std::optional<std::string> toWindows1252(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = platform::utf8::decode(utf8, i);
        if (!cp)
            return std::nullopt;
        const auto byte = byteFor(*cp);
        if (!byte)
            return std::nullopt;
        out.push_back(*byte);
    }
    return out;
}

std::optional<std::string> fromWindows1252(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char32_t cp = byte;
        if (byte >= 0x80 && byte < 0xA0) {
            cp = platform::utf8::kWindows1252From0x80[byte - 0x80];
            if (cp == 0)
                return std::nullopt;
        }
        platform::utf8::append(out, cp);
    }
    return out;
}

std::optional<std::string> nativeName(std::string_view utf8)
{
    // Both builds keep names in UTF-8. The Windows build holds only what its
    // wide names can spell, and the tables' orders and foldings are written
    // for the letters of Windows-1252, which the system sorts and folds
    // alike in both forms.
#ifdef _WIN32
    if (!toWindows1252(utf8))
        return std::nullopt;
#endif
    return std::string(utf8);
}

} // namespace testsupport
