// Names are UTF-8 inside the program; the system compares and folds them as
// UTF-16, as its file systems and its list views do.

#include "platform/collate.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

namespace platform {

namespace {

// The UTF-16 form of s, in buffer when it fits there (captions nearly
// always do, which keeps a sort of a long list free of allocations), else in
// spill. Ends in a NUL.
const wchar_t* terminatedWide(std::string_view s, wchar_t* buffer, int size, std::wstring& spill)
{
    const int length = static_cast<int>(s.size());
    if (length < size) {
        const int got = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, s.data(), length, buffer, size - 1);
        if (got > 0 || length == 0) {
            buffer[got] = L'\0';
            return buffer;
        }
    }
    spill = win32::toWide(std::string(s));
    return spill.c_str();
}

} // namespace

int compareCaptions(std::string_view a, std::string_view b)
{
    wchar_t leftBuffer[512];
    wchar_t rightBuffer[512];
    std::wstring leftLong;
    std::wstring rightLong;
    const wchar_t* left = terminatedWide(a, leftBuffer, 512, leftLong);
    const wchar_t* right = terminatedWide(b, rightBuffer, 512, rightLong);
    if (const int order = lstrcmpW(left, right))
        return order;
    // Names it holds equal (such as a ligature and its spelling) still need
    // a fixed order.
    return a.compare(b);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a == b || caseFoldKey(a) == caseFoldKey(b);
}

// Letter by letter in lower case, as the system folds names.
std::string caseFoldKey(std::string_view text)
{
    std::wstring wide = win32::toWide(std::string(text));
    if (!wide.empty())
        CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return win32::fromWide(wide);
}

} // namespace platform
