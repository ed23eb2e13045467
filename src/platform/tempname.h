#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// The part of a file's name that its temporary's name repeats. A long name
// is cut and given a digest of the whole, so that the temporary, which adds
// a dot, digits and a tag, still fits the 255 bytes a folder entry may hold
// and two long names that begin alike still get temporaries of their own.
inline std::string temporaryBase(const std::string& name)
{
    constexpr std::size_t kKept = 180;
    if (name.size() <= kKept + 20)
        return name;
    std::uint64_t digest = 14695981039346656037ull; // FNV-1a
    for (const char c : name) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    return name.substr(0, kKept) + "~" + hex;
}

} // namespace platform
