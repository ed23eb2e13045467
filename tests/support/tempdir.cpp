/*
 * Gives tests a folder of their own and helpers to fill, read and list it. The constructor claims
 * a new directory and keeps its path with a trailing separator, which lets file() and dir() append
 * relative names directly. Names pass through fileSystemPath on the way to the disk and pathBytes
 * on the way back, while callers get plain strings. The destructor restores rights before it
 * deletes.
 */
#include "support/tempdir.h"

#include "platform/filesystem.h"
#include "support/wine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent)
{
    // Shared by all objects of the process, so two made in the same clock tick still get different
    // names.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::path(parent)
            / ("mossvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code ec;
        // False without an error when the name already exists, so an existing folder is not
        // adopted; the next attempt has a new counter value.
        if (fs::create_directory(candidate, ec)) {
            m_path = platform::withSeparator(candidate.string());
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // Failures land in ec and are ignored, since a destructor must not throw.
    std::error_code ec;
    // Tests make folders unreadable or read-only; give the rights back first.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Comes before the increment, which is what opens a subfolder: one still locked then would
        // be skipped with its contents.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

// The names are bytes as the program gives them to the file system, also
// where std::filesystem would read them otherwise (see fileSystemPath).
std::string TempDir::file(const std::string& relative, const std::string& content) const
{
    const std::string full = m_path + relative;
    const fs::path native = fileSystemPath(full);
    fs::create_directories(native.parent_path());
    std::ofstream out(native, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempDir::dir(const std::string& relative) const
{
    const std::string full = m_path + relative;
    fs::create_directories(fileSystemPath(full));
    return platform::withSeparator(full);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(fileSystemPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Throws when the folder cannot be opened, unlike readFile, which returns an empty string.
std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fileSystemPath(dir)))
        names.push_back(pathBytes(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string withNativeLineEnds(std::string text)
{
#ifdef _WIN32
    // Searching from at + 2 steps over the inserted pair: "a\nb" matches at 1, becomes "a\r\nb",
    // and the search resumes at 3. From at + 1 it would find the same "\n" forever.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
#endif
    return text;
}

std::string nativePath(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

} // namespace testsupport
