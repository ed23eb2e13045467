#include "cli/files.h"

#include "browser/directory_browser.h"
#include "platform/filesystem.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace cli {

namespace {

class FolderWalk {
public:
    FolderWalk(bool recursive, std::vector<std::string>& files, const std::function<void(const std::string&)>& report)
        : m_recursive(recursive)
        , m_files(files)
        , m_report(report)
    {
    }

    void walk(const std::string& dir)
    {
        // A link back up would walk for ever; a folder reached twice is read once.
        std::error_code error;
        const std::string identity = std::filesystem::canonical(dir, error).string();
        if (!error && !m_seen.insert(identity).second)
            return;
        const auto entries = platform::enumerateDirectory(dir);
        if (!entries) {
            m_report(dir + ": cannot read the folder");
            return;
        }
        std::vector<std::string> folders;
        for (const platform::DirEntry& entry : *entries) {
            if (entry.name == "." || entry.name == "..")
                continue;
            if (entry.isDirectory)
                folders.push_back(platform::withSeparator(dir + entry.name));
            else if (browser::pictureForFile(entry.name) == browser::PicturePackage)
                m_files.push_back(dir + entry.name);
        }
        if (m_recursive) {
            for (const std::string& folder : folders)
                walk(folder);
        }
    }

private:
    const bool m_recursive;
    std::vector<std::string>& m_files;
    const std::function<void(const std::string&)>& m_report;
    std::set<std::string> m_seen;
};

} // namespace

std::string fullPath(const std::string& path)
{
    std::filesystem::path full(path);
    if (!full.is_absolute())
        full = std::filesystem::path(platform::currentDirectory()) / full;
    std::string text = full.lexically_normal().string();
    // "Maps/." normalises to "Maps/"; keep a folder's separator as it came.
    if (!path.empty() && platform::isSeparator(path.back()))
        text = platform::withSeparator(text);
    return text;
}

std::vector<std::string> packageFiles(const std::vector<std::string>& paths, bool recursive,
                                      const std::function<void(const std::string& message)>& report)
{
    std::vector<std::string> files;
    FolderWalk folders(recursive, files, report);
    for (const std::string& given : paths) {
        const std::string path = fullPath(given);
        if (platform::isDirectory(path))
            folders.walk(platform::withSeparator(path));
        else if (platform::isFile(path))
            files.push_back(path);
        else
            report(given + ": no such file or folder");
    }
    return files;
}

} // namespace cli
