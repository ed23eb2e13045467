// Names are bytes of the ANSI code page (Windows-1252), one character each.

#include "platform/collate.h"

#include "platform/win32/windows_api.h"

#include <cstring>

namespace platform {

namespace {

// A-Z and the Latin-1 capitals 0xC0..0xDE except the multiplication sign,
// and the capitals that Windows-1252 adds (Š Œ Ž Ÿ), as the file system folds
// them: two spellings that name one file are one job.
inline unsigned char fold(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: return 0x9A; // Š
    case 0x8C: return 0x9C; // Œ
    case 0x8E: return 0x9E; // Ž
    case 0x9F: return 0xFF; // Ÿ
    default: return c;
    }
}

const char* terminated(std::string_view s, char* buffer, std::size_t size, std::string& spill)
{
    if (s.size() < size) {
        std::memcpy(buffer, s.data(), s.size());
        buffer[s.size()] = '\0';
        return buffer;
    }
    spill.assign(s);
    return spill.c_str();
}

} // namespace

int compareCaptions(std::string_view a, std::string_view b)
{
    // lstrcmpA wants terminated strings. Captions nearly always fit on the
    // stack, which keeps a sort of a long list free of allocations.
    char leftBuffer[512], rightBuffer[512];
    std::string leftLong, rightLong;
    const char* left = terminated(a, leftBuffer, sizeof leftBuffer, leftLong);
    const char* right = terminated(b, rightBuffer, sizeof rightBuffer, rightLong);
    if (const int order = lstrcmpA(left, right))
        return order;
    // Names it holds equal (such as a ligature and its spelling) still need
    // a fixed order.
    return a.compare(b);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string caseFoldKey(std::string_view text)
{
    std::string key(text);
    for (char& c : key)
        c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return key;
}

} // namespace platform
