#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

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

// The number that makes a temporary's name our own, for the attempt-th try:
// the clock and the calling thread make two threads or two calls unlikely to
// meet, and the file's exclusive creation settles the rare clash by the next
// try. Nine decimal digits at most.
inline std::uint32_t temporaryStamp(unsigned attempt)
{
    static constexpr std::uint32_t kSpread = 2654435761u;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    const std::uint64_t mixed = (now ^ (thread * kSpread) ^ (now >> 32)) + std::uint64_t{attempt} * kSpread;
    return static_cast<std::uint32_t>(mixed % 1000000000u);
}

} // namespace platform
