/*
 * Keeps the folder on show and its entry list, and turns the list's clicks and keys into folder
 * changes or files for the job list. Going up, entering a folder, refreshing and changing the
 * drive all end in ListDirectory, which rebuilds the entries and hands them to the view. The view
 * answers later with positions into that same list, so its rows must keep the order they were
 * given. Paths are built by appending a caption to the current folder, which therefore has to end
 * in a separator.
 */
#include "browser/directory_browser.h"

#include "platform/collate.h"
#include "platform/filesystem.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace browser {

namespace {

constexpr std::string_view kParentCaption = "[..]";

} // namespace

int pictureForFile(const std::string& name)
{
    // The extension only counts when no "\" or ":" follows its dot; both are
    // ordinary characters in a Linux name, the rule keeps them anyway.
    const auto dot = name.find_last_of(".\\:");
    if (dot == std::string::npos || name[dot] != '.')
        return PictureFile;
    // The extension keeps its dot and only A to Z are lowered, so "DM.UNR" gives ".unr" and counts
    // as a package.
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == ".uz")
        return -1;
    static constexpr std::array<std::string_view, 5> kPackages{".unr", ".umx", ".uax", ".u", ".utx"};
    return std::find(kPackages.begin(), kPackages.end(), extension) != kPackages.end() ? PicturePackage : PictureFile;
}

DirectoryBrowser::DirectoryBrowser(BrowserView& view, JobSink& jobs) : m_view(view), m_jobs(jobs) {}

void DirectoryBrowser::ListDirectory(const std::string& dir)
{
    m_entries.clear();
    // The tool processes of a later run inherit this directory; a folder we
    // cannot enter is still shown (empty), so the failure does not matter.
    platform::setCurrentDirectory(dir);
    FCurrentDir = dir;
    m_view.setCurrentDirLabel(FCurrentDir);

    if (const auto listing = platform::enumerateDirectory(dir)) {
        m_entries.reserve(listing->size());
        for (const platform::DirEntry& item : *listing) {
            if (item.isDirectory) {
                // The folder itself is left out, while ".." becomes "[..]", the caption that the
                // double click takes as going up.
                if (item.name == ".")
                    continue;
                m_entries.push_back(Entry{"[" + item.name + "]", PictureFolder});
            } else {
                const int picture = pictureForFile(item.name);
                // A negative picture means that the file is not listed at all.
                if (picture >= 0)
                    m_entries.push_back(Entry{item.name, picture});
            }
        }
        // Folders are compared with their brackets on; captions that compare equal keep the order
        // of the listing.
        std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return platform::compareCaptions(a.caption, b.caption) < 0;
        });
    }
    // Also reached when the listing failed: the view then gets an empty list and drops the
    // previous folder's rows.
    m_view.showEntries(m_entries);
}

// Cuts the path after the separator before its last part: "/home/ann/" loses its end, the search
// from the back finds the slash after "home", and "/home/" is listed. An empty path or a root
// stays as it is.
void DirectoryBrowser::GoUpDirectory()
{
    if (FCurrentDir.empty() || platform::isRootDirectory(FCurrentDir))
        return;
    const std::string withoutLast = FCurrentDir.substr(0, FCurrentDir.size() - 1);
    const auto last = std::find_if(withoutLast.rbegin(), withoutLast.rend(), platform::isSeparator);
    if (last == withoutLast.rend())
        return;
    ListDirectory(std::string(withoutLast.begin(), last.base()));
}

void DirectoryBrowser::EnterDirectory(const std::string& folderCaption)
{
    // The two brackets are stripped below, so a shorter caption would make the length wrap around.
    if (folderCaption.size() < 2)
        return;
    const std::string name = folderCaption.substr(1, folderCaption.size() - 2);
    ListDirectory(FCurrentDir + name + platform::kSeparator);
}

void DirectoryBrowser::lv_FileExplorerDblClick()
{
    const std::vector<std::size_t> selected = m_view.selectedEntries();
    if (selected.empty() || selected.front() >= m_entries.size())
        return;
    // Copied: listing another folder replaces m_entries.
    const Entry entry = m_entries[selected.front()];
    if (entry.picture != PictureFolder)
        m_jobs.addJobFiles({FCurrentDir + entry.caption});
    else if (entry.caption == kParentCaption)
        GoUpDirectory();
    else
        EnterDirectory(entry.caption);
}

void DirectoryBrowser::lv_FileExplorerClick()
{
    m_view.setAddFileEnabled(!m_view.selectedEntries().empty());
}

void DirectoryBrowser::lv_FileExplorerKeyDown(int key)
{
    if (key == kKeyF5)
        Refreshdirectory1Click();
    if (key == kKeyBack)
        GoUpDirectory();
}

void DirectoryBrowser::btn_AddFileClick()
{
    if (m_entries.empty())
        return;
    std::vector<std::size_t> selected = m_view.selectedEntries();
    // Files are added in list order, whatever order the view returns.
    std::sort(selected.begin(), selected.end());
    std::vector<std::string> paths;
    for (std::size_t position : selected) {
        // Folders in a mixed selection are passed over, as are positions beyond the list.
        if (position < m_entries.size() && m_entries[position].picture != PictureFolder)
            paths.push_back(FCurrentDir + m_entries[position].caption);
    }
    if (!paths.empty())
        m_jobs.addJobFiles(paths);
}

void DirectoryBrowser::Refreshdirectory1Click()
{
    // The argument is FCurrentDir itself, so the assignment in ListDirectory is a harmless
    // self-assignment.
    ListDirectory(FCurrentDir);
}

void DirectoryBrowser::dcb_DriveChange(const std::string& driveRoot)
{
    ListDirectory(driveRoot);
}

} // namespace browser
