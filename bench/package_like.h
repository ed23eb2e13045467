/*
 * Builds pseudo-random benchmark input by appending stretches of five differently patterned kinds,
 * all drawn from one seeded generator, until the requested size is reached.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// What a package holds, in stretches of a few KB: name tables, texture
// rows that repeat with small changes, sound samples, padding and byte code.
inline Bytes packageLike(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out;
    // The slack covers the last stretch's overshoot, at most 17,406 bytes, so the buffer never
    // reallocates.
    out.reserve(size + 65536);
    while (out.size() < size) {
        const std::size_t length = 1024 + random() % 16384;
        switch (random() % 5) {
        case 0:
            while (out.size() < size && length > 0) {
                const std::string name = "Texture" + std::to_string(random() % 5000)
                    + (random() % 2 ? "Wall" : "Floor");
                // The length byte counts the closing zero too: Texture42Wall has 13 characters, so
                // 14 is stored.
                out.push_back(static_cast<std::uint8_t>(name.size() + 1));
                out.insert(out.end(), name.begin(), name.end());
                out.push_back(0);
                // The table ends once the entry just added, name.size() + 2 bytes long, reaches or
                // crosses a multiple of 16384; length does not bound it.
                if (out.size() % 16384 < name.size() + 2)
                    break;
            }
            break;
        case 1: {
            Bytes row(64 + random() % 192);
            for (std::uint8_t& b : row)
                b = static_cast<std::uint8_t>(random() % 32 + 96);
            for (std::size_t i = 0; i < length; ++i) {
                // A change stays in row, so later repeats drift further from the first.
                if (random() % 16 == 0)
                    row[random() % row.size()] = static_cast<std::uint8_t>(random() % 32 + 96);
                out.push_back(row[i % row.size()]);
            }
            break;
        }
        case 2: {
            const double step = 0.01 + static_cast<double>(random() % 100) / 1000.0;
            // Samples stay within 38 to 241, so the cast never wraps.
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(static_cast<std::uint8_t>(128 + 90 * std::sin(step * static_cast<double>(i))
                                                        + static_cast<double>(random() % 24)));
            break;
        }
        case 3: out.insert(out.end(), length / 2, 0); break;
        default:
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(static_cast<std::uint8_t>(random() % (random() % 2 ? 16 : 256)));
            break;
        }
    }
    // Cuts the overshoot of the last stretch.
    out.resize(size);
    return out;
}

} // namespace bench
