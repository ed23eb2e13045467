/*
 * Keeps rows sorted by caption beside two hash maps that tell which files are listed. m_index
 * leads from a key to the stored caption and file identity, m_files from an identity back to the
 * key, so adding and removing must update rows and maps together. A lookup goes from path to key
 * to stored caption, then by binary search to a position, which holds only until rows are next
 * added or removed.
 */
#include "jobs/joblist.h"

#include "platform/collate.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace jobs {

namespace {

bool captionLess(const JobRow& a, const JobRow& b)
{
    return platform::compareCaptions(a.caption, b.caption) < 0;
}

} // namespace

std::string JobList::keyOf(const std::string& path)
{
    return platform::kNamesIgnoreCase ? platform::caseFoldKey(path) : path;
}

std::optional<JobList::FileId> JobList::fileIdOf(const std::string& path)
{
    if (platform::kNamesIgnoreCase)
        return std::nullopt;
    // Without a stamp a path is matched by its key alone.
    const auto stamp = platform::fileStamp(path);
    if (!stamp)
        return std::nullopt;
    return FileId{stamp->device, stamp->file};
}

// The result points into m_index or m_files and dangles once that entry is erased.
const std::string* JobList::listedKey(const std::string& path) const
{
    if (const auto hit = m_index.find(keyOf(path)); hit != m_index.end())
        return &hit->first;
    if (m_files.empty())
        return nullptr;
    if (const auto file = fileIdOf(path)) {
        if (const auto hit = m_files.find(*file); hit != m_files.end())
            return &hit->second;
    }
    return nullptr;
}

JobList::AddResult JobList::addFiles(const std::vector<std::string>& paths)
{
    AddResult result;
    std::vector<JobRow> batch;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        std::string key = keyOf(path);
        if (m_index.contains(key))
            continue;
        const std::optional<FileId> file = fileIdOf(path);
        if (file && m_files.contains(*file))
            continue;
        const auto size = platform::fileSizeShared(path);
        // Neither map has been touched yet, so a file that fails here can be added later.
        if (!size) {
            result.failedAt = i;
            break;
        }
        if (file)
            m_files.emplace(*file, key);
        // Registered before the row reaches m_rows, so a repeat later in paths is caught. The key
        // is moved from here, hence its copy into m_files first.
        m_index.emplace(std::move(key), Listed{path, file});
        batch.push_back(JobRow{path, std::to_string(*size), {}, {}});
    }
    if (batch.empty())
        return result;

    result.added = batch.size();
    // Stable throughout, so that captions the order calls equal keep the
    // order in which they came.
    std::stable_sort(batch.begin(), batch.end(), captionLess);
    // An offset, since reserve may reallocate and invalidate iterators. With 5 old rows and 2 new,
    // rows 0-4 and 5-6 are the sorted runs to merge; on ties old rows stay first.
    const auto oldCount = static_cast<std::ptrdiff_t>(m_rows.size());
    m_rows.reserve(m_rows.size() + batch.size());
    std::move(batch.begin(), batch.end(), std::back_inserter(m_rows));
    std::inplace_merge(m_rows.begin(), m_rows.begin() + oldCount, m_rows.end(), captionLess);
    return result;
}

std::size_t JobList::addJobFiles(const std::vector<std::string>& paths)
{
    const AddResult result = addFiles(paths);
    if (result.failedAt != npos)
        throw platform::AppError(cannotOpenMessage(paths[result.failedAt]));
    return result.added;
}

void JobList::removeRows(const std::vector<std::size_t>& positions)
{
    // Marking first makes duplicates harmless and lets a bad position throw before anything
    // changes.
    std::vector<bool> doomed(m_rows.size(), false);
    for (std::size_t position : positions) {
        if (position >= m_rows.size())
            throw std::out_of_range("job row " + std::to_string(position) + " does not exist");
        doomed[position] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (doomed[i]) {
            const auto listed = m_index.find(keyOf(m_rows[i].caption));
            if (listed != m_index.end()) {
                // Must precede the erase from m_index, which destroys the identity read here.
                if (listed->second.file)
                    m_files.erase(*listed->second.file);
                m_index.erase(listed);
            }
        } else {
            // Avoids moving a row onto itself. With row 1 of 4 doomed, rows 2 and 3 move to 1 and
            // 2, and kept ends at 3.
            if (kept != i)
                m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
    }
    m_rows.resize(kept);
}

std::size_t JobList::find(const std::string& path) const
{
    const std::string* key = listedKey(path);
    if (!key)
        return npos;
    const std::string& stored = m_index.at(*key).caption;
    const auto less = [](const JobRow& row, const std::string& caption) {
        return platform::compareCaptions(row.caption, caption) < 0;
    };
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), stored, less);
    // The order may call distinct captions equal; walk that run for the exact one.
    for (; it != m_rows.end() && platform::compareCaptions(it->caption, stored) == 0; ++it) {
        if (it->caption == stored)
            return static_cast<std::size_t>(it - m_rows.begin());
    }
    return npos;
}

// Cells play no part in the sort order, so no re-sorting is needed; at() throws for a position
// past the end.
void JobList::setAfter(std::size_t position, std::string text)
{
    m_rows.at(position).after = std::move(text);
}

void JobList::setRatio(std::size_t position, std::string text)
{
    m_rows.at(position).ratio = std::move(text);
}

std::string cannotOpenMessage(const std::string& path)
{
    return "Cannot open file " + path + ".";
}

} // namespace jobs
