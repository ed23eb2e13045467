// mossvane-corecheck: the plain core without the window, for checking a
// machine (or a Windows build made with MinGW-w64) from the command line.
// Prints the drives, the game directory that the registry names, and the
// listing of a folder as the directory list would show it.
#include "browser/directory_browser.h"
#include "gamedir/game_directory.h"
#include "jobs/joblist.h"
#include "platform/drives.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

class PrintingView final : public browser::BrowserView {
public:
    void showEntries(const std::vector<browser::Entry>& entries) override
    {
        for (const browser::Entry& e : entries)
            std::printf("  %d %s\n", e.picture, e.caption.c_str());
    }
    void setCurrentDirLabel(const std::string& dir) override { std::printf("listing %s\n", dir.c_str()); }
    std::vector<std::size_t> selectedEntries() const override { return {}; }
    void setAddFileEnabled(bool) override {}
};

class ListSink final : public browser::JobSink {
public:
    void addJobFiles(const std::vector<std::string>& paths) override { m_jobs.addJobFiles(paths); }

private:
    jobs::JobList m_jobs;
};

} // namespace

int main(int argc, char** argv)
{
    try {
        std::printf("drives:\n");
        for (const platform::Drive& d : platform::listDrives())
            std::printf("  %s %s\n", d.root.c_str(), d.label.c_str());

        const std::string gameDir = gamedir::ReadUTDirFromRegistry();
        std::printf("game directory from the registry: %s (%s)\n", gameDir.empty() ? "none" : gameDir.c_str(),
                    gamedir::isGameDirectory(gameDir) ? "tool found" : "no tool");

        PrintingView view;
        ListSink sink;
        browser::DirectoryBrowser browser(view, sink);
        browser.ListDirectory(platform::withSeparator(argc > 1 ? argv[1] : platform::currentDirectory()));
        return 0;
    } catch (const platform::AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
