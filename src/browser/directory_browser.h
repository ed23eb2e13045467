#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace browser {

enum Picture : int { PictureFile = 0, PictureFolder = 1, PicturePackage = 2 };

struct Entry {
    std::string caption; // "[name]" for folders, the name for files
    int picture = PictureFile;
};

// What the browser needs of the window.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    // Replaces every entry of the directory list in one update; the
    // selection is lost with it. The entries come in caption order.
    virtual void showEntries(const std::vector<Entry>& entries) = 0;
    virtual void setCurrentDirLabel(const std::string& dir) = 0;
    // Positions of the selected entries, in list order.
    virtual std::vector<std::size_t> selectedEntries() const = 0;
    virtual void setAddFileEnabled(bool enabled) = 0;
};

// Where the browser hands the files the user adds: AddJobFile for each path
// in turn, stopping at the first that fails (the failure propagates as
// platform::AppError).
class JobSink {
public:
    virtual ~JobSink() = default;
    virtual void addJobFiles(const std::vector<std::string>& paths) = 0;
};

// Virtual key codes the browser reacts to.
inline constexpr int kKeyBack = 8;
inline constexpr int kKeyF5 = 116;

// The directory browser: the current directory and the entries of the
// directory list, and the handlers of the list, the drive box and Add file(s).
class DirectoryBrowser final {
public:
    DirectoryBrowser(BrowserView& view, JobSink& jobs);

    // Lists dir (ending in the separator) and makes it the current directory
    // of the browser and of the process.
    void ListDirectory(const std::string& dir);
    void GoUpDirectory();
    void EnterDirectory(const std::string& folderCaption);

    void lv_FileExplorerDblClick();
    void lv_FileExplorerClick();
    void lv_FileExplorerKeyDown(int key);
    void btn_AddFileClick();
    void Refreshdirectory1Click();
    void dcb_DriveChange(const std::string& driveRoot);

    const std::string& currentDir() const { return FCurrentDir; }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    BrowserView& m_view;
    JobSink& m_jobs;
    std::string FCurrentDir;
    std::vector<Entry> m_entries;
};

// The picture for a file name, or -1 for a name that is never listed (.uz).
int pictureForFile(const std::string& name);

} // namespace browser
