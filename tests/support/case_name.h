#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// A readable test name from a case's description: "names in capitals" gives
// "NamesInCapitals". GoogleTest takes letters, digits and underscores only.
inline std::string caseName(std::string_view what)
{
    std::string name;
    bool upper = true;
    for (const char c : what) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        upper = false;
    }
    return name.empty() ? "Empty" : name;
}

// A test name that spells out a short text: "-$10" gives "MinusDollar10",
// "/media/usb/" gives "_media_usb_".
inline std::string textName(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name.push_back(c);
            continue;
        }
        switch (c) {
        case ' ': name += "Blank"; break;
        case '\t': name += "Tab"; break;
        case '-': name += "Minus"; break;
        case '+': name += "Plus"; break;
        case '$': name += "Dollar"; break;
        case '.': name += "Dot"; break;
        case ':': name += "Colon"; break;
        case '/':
        case '\\': name += "_"; break;
        default:
            // Piece by piece: "_" + a temporary trips a false -Wrestrict of GCC 12.
            name += '_';
            name += std::to_string(static_cast<unsigned char>(c));
            name += '_';
            break;
        }
    }
    return name.empty() ? "Empty" : name;
}

// The name generator for cases that carry their description in a field what.
struct NameFromWhat {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return caseName(info.param.what);
    }
};

} // namespace testsupport
