#pragma once

// The steps of editFileLocked that each system takes its own way; the
// order of them, and what a failure undoes, is written once (atomic_file.cpp).
// Private to platform/.
#include <memory>
#include <string>
#include <string_view>

namespace platform::detail {

class LockedFile {
public:
    enum class Replaced { Yes, NoTemporary, Failed };

    // The file at path, opened to read and write under an exclusive lock and
    // made when missing; nullptr when it cannot be, or may not be written.
    static std::unique_ptr<LockedFile> open(const std::string& path);
    virtual ~LockedFile() = default;

    // Its whole content; false when it cannot be read.
    virtual bool read(std::string& content) = 0;
    // The content written to a temporary in the same folder and renamed over
    // the file, temporaries that a killed write left there removed first.
    // NoTemporary: no temporary could be made there (or keep the file's
    // owner), and nothing was changed.
    virtual Replaced replace(std::string_view content) = 0;
    // The content written over the file's own bytes.
    virtual bool writeInPlace(std::string_view content) = 0;
    // Removes the file when open() made it.
    virtual void discardIfMade() = 0;
};

} // namespace platform::detail
