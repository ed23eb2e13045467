/*
 * Exercises the window's two lists, the job list and the directory browser, by sending real mouse,
 * key, drag and drop events to the widgets and reading back what the models, buttons, labels and
 * message boxes show. Files reach the job list by a drop, a double-click, the add button or the
 * popup item, and the tests hold these routes to shared rules for order, duplicates and failures.
 * Browsing tests first point the browser at a temporary folder, then act on the entries it lists.
 * The remaining cases check what is painted or laid out, such as cut paths, column widths and the
 * place of the drive popup.
 */
#include "window_fixture.h"

#include "app/drivebox.h"
#include "app/bevels.h"
#include "app/listviews.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QHeaderView>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QScreen>
#include <QUrl>

#include <filesystem>

namespace {

using testsupport::nativePath;

// The helpers act on the window the base fixture has already shown, because clicks are aimed at
// the places where entries are laid out.
class ListsWindowTest : public ShownWindowTest {
protected:
    // Clicks the middle of the entry's rectangle on the viewport, since that is the widget of an
    // item view that receives mouse events and whose coordinates visualRect uses. With Ctrl the
    // entry is added to the selection; with no modifier it replaces it.
    void clickEntry(const QString& caption, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect r = lv_FileExplorer(*w)->visualRect(entry(caption));
        QTest::mouseClick(lv_FileExplorer(*w)->viewport(), Qt::LeftButton, modifiers, r.center());
    }

    // Emits the box's signal by hand, so dir can be any folder and need not be an entry of the
    // drive box. Callers read the new listing as soon as this returns, so they rely on the listing
    // being done within the emit.
    void list(const std::string& dir)
    {
        dcb_Drive(*w)->setFocus();
        emit dcb_Drive(*w)->driveChanged(dir); // as the drive box reports a chosen drive
    }

    // Selects exactly the given rows. The old selection is cleared first because Select only adds,
    // which is also what lets the loop gather several rows. Going through the selection model
    // leaves the current index where it was.
    void selectJobRows(std::initializer_list<int> rows)
    {
        lv_Files(*w)->clearSelection();
        for (int r : rows)
            lv_Files(*w)->selectionModel()->select(lv_Files(*w)->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(ListsWindowTest, DroppedFilesBecomeSortedRowsOnce)
{
    // The contents differ in length so that the size column shows which file sits in which row:
    // dropped as b, a, the rows come out as a with 1 byte and b with 4.
    const std::string b = temp.file("b.unr", "bbbb");
    const std::string a = temp.file("a.unr", "a");
    drop({b, a});
    EXPECT_EQ(captions(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(w->jobList().row(0).before, "1");
    EXPECT_EQ(lv_Files(*w)->model()->index(1, 1).data().toString(), "4");
    EXPECT_TRUE(btn_Comprez(*w)->isEnabled());

    // The same file again, in capitals, is not listed twice. Where names
    // keep letter case that takes a file system that makes both one file.
    const std::string upper = temp.path() + "A.UNR";
#ifndef _WIN32
    std::filesystem::create_hard_link(a, upper);
#endif
    // Both dropped files are already in the list, one under another spelling and one under the
    // same path. Duplicates are passed over silently, hence no message box either.
    drop({upper, b});
    EXPECT_EQ(captions(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ListsWindowTest, DropStopsAtTheFirstFileThatCannotBeOpened)
{
    // The missing file stands between two good ones: the first stays listed, the third is never
    // reached though it exists, and there is one box for the whole drop.
    const std::string first = temp.file("one.unr", "1");
    const std::string missing = temp.path() + "two.unr";
    const std::string third = temp.file("three.unr", "3");
    drop({first, missing, third});
    EXPECT_EQ(captions(), (std::vector<std::string>{first}));
    EXPECT_EQ(boxTexts(), (std::vector<QString>{"Cannot open file " + q(missing) + "."}));

    // A folder fails the same way, and the list stays usable.
    const std::string folder = temp.dir("Maps");
    const std::string folderPath = folder.substr(0, folder.size() - 1); // a dropped folder has no ending separator
    drop({folderPath});
    EXPECT_EQ(boxTexts().back(), "Cannot open file " + q(folderPath) + ".");
    drop({third});
    EXPECT_EQ(captions(), (std::vector<std::string>{first, third}));
}

TEST_F(ListsWindowTest, ADroppedNameThatIsNotUtf8ArrivesAsItsBytes)
{
#ifdef _WIN32
    GTEST_SKIP() << "a name dropped on Windows is Unicode, which the program turns into ANSI bytes";
#endif
    // The bytes ff and fe occur in no valid UTF-8 text, so the name would not survive a plain
    // conversion to QString and back.
    const std::string file = temp.file("Map\xff\xfe.unr", "x");
    // As a file manager offers it: the name's bytes percent-encoded.
    const QByteArray encoded = QUrl::fromLocalFile(q(temp.path())).toEncoded() + "Map%FF%FE.unr";
    // The URI list is put together as raw bytes because setUrls would need the name as text first.
    // The expected caption is the path exactly as the file was created.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), encoded + "\r\n");
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &dropped);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    EXPECT_EQ(captions(), (std::vector<std::string>{file}));
}

TEST_F(ListsWindowTest, AnAddKeepsTheCurrentRowAndTheSelection)
{
    // Adding a.unr sorts it to the top, so c.unr moves from row 1 to row 2. The current row has to
    // follow the file, not the number: had it stayed at row 1, Key_Up would end on a.unr instead
    // of b.unr.
    const std::string b = temp.file("b.unr", "x");
    const std::string c = temp.file("c.unr", "x");
    drop({b, c});
    lv_Files(*w)->setFocus();
    lv_Files(*w)->setCurrentIndex(lv_Files(*w)->model()->index(1, 0)); // c.unr
    drop({temp.file("a.unr", "x")});

    const QModelIndex current = lv_Files(*w)->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(w->jobList().row(static_cast<std::size_t>(current.row())).caption, c);
    EXPECT_TRUE(lv_Files(*w)->selectionModel()->isRowSelected(current.row(), {}));
    // The keyboard goes on from there, not from the top.
    QTest::keyClick(lv_Files(*w), Qt::Key_Up);
    EXPECT_EQ(w->jobList().row(static_cast<std::size_t>(lv_Files(*w)->currentIndex().row())).caption, b);
}

TEST_F(ListsWindowTest, DropsDuringARunAreIgnored)
{
    const std::string file = temp.file("a.unr", "a");
    // The hanging run puts one row of its own in the list, which is why the counts below are 1
    // while it runs and 2 after the later drop.
    startHangingRun(*w);
    // The drag is told that nothing can be dropped here now.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(q(file))});
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // A drop that comes all the same adds nothing.
    QDropEvent dropped(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent directly to the window, so it arrives even though the drag was refused; the drop
    // handler has to check for a run by itself.
    QCoreApplication::sendEvent(w.get(), &dropped);
    EXPECT_EQ(captions().size(), 1u);
    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    drop({file});
    EXPECT_EQ(captions().size(), 2u);
}

TEST_F(ListsWindowTest, RemovingRowsFollowsTheSelectionAndTheEnableRules)
{
    std::vector<std::string> files;
    for (const char* n : {"1.unr", "2.unr", "3.unr", "4.unr", "5.unr"})
        files.push_back(temp.file(n, "x"));
    drop(files);
    EXPECT_FALSE(btn_RemoveFile(*w)->isEnabled());

    // Two rows with a gap between them show that removal copes with shifting numbers. Taking row 1
    // out first moves 4.unr to row 2 and 5.unr to row 3, so removing row 3 next would wrongly
    // leave 1, 3 and 4.
    selectJobRows({1, 3});
    EXPECT_TRUE(btn_RemoveFile(*w)->isEnabled());
    QTest::mouseClick(btn_RemoveFile(*w), Qt::LeftButton);
    EXPECT_EQ(captions(), (std::vector<std::string>{files[0], files[2], files[4]}));
    EXPECT_FALSE(btn_RemoveFile(*w)->isEnabled());

    Removeallfiles1(*w)->trigger();
    EXPECT_TRUE(captions().empty());
    EXPECT_FALSE(btn_Comprez(*w)->isEnabled());
    Removeallfiles1(*w)->trigger(); // on an empty list: nothing
    EXPECT_TRUE(captions().empty());
}

TEST_F(ListsWindowTest, DeleteKeyRemovesOncePerPress)
{
    std::vector<std::string> files;
    for (const char* n : {"1.unr", "2.unr", "3.unr"})
        files.push_back(temp.file(n, "x"));
    drop(files);
    lv_Files(*w)->setFocus();

    // Counts the rebuilds of the list, because the captions alone would not show a key press
    // handled twice: the second pass could find nothing selected and leave the same rows.
    QSignalSpy rebuilds(lv_Files(*w)->model(), &QAbstractItemModel::modelReset);
    selectJobRows({0});
    QTest::keyClick(lv_Files(*w), Qt::Key_Delete);
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(captions(), (std::vector<std::string>{files[1], files[2]}));

    // Delete with Shift is not the menu's shortcut; the key handler takes it.
    selectJobRows({1});
    // After the first removal row 1 is files[2], so files[1] is the one that stays. The count goes
    // on from the first press, so 2 means one more rebuild.
    QTest::keyClick(lv_Files(*w), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(rebuilds.count(), 2);
    EXPECT_EQ(captions(), (std::vector<std::string>{files[1]}));

    // Nothing selected: nothing goes.
    lv_Files(*w)->clearSelection();
    QTest::keyClick(lv_Files(*w), Qt::Key_Delete);
    EXPECT_EQ(captions(), (std::vector<std::string>{files[1]}));
}

TEST_F(ListsWindowTest, F5RefreshesOncePerPress)
{
    const std::string dir = temp.dir("maps");
    list(dir);
    // Created after the folder was listed, so it can appear only through a refresh. The spy is set
    // up after the listing too and starts from zero.
    temp.file("maps/New.unr", "x");
    lv_FileExplorer(*w)->setFocus();
    QSignalSpy listings(lv_FileExplorer(*w)->model(), &QAbstractItemModel::modelReset);
    QTest::keyClick(lv_FileExplorer(*w), Qt::Key_F5);
    EXPECT_EQ(listings.count(), 1);
    EXPECT_EQ(explorerCaptions(), (std::vector<QString>{"[..]", "New.unr"}));

    Refreshdirectory1(*w)->trigger();
    EXPECT_EQ(listings.count(), 2);
}

TEST_F(ListsWindowTest, BrowsingByMouseAndKeyboard)
{
    const std::string dir = temp.dir("ut");
    temp.dir("ut/Maps [old]");
    temp.file("ut/Maps [old]/DM-Old.unr", "x");
    // The four entries cover what the filter does: a name with a leading dot is shown, the
    // extension matches in any letter case, and Pack.uz is left out.
    temp.file("ut/.hidden.utx", "x");
    temp.file("ut/Pack.uz", "x");
    temp.file("ut/Tex.uTx", "x");
    list(dir);
    EXPECT_EQ(lbl_CurrenDir(*w)->text(), q(dir));
    // Folders are sorted among the files by their bracketed captions. Letters do not sort by their
    // plain ASCII codes here: T is 0x54 and would come before the bracket, 0x5B, yet Tex.uTx is
    // last.
    EXPECT_EQ(explorerCaptions(), (std::vector<QString>{".hidden.utx", "[..]", "[Maps [old]]", "Tex.uTx"}));

    // The folder's own name holds brackets, so only the outer pair of the caption may be taken off
    // to get the path.
    QTest::mouseDClick(lv_FileExplorer(*w)->viewport(), Qt::LeftButton, Qt::NoModifier,
                       lv_FileExplorer(*w)->visualRect(entry("[Maps [old]]")).center());
    EXPECT_EQ(w->directoryBrowser().currentDir(), nativePath(dir + "Maps [old]/"));
    EXPECT_EQ(explorerCaptions(), (std::vector<QString>{"[..]", "DM-Old.unr"}));

    QTest::mouseDClick(lv_FileExplorer(*w)->viewport(), Qt::LeftButton, Qt::NoModifier,
                       lv_FileExplorer(*w)->visualRect(entry("DM-Old.unr")).center());
    EXPECT_EQ(captions(), (std::vector<std::string>{nativePath(dir + "Maps [old]/DM-Old.unr")}));

    lv_FileExplorer(*w)->setFocus();
    QTest::keyClick(lv_FileExplorer(*w), Qt::Key_Backspace);
    EXPECT_EQ(w->directoryBrowser().currentDir(), dir);
}

TEST_F(ListsWindowTest, OnlyAMouseClickChangesAddFiles)
{
    const std::string dir = temp.dir("ut");
    const std::string a = nativePath(temp.file("ut/a.unr", "x"));
    const std::string b = nativePath(temp.file("ut/b.unr", "x"));
    list(dir);
    EXPECT_FALSE(btn_AddFile(*w)->isEnabled());

    // Selecting with the keyboard leaves it as it was.
    lv_FileExplorer(*w)->setFocus();
    // Both keys change the selection, and the check that something is selected makes sure the
    // disabled button is not just the result of an empty selection.
    QTest::keyClick(lv_FileExplorer(*w), Qt::Key_Down);
    QTest::keyClick(lv_FileExplorer(*w), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(lv_FileExplorer(*w)->selectionModel()->hasSelection());
    EXPECT_FALSE(btn_AddFile(*w)->isEnabled());

    clickEntry("a.unr");
    EXPECT_TRUE(btn_AddFile(*w)->isEnabled());
    // With Ctrl the selection grows to a.unr, the parent entry and b.unr, so the add has a folder
    // between two files to skip.
    clickEntry("[..]", Qt::ControlModifier);
    clickEntry("b.unr", Qt::ControlModifier);
    QTest::mouseClick(btn_AddFile(*w), Qt::LeftButton);
    EXPECT_EQ(captions(), (std::vector<std::string>{a, b})) << "folders are passed over";

    // A click on empty space leaves nothing selected and disables it again.
    QTest::mouseClick(lv_FileExplorer(*w)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 140));
    EXPECT_FALSE(lv_FileExplorer(*w)->selectionModel()->hasSelection());
    EXPECT_FALSE(btn_AddFile(*w)->isEnabled());
}

// Cyrillic, Polish and the euro sign are beyond the Windows code page of
// the game's players in the West: every name is listed, added and dropped
// whole all the same.
TEST_F(ListsWindowTest, NamesOfAnyLettersAreListedAddedAndDroppedWhole)
{
    const std::string dir = temp.dir("ut");
    // The names are spelled as UTF-8 bytes. The letter d in the first is written \x64 because a
    // hex escape takes every hex digit that follows, so a plain d after \xb3 would be read as part
    // of it.
    const std::vector<std::string> names{"DM-\xc5\x81\xc3\xb3\x64\xc5\xba.unr",
                                         "DM-\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.unr",
                                         "DM-\xe2\x82\xacuro.unr"};
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(nativePath(temp.file("ut/" + name, "package")));
    list(dir);
    for (const std::string& name : names)
        EXPECT_TRUE(entry(QString::fromUtf8(name.c_str())).isValid()) << name;

    lv_FileExplorer(*w)->setFocus();
    // Two names go in through the browser and the third by a drop, so both routes are tried with
    // such letters.
    clickEntry(QString::fromUtf8(names[0].c_str()));
    clickEntry(QString::fromUtf8(names[1].c_str()), Qt::ControlModifier);
    QTest::mouseClick(btn_AddFile(*w), Qt::LeftButton);
    drop({paths[2]});
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    // Both sides are sorted by bytes before they are compared, so the test does not depend on how
    // the job list orders letters outside ASCII.
    std::vector<std::string> sorted = captions();
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = paths;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // The content "package" is 7 bytes long, so a 7 in each row shows that the size was read from
    // the file under its full name.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(lv_Files(*w)->model()->index(row, 1).data().toString(), "7") << row;
}

// A real double-click: press, release, press, double-click, release. The last
// release is no click of its own, so entering a folder leaves Add file(s) as
// the first click made it.
TEST_F(ListsWindowTest, DoubleClickLeavesAddFilesAsItWas)
{
    const std::string dir = temp.dir("ut");
    temp.dir("ut/Maps");
    temp.file("ut/Maps/DM-A.unr", "x");
    list(dir);
    QWidget* viewport = lv_FileExplorer(*w)->viewport();
    const QPoint at = lv_FileExplorer(*w)->visualRect(entry("[Maps]")).center();
    // Builds each event by hand to control the exact sequence. The last argument but one is the
    // state of the buttons after the event, so a release names the left button but reports none as
    // held.
    const auto send = [&](QEvent::Type type) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    EXPECT_TRUE(btn_AddFile(*w)->isEnabled());
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonDblClick);
    // By now the listing under the pointer is that of the entered folder, so this release falls on
    // other entries than the press did.
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(w->directoryBrowser().currentDir(), nativePath(dir + "Maps/"));
    EXPECT_TRUE(btn_AddFile(*w)->isEnabled());

    // The next single click counts again.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(420, 140));
    EXPECT_FALSE(btn_AddFile(*w)->isEnabled());
}

TEST_F(ListsWindowTest, AddFilesFromThePopupStopsAtAFailure)
{
    const std::string dir = temp.dir("ut");
    const std::string a = nativePath(temp.file("ut/a.unr", "x"));
    temp.file("ut/b.unr", "x");
    temp.file("ut/c.unr", "x");
    list(dir);
    // Selects without the mouse: the popup item works from the selection and does not wait for a
    // click as the add button does. The parent entry is selected too and is passed over.
    lv_FileExplorer(*w)->selectAll();
    std::filesystem::remove(dir + "b.unr"); // gone between the listing and the click
    Addfiles1(*w)->trigger();
    EXPECT_EQ(captions(), (std::vector<std::string>{a}));
    EXPECT_EQ(boxTexts(), (std::vector<QString>{"Cannot open file " + q(dir) + "b.unr."}));
}

TEST_F(ListsWindowTest, DriveBoxListsTheRootWithoutParentEntry)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Unix root; Windows has one per drive";
#endif
    // "//" is the root as a confirmed game directory stores it.
    for (const char* root : {"/", "//"}) {
        // The label and the current directory are expected to keep the root as it was given, so
        // "//" is not shortened to "/".
        list(root);
        EXPECT_EQ(lbl_CurrenDir(*w)->text(), root);
        const std::vector<QString> entries = explorerCaptions();
        EXPECT_FALSE(entries.empty());
        EXPECT_EQ(std::count(entries.begin(), entries.end(), QStringLiteral("[..]")), 0) << root;
        QTest::keyClick(lv_FileExplorer(*w), Qt::Key_Backspace);
        EXPECT_EQ(w->directoryBrowser().currentDir(), root) << "going up at the root does nothing";
    }
    EXPECT_EQ(dcb_Drive(*w)->itemText(0).left(1), "/");
}

// The drive list, wider than its box at the window's right end, opens
// right-aligned to it and within the screen, with the drives read anew.
TEST_F(ListsWindowTest, TheDriveListOpensWithinTheScreen)
{
    // At the right edge a popup wider than the box would run off the screen if it were aligned to
    // the box's left side.
    w->move(w->screen()->availableGeometry().right() - w->width(), 0);
    QTest::qWait(0);
    // A stick plugged in since the window opened, with a long label.
    const std::vector<platform::Drive> drives{{"/", "/", "", platform::DriveKind::Fixed},
                                              {"/media/stick/", "/media/stick",
                                               "a stick with a very long label of its own",
                                               platform::DriveKind::Removable}};
    // The lambda holds its own copy of the drives, because the box keeps the source and the window
    // outlives this function's locals.
    dcb_Drive(*w)->setDriveSource([drives] { return drives; });
    dcb_Drive(*w)->showPopup();
    QWidget* popup = dcb_Drive(*w)->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    const QRect frame = popup->geometry();
    const QRect box(dcb_Drive(*w)->mapToGlobal(QPoint(0, 0)), dcb_Drive(*w)->size());
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_LE(frame.right(), screen.right());
    EXPECT_GE(frame.left(), screen.left());
    if (frame.width() > box.width()) {
        // If the box itself reaches past the screen, the popup ends at the screen's edge instead
        // of the box's.
        EXPECT_EQ(frame.right(), std::min(box.right(), screen.right()));
    }
    EXPECT_EQ(dcb_Drive(*w)->count(), 2) << "read anew as it opened";
    // Makes sure the popup really was wider than its box; otherwise the alignment check above
    // would have been skipped unnoticed.
    EXPECT_GT(frame.width(), box.width());
    dcb_Drive(*w)->hidePopup();
}

// Folders that make any path far too long for the Filename column and for the
// directory bar, as real server paths are.
constexpr const char* kLongFolder = "home/ut/servers/unreal-tournament-goty-1999/redirect-upload";

TEST_F(ListsWindowTest, LongPathsAreCutInTheMiddleSoTheirEndsStayInSight)
{
    const std::string folder = temp.dir(kLongFolder);
    drop({temp.file(std::string(kLongFolder) + "/CTF-Face.unr", "abc"),
          temp.file(std::string(kLongFolder) + "/DM-Deck16.unr", "abc")});
    ASSERT_EQ(w->jobList().count(), 2u);
    // A highlight or focus frame on one row would make the two images differ by itself, so both
    // are cleared and only the text can tell the rows apart.
    lv_Files(*w)->clearSelection();
    lv_Files(*w)->selectionModel()->clearCurrentIndex();
    const auto filenameCell = [&](int row) {
        return lv_Files(*w)->viewport()->grab(lv_Files(*w)->visualRect(lv_Files(*w)->model()->index(row, 0))).toImage();
    };
    EXPECT_TRUE(filenameCell(0) != filenameCell(1)) << "the rows of two files in one folder can be told apart";

    // The same for the folder shown above the directory list.
    const std::string maps = temp.dir(std::string(kLongFolder) + "/Maps");
    const std::string music = temp.dir(std::string(kLongFolder) + "/Music");
    list(maps);
    // The image is a snapshot, so it still shows the first folder after the second is listed. Both
    // paths share a long beginning and differ only in their last part, which a cut at the end
    // would hide.
    const QImage mapsBar = lbl_CurrenDir(*w)->grab().toImage();
    list(music);
    EXPECT_EQ(lbl_CurrenDir(*w)->text(), q(music)) << "the label still holds the whole path";
    EXPECT_TRUE(lbl_CurrenDir(*w)->grab().toImage() != mapsBar) << "the folder you are in shows";
}

TEST_F(ListsWindowTest, JobListColumns)
{
    const QAbstractItemModel* m = lv_Files(*w)->model();
    const char* headers[] = {"Filename", "before", "after", "ratio"};
    const int widths[] = {236, 65, 65, 50};
    const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignHCenter};
    ASSERT_EQ(m->columnCount(), 4);
    // The alignment is read from the cells of row 0, so the list needs a row.
    drop({temp.file("a.unr", "abc")});
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_EQ(lv_Files(*w)->header()->sectionSize(c), widths[c]);
        EXPECT_EQ(lv_Files(*w)->header()->sectionResizeMode(c), QHeaderView::Fixed);
        const auto a = Qt::Alignment(m->index(0, c).data(Qt::TextAlignmentRole).toInt());
        // Tests for the one horizontal flag instead of comparing the whole value, as the cell may
        // carry a vertical flag as well.
        EXPECT_TRUE(a & align[c]) << headers[c];
    }
    EXPECT_FALSE(lv_Files(*w)->header()->sectionsClickable());
    EXPECT_EQ(lv_Files(*w)->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(lv_Files(*w)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(lv_FileExplorer(*w)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(lv_FileExplorer(*w)->flow(), QListView::TopToBottom);
    EXPECT_EQ(lv_FileExplorer(*w)->editTriggers(), QAbstractItemView::NoEditTriggers);
}

} // namespace
