/*
 * Checks the judging and storing of a picked folder without opening a window. A fake view records
 * what dbd_UTDirSelChanged reports about a highlighted path, checked against folders built on
 * disk. A fake picker gives a preset answer to pickGameDirectory, which hands it the current
 * directory, runs it and, on a confirmation only, overwrites that directory with the selection
 * plus a separator.
 */
#include "gamedir/folder_picker.h"

#include "gamedir/game_directory.h"
#include "platform/filesystem.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using testsupport::TempDir;

class FakeView final : public gamedir::FolderDialogView {
public:
    void setOkEnabled(bool enabled) override
    {
        okEnabled = enabled;
        ++calls;
    }
    void setStatusText(const std::string& text) override
    {
        status = text;
        ++calls;
    }

    // Both start without a value, so a setter that never ran differs from one given false or an
    // empty text.
    std::optional<bool> okEnabled;
    std::optional<std::string> status;
    // Shared by both setters, so zero proves that neither ran.
    int calls = 0;
};

TEST(SelectionChanged, JudgesEveryHighlightedFolder)
{
    TempDir root;
    const std::string game = root.dir("game");
    root.file("game/System/UCC.EXE", "tool");
    const std::string notGame = root.dir("other");
    // This ucc.exe is a folder, which must not count as the tool.
    root.dir("other/system/ucc.exe");

    FakeView view;
    gamedir::dbd_UTDirSelChanged(view, game);
    EXPECT_EQ(view.okEnabled, true);
    EXPECT_EQ(view.status, gamedir::kStatusFound);

    // Dropping the last character removes the separator; both spellings must be judged alike.
    gamedir::dbd_UTDirSelChanged(view, notGame.substr(0, notGame.size() - 1));
    EXPECT_EQ(view.okEnabled, false);
    EXPECT_EQ(view.status, "This is NOT the Unreal Tournament base directory.");

    // Going back to the game shows that OK is enabled again after a refusal.
    gamedir::dbd_UTDirSelChanged(view, game.substr(0, game.size() - 1));
    EXPECT_EQ(view.okEnabled, true);
    EXPECT_EQ(view.status, "Unreal Tournament base directory found.");
}

#ifndef _WIN32
// The settings file could not keep a folder whose name holds a line break,
// so such a folder is no game directory, tool or not.
TEST(SelectionChanged, FolderWithALineBreakIsNoGameDirectory)
{
    TempDir root;
    for (const std::string name : {"ga\nme", "ga\rme", "game\r"}) {
        SCOPED_TRACE(name);
        const std::string game = root.dir(name);
        // With the tool in place, only the name can cause the refusal.
        root.file(name + "/System/UCC.EXE", "tool");
        FakeView view;
        gamedir::dbd_UTDirSelChanged(view, game);
        EXPECT_EQ(view.okEnabled, false);
        EXPECT_EQ(view.status, gamedir::kStatusNotFound);
    }
}
#endif

TEST(SelectionChanged, EmptyPathChangesNothing)
{
    FakeView view;
    gamedir::dbd_UTDirSelChanged(view, "");
    EXPECT_EQ(view.calls, 0);
}

class FakePicker final : public gamedir::FolderPicker {
public:
    void setInitialSelection(const std::string& path) override { initial = path; }
    bool execute() override
    {
        ++runs;
        return confirm;
    }
    std::string selection() const override { return chosen; }

    std::optional<std::string> initial;
    bool confirm = false;
    std::string chosen;
    int runs = 0;
};

class PickGameDirectory : public ::testing::Test {
protected:
    // The game directory that the picks store into.
    std::string UTDir;
};

TEST_F(PickGameDirectory, StoresTheConfirmedFolderWithASeparator)
{
    const std::string sep(1, platform::kSeparator);
    struct Case {
        std::string selection;
        std::string stored;
    };
    // The separator is added even after one that is already there: "/games/UT" becomes
    // "/games/UT/", but "/" becomes "//".
    const std::vector<Case> cases = {
        {sep + "games" + sep + "UT", sep + "games" + sep + "UT" + sep},
#ifdef _WIN32
        {"D:\\", "D:\\\\"},
#else
        {"/", "//"},
#endif
    };
    for (const auto& c : cases) {
        UTDir = "previous" + sep;
        FakePicker picker;
        picker.confirm = true;
        picker.chosen = c.selection;
        gamedir::pickGameDirectory(picker, UTDir);
        EXPECT_EQ(picker.initial, "previous" + sep);
        EXPECT_EQ(picker.runs, 1);
        EXPECT_EQ(UTDir, c.stored);
    }
}

TEST_F(PickGameDirectory, CancelLeavesUTDir)
{
    for (const std::string before : {"", "/games/ut/"}) {
        UTDir = before;
        FakePicker picker;
        // The picker has a selection although confirm stays false, so storing it regardless of
        // execute's result would show.
        picker.chosen = "/elsewhere";
        gamedir::pickGameDirectory(picker, UTDir);
        EXPECT_EQ(picker.initial, before);
        EXPECT_EQ(UTDir, before);
    }
}

} // namespace
