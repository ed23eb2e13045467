#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace jobs {

// One row of the job list. The caption is the file's full path exactly as it
// was given; the cells are text as the list shows them.
struct JobRow {
    std::string caption;
    std::string before; // size in bytes when added, decimal
    std::string after;  // compressed size or "[ERROR]"; empty until a run fills it
    std::string ratio;  // after as a percentage of before, with "%"
};

// The rows of the job list, always in caption order, one row per file. Where
// names ignore letter case (Windows) captions are unique without regard to
// it. Elsewhere a path is already listed when a row has the very same path,
// or names the very same file (device and inode: a link, or a case-insensitive
// mount); paths that differ only in letter case are two files there. The
// window shows the rows; the run reads and writes their cells by position.
class JobList final {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    struct AddResult {
        std::size_t added = 0; // rows that were new
        // Index (into the paths given) of the file that could not be opened;
        // the paths after it were not tried. npos when all went in.
        std::size_t failedAt = npos;
    };

    // AddJobFile for every path in turn: a path already listed (also earlier
    // in the same call) is passed over; otherwise the
    // file's size is read with a shared read and the row takes its sorted
    // place. Stops at the first file that cannot be opened, which leaves no
    // row behind; the rows added before it stay. The rows are merged in one
    // step, so adding n files to m rows costs O(n log n + m) rather than
    // O(n * m).
    AddResult addFiles(const std::vector<std::string>& paths);

    // addFiles, and when a file could not be opened, throws
    // platform::AppError(cannotOpenMessage(that path)) after the rows before
    // it went in. Returns the number of rows added.
    std::size_t addJobFiles(const std::vector<std::string>& paths);

    // Removes the rows at the given positions (any order, duplicates allowed).
    // The other rows keep their order and cells. Throws std::out_of_range,
    // changing nothing, for a position past the end.
    void removeRows(const std::vector<std::size_t>& positions);

    std::size_t count() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const JobRow& row(std::size_t position) const { return m_rows.at(position); }
    const std::vector<JobRow>& rows() const { return m_rows; }

    // Position of the row that lists path (see above), or npos.
    std::size_t find(const std::string& path) const;

    void setAfter(std::size_t position, std::string text);
    void setRatio(std::size_t position, std::string text);

private:
    using FileId = std::pair<std::uint64_t, std::uint64_t>; // device, inode
    struct FileIdHash {
        std::size_t operator()(const FileId& id) const noexcept
        {
            return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    struct Listed {
        std::string caption;
        std::optional<FileId> file;
    };
    static std::string keyOf(const std::string& path);
    // The file path names, where files are told apart by identity.
    static std::optional<FileId> fileIdOf(const std::string& path);
    // The key of the row that lists path, or nullptr.
    const std::string* listedKey(const std::string& path) const;

    std::vector<JobRow> m_rows;
    // Key (the caption, case-folded where names ignore case) -> the caption
    // as stored and its file. Membership answers the duplicate test in O(1);
    // the stored spelling is then found by binary search in caption order
    // (the path asked for may differ from it, and case variants do not sort
    // next to each other).
    std::unordered_map<std::string, Listed> m_index;
    // File -> the key of the row that lists it.
    std::unordered_map<FileId, std::string, FileIdHash> m_files;
};

// "Cannot open file <path>." as the error box shows it.
std::string cannotOpenMessage(const std::string& path);

} // namespace jobs
