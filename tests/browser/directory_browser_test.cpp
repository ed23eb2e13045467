/*
 * Checks the directory browser against real folders: which names are listed, with what picture and
 * in what order, and how clicks, keys and the drive box move through folders or hand files to the
 * job list. Most tests fill the temporary folder, list it, select rows by caption and call a
 * handler, then compare the recorded view, the sink's calls and the current directory. The view's
 * count of shown lists tells a handler that did nothing from one that listed the same folder
 * again. Expected directories end in a separator, as the browser keeps them.
 */
#include "directory_browser_fixture.h"

#include "browser/directory_browser.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "support/tempdir.h"
#include "support/windows1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using browser::DirectoryBrowser;
using browser::Entry;

struct NameCase {
    const char* name;
    int picture; // -1: not listed
};

// Every name of the table lives in one real folder, so the listing also sees
// them side by side.
const NameCase kFileNames[] = {
    {"Map.UNR", 2},
    {"Tex.uTx", 2},
    {"Music.umx", 2},
    {"Sound.UAX", 2},
    {"Core.u", 2},
    {".u", 2},
    {"Pack.uz", -1},
    {"PACK.UZ", -1},
    {"old.Uz", -1},
    {"Pack.uzx", 0},
    {"Notes.ut", 0},
    {"README", 0},
    {"[readme]", 0},
    {".hidden", 0},
    {"a.unr.bak", 0},
    {"trail.", 0},
    {"dots.uz.u", 2},
    {"back\\slash.unr", 2},
    {"a.unr\\x", 0},
    {"c:map", 0},
    {"d:x.utx", 2},
    {"v.unr:2", 0},
    {"\xc3\x89T\xc3\x89.UNR", 2},
};

// Windows names hold no "\" or ":" and end in no dot, which Windows drops;
// the Windows build's names are Windows-1252.
std::optional<std::string> nativeFileName(const char* name)
{
#ifdef _WIN32
    const std::string_view view(name);
    // Calling back() needs a name that is not empty, which holds for each row of the table.
    if (view.find_first_of("\\:") != std::string_view::npos || view.back() == '.')
        return std::nullopt;
#endif
    return testsupport::nativeName(name);
}

// Tests each name twice: directly through pictureForFile, and through a listing of the real
// folder. A name that the platform cannot hold skips only the second half, so the rule for
// extensions is still tested for it.
TEST_F(DirectoryBrowserTest, FilesGetTheirPictureByExtension)
{
    for (const NameCase& item : kFileNames) {
        if (const auto name = nativeFileName(item.name))
            m_tmp.file(*name, "x");
    }

    m_browser.ListDirectory(m_tmp.path());

    for (const NameCase& item : kFileNames) {
        // The part after the last dot decides, in either case: "dots.uz.u" gets 2 although ".uz"
        // is in it, while "a.unr.bak" gets 0. A name that is nothing but an extension, ".u",
        // counts as well.
        EXPECT_EQ(browser::pictureForFile(item.name), item.picture) << item.name;
        const auto name = nativeFileName(item.name);
        if (!name)
            continue;
        const auto picture = m_view.pictureOf(*name);
        if (item.picture < 0) {
            EXPECT_FALSE(picture) << item.name << " is listed";
        } else {
            // Ends the test when the name is missing, because the next line reads the value of the
            // optional.
            ASSERT_TRUE(picture) << item.name << " is missing";
            EXPECT_EQ(*picture, item.picture) << item.name;
        }
    }
}

TEST_F(DirectoryBrowserTest, ListsFoldersInBracketsAndSortsByCaption)
{
    for (const char* file : {"ab.unr", "2.unr", "_x.unr", "a_b.unr", "10.unr", ".u", "a b.unr", "1.unr"})
        m_tmp.file(file);
    for (const char* folder : {"Maps", "_backup", "1999"})
        m_tmp.dir(folder);

    m_browser.ListDirectory(m_tmp.path());

    // The brackets are part of the sorted caption, so the folders stand together between ".u" and
    // "_x.unr" rather than at the top. Names compare as text, which puts "10.unr" before "2.unr".
    // The underscore comes before the digits, which plain byte order would not give.
    EXPECT_EQ(m_view.captions(),
              (std::vector<std::string>{".u", "[..]", "[_backup]", "[1999]", "[Maps]", "_x.unr", "1.unr", "10.unr",
                                        "2.unr", "a b.unr", "a_b.unr", "ab.unr"}));
    // The first character is enough to tell folders here only because no file of this test starts
    // with a bracket.
    for (const Entry& entry : m_view.shown)
        EXPECT_EQ(entry.picture, entry.caption.front() == '[' ? 1 : 2) << entry.caption;
    EXPECT_EQ(m_view.showCount, 1);
    EXPECT_EQ(m_browser.entries().size(), m_view.shown.size());
}

TEST_F(DirectoryBrowserTest, HiddenEntriesAreListedAndTheDotIsNot)
{
    m_tmp.file(".secret.unr");
    m_tmp.dir(".config");
    m_browser.ListDirectory(m_tmp.path());
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{".secret.unr", "[..]", "[.config]"}));
}

TEST_F(DirectoryBrowserTest, ListingSetsDirectoryLabelAndProcessDirectory)
{
    const std::string sub = m_tmp.dir("Sub Dir");
    m_browser.ListDirectory(sub);
    EXPECT_EQ(m_browser.currentDir(), sub);
    EXPECT_EQ(m_view.label, sub);
    // Without the closing separator, which MinGW's equivalent() does not take.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), fs::path(sub).parent_path()));
    // An empty folder below the root shows only the way up.
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{"[..]"}));
}

#ifdef _WIN32
// These folders belong to the machine that runs the test, since a temporary folder cannot play the
// root. The folder named here has to exist there.
const char* const kRoot = "c:\\";
const char* const kFolderOfRoot = "[windows]";
const char* const kBelowRoot = "c:\\windows\\";
#else
const char* const kRoot = "/";
const char* const kFolderOfRoot = "[usr]";
const char* const kBelowRoot = "/usr/";
#endif

TEST_F(DirectoryBrowserTest, TheRootHasNoWayUp)
{
    m_browser.dcb_DriveChange(kRoot);
    EXPECT_EQ(m_browser.currentDir(), kRoot);
    EXPECT_EQ(m_view.label, kRoot);
    const auto captions = m_view.captions();
    EXPECT_NE(std::find(captions.begin(), captions.end(), kFolderOfRoot), captions.end());
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "[..]"), captions.end());
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "[.]"), captions.end());

    // Both ways up must do nothing at the root: the count stays at the 1 that the drive change
    // made, so the root is not even listed again.
    m_browser.lv_FileExplorerKeyDown(browser::kKeyBack);
    m_browser.GoUpDirectory();
    EXPECT_EQ(m_browser.currentDir(), kRoot);
    EXPECT_EQ(m_view.showCount, 1);
}

TEST_F(DirectoryBrowserTest, GoingUpKeepsThePathUpToTheLastSeparator)
{
    // Going up cuts the path behind the separator before the last folder: "games/ut/maps/" becomes
    // "games/ut/", then "games/".
    const std::string deep = m_tmp.dir("games/ut/maps");
    m_browser.ListDirectory(deep);
    m_browser.GoUpDirectory();
    EXPECT_EQ(m_browser.currentDir(), m_tmp.path() + "games/ut/");
    m_browser.GoUpDirectory();
    EXPECT_EQ(m_browser.currentDir(), m_tmp.path() + "games/");
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{"[..]", "[ut]"}));

    // One level below the root, the separator that remains is the root's own and must not be cut
    // off.
    m_browser.ListDirectory(kBelowRoot);
    m_browser.GoUpDirectory();
    EXPECT_EQ(m_browser.currentDir(), kRoot);
}

TEST_F(DirectoryBrowserTest, EnteringAFolderWithBracketsInItsName)
{
    m_tmp.file("Maps [old]/DM-Deck16.unr");
    m_browser.ListDirectory(m_tmp.path());
    // Only the outer pair of brackets is the caption's decoration. Ending the name at the first
    // closing bracket would look for "Maps [old" and miss the folder.
    m_view.select({"[Maps [old]]"});
    m_browser.lv_FileExplorerDblClick();
    EXPECT_EQ(m_browser.currentDir(), m_tmp.path() + "Maps [old]" + platform::kSeparator);
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{"[..]", "DM-Deck16.unr"}));
    EXPECT_TRUE(m_sink.calls.empty());
}

TEST_F(DirectoryBrowserTest, DoubleClickOnAFileAddsItWhateverItsName)
{
    m_tmp.file("[readme]");
    m_tmp.file("a.unr");
    m_browser.ListDirectory(m_tmp.path());
    // A file whose own name has brackets looks just like a folder's caption. Its picture is 0
    // where a folder has 1, so the caption alone cannot decide what a double click does.
    ASSERT_EQ(m_view.pictureOf("[readme]"), 0);

    m_view.select({"[readme]", "a.unr"}); // only the first selected counts
    m_browser.lv_FileExplorerDblClick();
    ASSERT_EQ(m_sink.calls.size(), 1u);
    EXPECT_EQ(m_sink.calls[0], (std::vector<std::string>{m_tmp.path() + "[readme]"}));
    EXPECT_EQ(m_browser.currentDir(), m_tmp.path());
    EXPECT_EQ(m_view.showCount, 1);

    // With nothing selected, a double click neither adds a file nor lists a folder, so both counts
    // stay at 1.
    m_view.selection.clear();
    m_browser.lv_FileExplorerDblClick();
    EXPECT_EQ(m_sink.calls.size(), 1u);
    EXPECT_EQ(m_view.showCount, 1);
}

TEST_F(DirectoryBrowserTest, DoubleClickOnParentEqualsBackspace)
{
    const std::string sub = m_tmp.dir("a/b");
    m_tmp.file("a/x.unr");

    m_browser.ListDirectory(sub);
    m_view.select({"[..]"});
    m_browser.lv_FileExplorerDblClick();

    // A second browser with its own view and sink takes the other way up from the same folder, so
    // that the two results can be compared.
    FakeView otherView;
    FakeSink otherSink;
    DirectoryBrowser other(otherView, otherSink);
    other.ListDirectory(sub);
    other.lv_FileExplorerKeyDown(browser::kKeyBack);

    EXPECT_EQ(m_browser.currentDir(), m_tmp.path() + "a/");
    EXPECT_EQ(other.currentDir(), m_browser.currentDir());
    EXPECT_EQ(otherView.captions(), m_view.captions());
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{"[..]", "[b]", "x.unr"}));
}

TEST_F(DirectoryBrowserTest, AddFilesPassesOverFoldersInOneCall)
{
    m_tmp.dir("Maps");
    for (const char* name : {"c.umx", "a.unr", "b.txt", "d.u"})
        m_tmp.file(name);
    m_browser.ListDirectory(m_tmp.path());

    // The selection mixes folders and files. "b.txt" goes along although it is no package, "c.umx"
    // stays out because it is not selected, and the three paths arrive in list order.
    m_view.select({"[..]", "[Maps]", "a.unr", "b.txt", "d.u"});
    m_browser.btn_AddFileClick();
    ASSERT_EQ(m_sink.calls.size(), 1u);
    EXPECT_EQ(m_sink.calls[0],
              (std::vector<std::string>{m_tmp.path() + "a.unr", m_tmp.path() + "b.txt", m_tmp.path() + "d.u"}));

    // Folders only, or nothing selected: no call.
    m_view.select({"[..]", "[Maps]"});
    m_browser.btn_AddFileClick();
    m_view.selection.clear();
    m_browser.btn_AddFileClick();
    EXPECT_EQ(m_sink.calls.size(), 1u);
    EXPECT_EQ(m_view.showCount, 1);
}

TEST_F(DirectoryBrowserTest, AddFilesLetsTheFailureThrough)
{
    for (const char* name : {"a.unr", "b.unr", "c.unr"})
        m_tmp.file(name);
    m_browser.ListDirectory(m_tmp.path());
    m_sink.failing = m_tmp.path() + "b.unr";
    m_view.select({"a.unr", "b.unr", "c.unr"});
    EXPECT_THROW(m_browser.btn_AddFileClick(), platform::AppError);
    // The sink notes the call before it throws, so this shows that all three paths were handed
    // over at once and that the browser did not try again after the failure.
    ASSERT_EQ(m_sink.calls.size(), 1u);
    EXPECT_EQ(m_sink.calls[0].size(), 3u);
}

TEST_F(DirectoryBrowserTest, OnlyAClickChangesAddFile)
{
    m_tmp.dir("Maps");
    m_tmp.file("a.unr");
    m_browser.ListDirectory(m_tmp.path());

    struct Case {
        std::vector<std::string> selected;
        bool enabled;
    };
    // What counts is whether anything is selected, not whether it is a file: a folder alone, even
    // the way up, enables the button. An optional that was never set equals neither true nor
    // false, so the first case also proves that the click set it.
    for (const Case& c : {Case{{"a.unr"}, true}, Case{{}, false}, Case{{"[Maps]"}, true}, Case{{"[..]"}, true}}) {
        m_view.select(c.selected);
        m_browser.lv_FileExplorerClick();
        EXPECT_EQ(m_view.addFileEnabled, c.enabled) << testing::PrintToString(c.selected);
    }
    // The count is compared rather than the value, since setting the same value again would
    // otherwise go unnoticed.
    const int clicks = m_view.enableCount;

    m_view.select({"[Maps]"});
    // Enters Maps, lists it again, returns to the parent and lists that directly, so that each of
    // these ways to a new list is covered.
    m_browser.lv_FileExplorerDblClick();
    m_browser.lv_FileExplorerKeyDown(browser::kKeyF5);
    m_browser.GoUpDirectory();
    m_browser.ListDirectory(m_tmp.path());
    EXPECT_EQ(m_view.enableCount, clicks);
}

TEST_F(DirectoryBrowserTest, F5ListsTheFolderAgain)
{
    m_tmp.file("a.unr");
    m_browser.ListDirectory(m_tmp.path());
    m_tmp.file("b.unr");
    m_browser.lv_FileExplorerKeyDown(browser::kKeyF5);
    // "b.unr" was made after the first listing and appears only through the second one; the menu's
    // refresh below does the same for "c.unr".
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{"[..]", "a.unr", "b.unr"}));
    EXPECT_EQ(m_view.showCount, 2);
    EXPECT_EQ(m_browser.currentDir(), m_tmp.path());

    m_tmp.file("c.unr");
    m_browser.Refreshdirectory1Click();
    EXPECT_EQ(m_view.captions().back(), "c.unr");
    EXPECT_EQ(m_view.showCount, 3);
}

TEST_F(DirectoryBrowserTest, OtherKeysDoNothing)
{
    // The folder lies below another one, so a key wrongly taken for going up would change the
    // directory, and one taken for a refresh would raise the count above 1.
    const std::string sub = m_tmp.dir("sub");
    m_browser.ListDirectory(sub);
    for (int key : {13, 46, 32, 9, 117, 115})
        m_browser.lv_FileExplorerKeyDown(key);
    EXPECT_EQ(m_view.showCount, 1);
    EXPECT_EQ(m_browser.currentDir(), sub);
    EXPECT_TRUE(m_sink.calls.empty());
}

TEST_F(DirectoryBrowserTest, AFolderThatCannotBeReadListsEmptyAndLetsGoUp)
{
    const std::string plainFile = m_tmp.file("notes.txt");
    // Two ways to fail: a folder that does not exist, and a path that leads through a plain file.
    // In both cases the browser still takes over the path and the label, and shows an empty list
    // without throwing.
    for (const std::string& dir : {m_tmp.path() + "never made/", plainFile + "/"}) {
        m_browser.ListDirectory(dir);
        EXPECT_TRUE(m_view.shown.empty()) << dir;
        EXPECT_TRUE(m_browser.entries().empty());
        EXPECT_EQ(m_view.label, dir);
        EXPECT_EQ(m_browser.currentDir(), dir);

        // A stale selection adds nothing from the empty list.
        m_view.selection = {0};
        // Index 0 lies outside the empty list, so both handlers have to check a selected index
        // against the entries before using it.
        m_browser.btn_AddFileClick();
        m_browser.lv_FileExplorerDblClick();
        EXPECT_TRUE(m_sink.calls.empty());

        // The empty list has no "[..]" to double-click, so the key is the way out. Finding
        // "notes.txt" afterwards shows that the parent was really listed and not just named.
        m_browser.lv_FileExplorerKeyDown(browser::kKeyBack);
        EXPECT_EQ(m_browser.currentDir(), m_tmp.path());
        EXPECT_EQ(m_view.pictureOf("notes.txt"), 0);
    }
}

TEST_F(DirectoryBrowserTest, AFolderRemovedAfterListingIsEnteredEmpty)
{
    const std::string gone = m_tmp.dir("gone");
    m_browser.ListDirectory(m_tmp.path());
    // Takes off the closing separator, so that the path names the folder itself. The list shown
    // still holds "[gone]", which the double click below then enters.
    fs::remove(gone.substr(0, gone.size() - 1));

    m_view.select({"[gone]"});
    m_browser.lv_FileExplorerDblClick();
    EXPECT_EQ(m_browser.currentDir(), gone);
    EXPECT_EQ(m_view.label, gone);
    EXPECT_TRUE(m_view.shown.empty());

    // Once it is back, F5 shows it.
    m_tmp.file("gone/m.unr");
    // The browser kept the vanished folder as its current directory, so refreshing finds it again
    // without going through the parent.
    m_browser.lv_FileExplorerKeyDown(browser::kKeyF5);
    EXPECT_EQ(m_view.captions(), (std::vector<std::string>{"[..]", "m.unr"}));
}

} // namespace
