#pragma once

#include "platform/atomicfile.h"
#include "platform/error.h"
#include "uz/uz.h"

#include <optional>
#include <stdexcept>
#include <string>

// The codec's Input over a file, for the programs that read .uz files and
// their contents from disk (mossvane-uz, and mossvane-cli's --verify); the
// codec itself touches no file.
namespace uz {

// A read of the file failed: what() is the reason, after the text given.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileInput : public Input {
public:
    FileInput(platform::FileReader& file, std::string whenFailed) : m_file(file), m_whenFailed(std::move(whenFailed)) {}

    std::size_t read(std::uint8_t* into, std::size_t count) override
    {
        const std::optional<std::size_t> got = m_file.read(into, count);
        if (!got)
            throw ReadFailure(m_whenFailed + platform::lastSystemErrorText());
        return *got;
    }

    std::optional<std::uint64_t> size() const override { return m_file.size(); }
    bool restart() override { return m_file.rewind(); }

private:
    platform::FileReader& m_file;
    std::string m_whenFailed;
};

} // namespace uz
