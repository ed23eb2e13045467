#pragma once

#include <string>

// Picking the game directory in a folder dialog that judges every folder the
// user highlights.
namespace gamedir {

inline constexpr char kStatusFound[] = "Unreal Tournament base directory found.";
inline constexpr char kStatusNotFound[] = "This is NOT the Unreal Tournament base directory.";

// What the selection-change handler may do to the open dialog.
class FolderDialogView {
public:
    virtual ~FolderDialogView() = default;
    virtual void setOkEnabled(bool enabled) = 0;
    virtual void setStatusText(const std::string& text) = 0;
};

// The modal folder dialog, as the button's handler uses it.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The folder to highlight at the next opening; when it does not exist the
    // dialog opens at the top of the tree.
    virtual void setInitialSelection(const std::string& path) = 0;
    // Runs the dialog; true when the user confirmed with OK.
    virtual bool execute() = 0;
    // The confirmed folder, without a trailing separator except for a root.
    virtual std::string selection() const = 0;
};

// The selection-change handler: enables OK and says "found" for a folder that
// passes the game directory test, disables OK and says "NOT" otherwise. An
// empty path (a folder outside the file system) changes nothing.
void dbd_UTDirSelChanged(FolderDialogView& view, const std::string& path);

// The game directory that a confirmed selection gives: the selection and a
// separator, so a root ends in two.
std::string gameDirectoryFromSelection(const std::string& selection);

// The click of "UT location": opens the dialog at the game directory UTDir
// and stores the confirmed folder in it. Cancel leaves it as it was.
void pickGameDirectory(FolderPicker& picker, std::string& UTDir);

} // namespace gamedir
