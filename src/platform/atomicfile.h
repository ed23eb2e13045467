#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Whole-file reads and safe replacement, for files that must never be seen
// half written (the settings file, a moved .uz).
namespace platform {

enum class ReadResult { Ok, Missing, Failed };

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// Reads the whole file into content. Missing when nothing exists at path;
// Failed when something is there but cannot be read (a folder, a device or
// pipe, no rights) or holds more than maxBytes. Opening never blocks.
ReadResult readWholeFile(const std::string& path, std::string& content, std::size_t maxBytes = kNoSizeLimit);

// A file read a piece at a time, opened as readWholeFile opens it: for files
// too large to hold.
class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    FileReader(FileReader&& other) noexcept
        : m_handle(std::exchange(other.m_handle, -1))
        , m_state(other.m_state)
        , m_size(other.m_size)
    {
    }
    FileReader& operator=(FileReader&&) = delete;

    // Ok once open; Missing and Failed as readWholeFile tells them.
    ReadResult state() const { return m_state; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }
    // Up to count bytes into into: fewer only at the end, and 0 there;
    // nullopt when the system failed to read (lastSystemErrorText says why).
    std::optional<std::size_t> read(void* into, std::size_t count);
    // Back to the first byte; false when the system refused.
    bool rewind();

private:
    std::intptr_t m_handle = -1;
    ReadResult m_state = ReadResult::Failed;
    std::uint64_t m_size = 0;
};

// Read, change and write back the file as one step. An exclusive advisory
// lock of the file is held throughout, so two programs editing it at once
// wait for each other instead of losing an update. edit receives the content
// (empty for a missing file, which is then created) and changes it in place;
// when it returns false nothing is written.
//
// The new content goes to a temporary file in the same folder, which is
// flushed to the disk and renamed over the target; the target keeps its
// permission bits and, where the system allows, its owner and group. When no
// temporary file can be made there, or it could not keep the owner, the file
// is written in place instead. Temporary files that a killed write left
// behind are removed. A symbolic link is written through, not replaced.
//
// Returns false when the file cannot be read (nothing is written then), may
// not be written (read-only), or neither way of writing works. On failure no
// temporary file remains.
bool editFileLocked(const std::string& path, const std::function<bool(std::string& content)>& edit);

// editFileLocked with the whole new content.
bool replaceFileAtomically(const std::string& path, std::string_view content);

// What publishFile asks of the new copy before it replaces the target: why
// it will not do, or nullopt when it will.
using CopyCheck = std::function<std::optional<std::string>(const std::string& copy)>;

// Moves the file from to the path to, replacing a file there, so that to is
// never seen half written and never holds what check refused: from gets a
// temporary name in to's folder (within one file system a second link, so
// that from stays where it is whatever ends the program; across two a copy
// that is flushed to the disk and keeps from's time of last change), check
// looks at that whole copy, and only then is it renamed over to; from is gone
// after. A to that is already the same file is left as it is. Returns nullopt when done; otherwise why not,
// check's own text or the system's reason, and to is then as it was and from
// is still there. No temporary remains either way.
std::optional<std::string> publishFile(const std::string& from, const std::string& to, const CopyCheck& check = {});

enum class WriteResult { Ok, Exists, Failed, Refused };

// Writes a whole new file at path: under a temporary name in its folder,
// flushed to the disk, then renamed to path, so that path never holds a part
// of content, whatever ends the program. With replace, a file at path is
// replaced; without it, one there (even one that appears meanwhile) is left
// alone and Exists returned. check, when given, looks at the whole temporary
// first; if it refuses (returns false) nothing is renamed and Refused is
// returned. On failure no temporary file remains, and temporaries of path
// that a killed writer left are removed first.
WriteResult writeNewFile(const std::string& path, std::string_view content, bool replace,
                         const std::function<bool(const std::string& temporary)>& check = {});

// The same, for content made as it is written: content calls put with each
// piece in order, and returns put's false at once (the write failed: Failed
// then, the system's reason kept). An exception that content throws goes on
// to the caller once the temporary is removed.
using PieceWriter = std::function<bool(std::string_view piece)>;
WriteResult writeNewFile(const std::string& path, const std::function<bool(const PieceWriter& put)>& content,
                         bool replace, const std::function<bool(const std::string& temporary)>& check = {});

// Removes the temporaries of target (of writeNewFile and publishFile) whose
// writers have ended without removing them: killed, say. Those of a writer
// still running stay.
void removeStaleTemporaries(const std::string& target);

// From now on a hang-up, Ctrl+C, kill or a broken pipe that ends this program
// first removes the temporaries that it is writing. For a program whose
// threads do not hold those signals. Nothing to do on Windows.
void removeTemporariesWhenStopped();

} // namespace platform
