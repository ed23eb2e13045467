/*
 * Connects the folder dialog to the game directory test. Each highlighted folder is judged as it
 * is selected, and that verdict alone switches OK on or off; a confirmed choice then replaces the
 * caller's path.
 */
#include "gamedir/folder_picker.h"

#include "gamedir/game_directory.h"
#include "platform/filesystem.h"

namespace gamedir {

void dbd_UTDirSelChanged(FolderDialogView& view, const std::string& path)
{
    if (path.empty())
        return;
    const bool found = isGameDirectory(path);
    view.setOkEnabled(found);
    // The tool lookup runs only after a failed test, so a folder that passed skips the second
    // search.
    if (const auto unrunnable = found ? std::nullopt : unrunnableGameTool(path))
        view.setStatusText(unrunnableToolText(*unrunnable));
    else
        view.setStatusText(found ? kStatusFound : kStatusNotFound);
}

std::string gameDirectoryFromSelection(const std::string& selection)
{
    return selection + platform::kSeparator;
}

void pickGameDirectory(FolderPicker& picker, std::string& UTDir)
{
    picker.setInitialSelection(UTDir);
    if (!picker.execute())
        return;
    // A confirmed dialog always names a folder that passed the test; store
    // nothing if it did not.
    const std::string selection = picker.selection();
    if (!selection.empty() && !hasLineBreak(selection))
        UTDir = gameDirectoryFromSelection(selection);
}

} // namespace gamedir
