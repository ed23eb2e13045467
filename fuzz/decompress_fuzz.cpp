// Any bytes as a .uz: the decoder refuses them or decodes them, and does
// neither a wrong access nor a deep recursion nor an unbounded allocation.
#include "uz/uz.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    try {
        const uz::Package package = uz::decompress(file, std::uint64_t{1} << 24);
        // What decodes must also compare equal to itself, and decode alike
        // on threads.
        if (!uz::decodesTo(file, package.name, package.data)
            || uz::decompress(file, std::uint64_t{1} << 24, 3).data != package.data)
            __builtin_trap();
    } catch (const uz::FormatError& error) {
        // And a break is the same break on threads.
        try {
            uz::decompress(file, std::uint64_t{1} << 24, 3);
        } catch (const uz::FormatError& again) {
            if (std::string_view(again.what()) != error.what())
                __builtin_trap();
            return 0;
        }
        __builtin_trap();
    }
    return 0;
}
