// Any bytes encoded and decoded again come back whole, on one thread or
// several. The first byte picks
// a shape: mostly the bytes as they are or each byte as a run, and now and
// then the bytes repeated past the end of the first BWT block.
#include "uz/detail.h"
#include "uz/uz.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t shape = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<std::uint8_t> input;
    switch (shape % 8) {
    case 0:
    case 1:
    case 2:
    case 3: input.assign(rest.begin(), rest.end()); break;
    case 4:
    case 5:
    case 6:
        for (const std::uint8_t b : rest)
            input.insert(input.end(), std::size_t{b} % 8 + std::size_t{shape} / 8 % 300, b);
        break;
    default:
        while (!rest.empty() && input.size() < uz::detail::kMaxBlock + rest.size())
            input.insert(input.end(), rest.begin(), rest.end());
        break;
    }
    const std::vector<std::uint8_t> file = uz::compress("fuzz.u", input);
    const uz::Package package = uz::decompress(file);
    if (package.name != "fuzz.u" || package.data != input || !uz::decodesTo(file, "fuzz.u", input))
        __builtin_trap();
    // The encoder on threads writes the same bytes, and its check through
    // the map agrees.
    const unsigned threads = 2 + shape / 8 % 3;
    uz::BlockMap map;
    if (uz::compress("fuzz.u", input, threads, &map) != file || !uz::decodesTo(file, "fuzz.u", input, threads, map))
        __builtin_trap();
    return 0;
}
