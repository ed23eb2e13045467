#include "cli/verify.h"

#include "platform/atomicfile.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "uz/uz.h"

#include <cstdint>
#include <new>
#include <span>
#include <string_view>

namespace cli {

namespace {

constexpr const char* kMismatch = "the .uz does not decode to its file: ";

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<std::string> readProblem(const std::string& path, std::string& content)
{
    if (platform::readWholeFile(path, content) == platform::ReadResult::Ok)
        return std::nullopt;
    return platform::lastSystemErrorText();
}

// What differs, once the .uz is known not to hold name and data: decoded no
// further than data's size, so a .uz that holds far more costs no more.
std::string difference(std::span<const std::uint8_t> packed, const std::string& name,
                       std::span<const std::uint8_t> data)
{
    uz::Package package;
    try {
        package = uz::decompress(packed, data.size());
    } catch (const uz::FormatError&) {
        // Either more content than the file has, or a break past the first
        // byte that differs.
        return "its bytes differ from the file's";
    }
    if (package.name != name)
        return "it holds the name " + package.name;
    if (package.data.size() < data.size())
        return "it holds " + std::to_string(package.data.size()) + " bytes, the file " + std::to_string(data.size());
    return "its bytes differ from the file's";
}

} // namespace

std::optional<std::string> uzMismatch(const std::string& file, const std::string& output)
{
    const std::optional<std::string> name = platform::fileNameAsText(platform::fileNameOf(file));
    if (!name)
        return kMismatch + std::string("the file's name is not UTF-8, and a .uz stores its name as text");
    try {
        std::string packed;
        if (const auto problem = readProblem(output, packed))
            return kMismatch + ("cannot read it: " + *problem);
        std::string content;
        if (const auto problem = readProblem(file, content))
            return kMismatch + ("cannot read the file: " + *problem);
        try {
            if (uz::decodesTo(bytesOf(packed), *name, bytesOf(content)))
                return std::nullopt;
        } catch (const uz::FormatError& error) {
            return kMismatch + std::string(error.what());
        }
        return kMismatch + difference(bytesOf(packed), *name, bytesOf(content));
    } catch (const std::bad_alloc&) {
        return kMismatch + std::string("not enough memory to read it back");
    }
}

} // namespace cli
