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

JobList::AddResult JobList::addFiles(const std::vector<std::string>& paths)
{
    AddResult result;
    std::vector<JobRow> batch;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        std::string key = platform::caseFoldKey(path);
        if (m_index.contains(key))
            continue;
        const auto size = platform::fileSizeShared(path);
        if (!size) {
            result.failedAt = i;
            break;
        }
        m_index.emplace(std::move(key), path);
        batch.push_back(JobRow{path, std::to_string(*size), {}, {}});
    }
    if (batch.empty())
        return result;

    result.added = batch.size();
    // Stable throughout, so that captions the order calls equal keep the
    // order in which they came.
    std::stable_sort(batch.begin(), batch.end(), captionLess);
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

void JobList::removeRows(std::vector<std::size_t> positions)
{
    std::vector<bool> doomed(m_rows.size(), false);
    for (std::size_t position : positions) {
        if (position >= m_rows.size())
            throw std::out_of_range("job row " + std::to_string(position) + " does not exist");
        doomed[position] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (doomed[i]) {
            m_index.erase(platform::caseFoldKey(m_rows[i].caption));
        } else {
            if (kept != i)
                m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
    }
    m_rows.resize(kept);
}

std::size_t JobList::find(const std::string& path) const
{
    const auto hit = m_index.find(platform::caseFoldKey(path));
    if (hit == m_index.end())
        return npos;
    const std::string& stored = hit->second;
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
