#include "window_fixture.h"

#include "app/drivebox.h"
#include "app/listviews.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPalette>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// Rules of the window that only its widgets show: the drive box, where the
// list shortcuts act, long dropped paths, Remove file(s) with nothing
// selected, and selections of lists without the focus.
namespace {

using testsupport::nativePath;

class WindowRulesTest : public ShownWindowTest {
protected:
    void enterFolder(const QString& caption)
    {
        QTest::mouseDClick(lv_FileExplorer(*w)->viewport(), Qt::LeftButton, Qt::NoModifier,
                           lv_FileExplorer(*w)->visualRect(entry(caption)).center());
    }

    // Two drives of our own, each a temporary folder, with the second shown.
    void twoDrives(const std::string& first, const std::string& second)
    {
        const std::vector<platform::Drive> drives{{first, first, "one", platform::DriveKind::Fixed},
                                                  {second, second, "two", platform::DriveKind::Removable}};
        dcb_Drive(*w)->setDriveSource([drives] { return drives; });
        dcb_Drive(*w)->setDrives(drives, second);
    }

    // Lists dir as a user would: by choosing it as a drive in the box.
    void listFolder(const std::string& dir)
    {
        const std::string elsewhere = temp.dir("elsewhere");
        twoDrives(dir, elsewhere);
        dcb_Drive(*w)->setFocus();
        QTest::keyClick(dcb_Drive(*w), Qt::Key_Up);
        ASSERT_EQ(w->directoryBrowser().currentDir(), dir);
    }
};

TEST_F(WindowRulesTest, ChoosingAnotherDriveListsItsRoot)
{
    const std::string one = temp.dir("one");
    const std::string two = temp.dir("two");
    temp.file("one/DM-One.unr", "x");
    temp.file("two/DM-Two.unr", "x");
    twoDrives(one, two);
    ASSERT_EQ(dcb_Drive(*w)->currentIndex(), 1);

    // The user picks the first drive in the box with the keyboard.
    dcb_Drive(*w)->setFocus();
    QTest::keyClick(dcb_Drive(*w), Qt::Key_Up);
    EXPECT_EQ(dcb_Drive(*w)->currentIndex(), 0);
    EXPECT_EQ(w->directoryBrowser().currentDir(), one);
    EXPECT_EQ(lbl_CurrenDir(*w)->text(), q(one));
    EXPECT_EQ(explorerCaptions(), (std::vector<QString>{"[..]", "DM-One.unr"}));

    // And back to the second from the opened list, with the mouse.
    dcb_Drive(*w)->showPopup();
    QAbstractItemView* popup = dcb_Drive(*w)->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    const QModelIndex second = popup->model()->index(1, 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, popup->visualRect(second).center());
    EXPECT_EQ(w->directoryBrowser().currentDir(), two);
    EXPECT_EQ(explorerCaptions(), (std::vector<QString>{"[..]", "DM-Two.unr"}));
}

TEST_F(WindowRulesTest, ChoosingTheDriveShownDoesNothing)
{
    const std::string one = temp.dir("one");
    const std::string two = temp.dir("two");
    temp.dir("two/Maps");
    temp.file("two/Maps/DM-Deck.unr", "x");
    twoDrives(one, two);
    dcb_Drive(*w)->setFocus();
    QTest::keyClick(dcb_Drive(*w), Qt::Key_Down); // already the last: stays on the second drive
    QTest::keyClick(dcb_Drive(*w), Qt::Key_Up);
    QTest::keyClick(dcb_Drive(*w), Qt::Key_Down);
    ASSERT_EQ(w->directoryBrowser().currentDir(), two);
    enterFolder("[Maps]");
    ASSERT_EQ(w->directoryBrowser().currentDir(), nativePath(two + "Maps/"));

    // Picking the drive that the box shows neither goes to its root nor
    // lists the folder again.
    QSignalSpy listings(lv_FileExplorer(*w)->model(), &QAbstractItemModel::modelReset);
    dcb_Drive(*w)->showPopup();
    QAbstractItemView* popup = dcb_Drive(*w)->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    const QModelIndex shown = popup->model()->index(1, 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, popup->visualRect(shown).center());
    EXPECT_FALSE(popup->window()->isVisible());
    EXPECT_EQ(w->directoryBrowser().currentDir(), nativePath(two + "Maps/"));
    EXPECT_EQ(lbl_CurrenDir(*w)->text(), q(nativePath(two + "Maps/")));
    EXPECT_EQ(listings.count(), 0);
}

// Del belongs to the job list's popup, F5 to the directory list's; each acts
// only while its own list has the keyboard focus.
TEST_F(WindowRulesTest, ListShortcutsActOnlyWhileTheirListHasTheFocus)
{
    const std::string dir = temp.dir("maps");
    const std::string a = nativePath(temp.file("maps/a.unr", "x"));
    const std::string b = nativePath(temp.file("maps/b.unr", "x"));
    drop({a, b});
    listFolder(dir);
    temp.file("maps/c.unr", "x"); // shown only after a refresh
    lv_Files(*w)->selectionModel()->select(lv_Files(*w)->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy listings(lv_FileExplorer(*w)->model(), &QAbstractItemModel::modelReset);

    struct Press {
        const char* where;
        QWidget* focus;
        Qt::Key key;
    };
    for (const Press& press : {Press{"Del in the directory list", lv_FileExplorer(*w), Qt::Key_Delete},
                               Press{"Del in the drive box", dcb_Drive(*w), Qt::Key_Delete},
                               Press{"F5 in the job list", lv_Files(*w), Qt::Key_F5},
                               Press{"F5 in the drive box", dcb_Drive(*w), Qt::Key_F5}}) {
        SCOPED_TRACE(press.where);
        press.focus->setFocus();
        ASSERT_TRUE(press.focus->hasFocus());
        QTest::keyClick(press.focus, press.key);
        EXPECT_EQ(captions(), (std::vector<std::string>{a, b}));
        EXPECT_EQ(listings.count(), 0);
    }

    lv_FileExplorer(*w)->setFocus();
    QTest::keyClick(lv_FileExplorer(*w), Qt::Key_F5);
    EXPECT_EQ(listings.count(), 1);
    EXPECT_EQ(explorerCaptions(), (std::vector<QString>{"[..]", "a.unr", "b.unr", "c.unr"}));
    lv_Files(*w)->setFocus();
    QTest::keyClick(lv_Files(*w), Qt::Key_Delete);
    EXPECT_EQ(captions(), (std::vector<std::string>{b}));
}

TEST_F(WindowRulesTest, ADroppedPathLongerThan79CharactersArrivesWhole)
{
    std::string folder = "a-folder-with-a-rather-long-name-";
    while (temp.path().size() + folder.size() < 100)
        folder += "x";
    const std::string file = nativePath(temp.file(folder + "/DM-Longest-Map-Name.unr", "12345"));
    ASSERT_GT(file.size(), 100u);
    drop({file});
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    EXPECT_EQ(captions(), (std::vector<std::string>{file}));
    EXPECT_EQ(lv_Files(*w)->model()->index(0, 0).data().toString(), q(file));
    EXPECT_EQ(lv_Files(*w)->model()->index(0, 1).data().toString(), "5");
}

// The removal of nothing re-evaluates nothing: Comprez stays as it was, also
// after a run, when Remove file(s) is enabled with nothing selected.
TEST_F(WindowRulesTest, RemoveFilesWithNothingSelectedLeavesComprezAsItWas)
{
    drop({temp.file("a.unr", "x")});
    ASSERT_TRUE(btn_Comprez(*w)->isEnabled());
    lv_Files(*w)->clearSelection();
    Removefiles1(*w)->trigger();
    EXPECT_EQ(captions().size(), 1u);
    EXPECT_TRUE(btn_Comprez(*w)->isEnabled());

    startHangingRun(*w);
    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    lv_Files(*w)->clearSelection();
    ASSERT_TRUE(btn_RemoveFile(*w)->isEnabled()) << "a run's end enables it whatever the selection";
    const bool comprezBefore = btn_Comprez(*w)->isEnabled();
    QTest::mouseClick(btn_RemoveFile(*w), Qt::LeftButton);
    EXPECT_EQ(captions().size(), 2u);
    EXPECT_EQ(btn_Comprez(*w)->isEnabled(), comprezBefore);
    EXPECT_TRUE(btn_Comprez(*w)->isVisible());
}

int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The share of the item's pixels in about the colour of the highlight; the
// style may shade it a little.
double highlightedShare(QAbstractItemView* view, const QModelIndex& item)
{
    const QRect r = view->visualRect(item);
    const QImage img = view->viewport()->grab(r).toImage();
    const QRgb highlight = view->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int near = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            near += colourDistance(img.pixel(x, y), highlight) <= 24 ? 1 : 0;
    return img.isNull() ? 0.0 : double(near) / (img.width() * img.height());
}

// A selected row or entry looks selected with and without the focus, also on
// a desktop whose theme grays the selection of an inactive list.
TEST_F(WindowRulesTest, AListKeepsItsSelectionVisibleWithoutTheFocus)
{
    const QPalette saved = QApplication::palette();
    QPalette themed = saved;
    themed.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xd0, 0xd0, 0xd0));
    themed.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x40, 0x40, 0x40));
    QApplication::setPalette(themed);
    w = makeWindow();
    showWindow(*w);

    const std::string dir = temp.dir("maps");
    const std::string a = nativePath(temp.file("maps/a.unr", "x"));
    drop({a});
    listFolder(dir);

    struct List {
        const char* name;
        QAbstractItemView* view;
        QModelIndex item;  // what is selected
        QModelIndex shown; // where to look: the empty "after" cell of the row
    };
    for (const List& list :
         {List{"job list", lv_Files(*w), lv_Files(*w)->model()->index(0, 0), lv_Files(*w)->model()->index(0, 2)},
          List{"directory list", lv_FileExplorer(*w), entry("a.unr"), entry("a.unr")}}) {
        SCOPED_TRACE(list.name);
        list.view->setFocus();
        list.view->selectionModel()->select(list.item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_GT(highlightedShare(list.view, list.shown), 0.3) << "with the focus";
        dcb_Drive(*w)->setFocus();
        ASSERT_FALSE(list.view->hasFocus());
        const QPalette& p = list.view->palette();
        EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));
        EXPECT_EQ(p.color(QPalette::Inactive, QPalette::HighlightedText),
                  p.color(QPalette::Active, QPalette::HighlightedText));
        EXPECT_GT(highlightedShare(list.view, list.shown), 0.3) << "without the focus";
    }
    w.reset();
    QApplication::setPalette(saved);
}

} // namespace
