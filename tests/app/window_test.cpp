/*
 * Drives the main window through its real widgets and checks layout, fonts, focus order, idle and
 * running states, settings and error boxes. A typical test makes a window, shows it where focus,
 * pixels or the first listing matter, acts by mouse, key or close(), then reads the widgets, the
 * ini file or the recorded boxes. Ini files and Wine prefixes have to be in place before the
 * window starts, because start-up reads the settings and, without a stored game directory, the
 * registry. The tables kLayout, kSpinCases and kStates hold expected values that loops or a
 * parameterised test walk row by row.
 */
#include "window_fixture.h"

#include "app/spinedit.h"
#include "app/bevels.h"
#include "app/drivebox.h"
#include "app/listviews.h"
#include "gamedir/folder_dialog_qt.h"
#include "gamedir/game_directory.h"
#include "support/privilege.h"
#include "support/wine_prefix.h"

#include "platform/pathcase.h"
#include "platform/selfpath.h"
#include "support/environment.h"
#include "support/param_name.h"

#include <QAction>
#include <QCursor>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>
#include <sstream>

namespace {

using testsupport::readFile;

// The folder dialog is made at the first "UT location" and kept; the file
// system's model that reads and watches folders exists only while it is open.
TEST_F(WindowTest, TheFolderDialogReadsFoldersOnlyWhileOpen)
{
    auto w = makeWindow();
    // Both lambdas search the window's children afresh at each call, so the same expression gives
    // the count before, during and after a dialog is open.
    const auto dialogs = [&] { return w->findChildren<gamedir::FolderDialog*>().size(); };
    const auto models = [&] { return w->findChildren<QFileSystemModel*>().size(); };
    EXPECT_EQ(dialogs(), 0);
    EXPECT_EQ(models(), 0);

    const std::string before = w->gameDirectory();
    std::vector<gamedir::FolderDialog*> opened;
    // Runs while the dialog is open. It has to reject the dialog itself, since no user is there to
    // close it, and a rejected dialog must leave the game directory as it was.
    w->folderPicker().setOnOpen([&](gamedir::FolderDialog& dialog) {
        opened.push_back(&dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.objectName(), "dbd_UTDir");
        EXPECT_EQ(models(), 1);
        dialog.reject();
    });
    // Two rounds tell a kept dialog from one made anew: the dialog count stays 1 after each click,
    // while the model count is back at 0.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(btn_UTdir(*w), Qt::LeftButton);
        EXPECT_EQ(dialogs(), 1);
        EXPECT_EQ(models(), 0);
    }
    ASSERT_EQ(opened.size(), 2u);
    // The same address twice shows that the second click reused the first dialog.
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_EQ(w->gameDirectory(), before);
}

// The window is never shown here, so these are the values it has from its creation, before any
// folder is listed.
TEST_F(WindowTest, StartsIdleWithTheStartValues)
{
    auto w = makeWindow();
    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-");
    EXPECT_EQ(w->windowIconText(), "Mossvane");
    EXPECT_EQ(w->size(), QSize(593, 359));
    // Equal minimum and maximum sizes are what fix the size; the flags below only concern the
    // title bar's buttons.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the window must not be resizable";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(192, 192, 192));

    EXPECT_FALSE(btn_AddFile(*w)->isEnabled());
    EXPECT_FALSE(btn_RemoveFile(*w)->isEnabled());
    EXPECT_FALSE(btn_Comprez(*w)->isEnabled());
    // isHidden() tells whether a widget itself was hidden. isVisible() would be false for all of
    // them here, as the window is not on screen.
    EXPECT_FALSE(btn_Comprez(*w)->isHidden());
    EXPECT_TRUE(btn_Abort(*w)->isHidden());
    EXPECT_TRUE(btn_UTdir(*w)->isEnabled());
    EXPECT_TRUE(btn_Exit(*w)->isEnabled());
    for (int k = 0; k < 9; ++k) {
        const TSpeedButton* b = SlotButtons(*w)[static_cast<std::size_t>(k)];
        // k counts from 0 but names and captions count from 1: slot 0 is btn_t1 with "thread 1",
        // slot 8 is btn_t9 with "thread 9".
        EXPECT_EQ(b->objectName(), QStringLiteral("btn_t%1").arg(k + 1));
        EXPECT_TRUE(b->isHidden());
        EXPECT_EQ(b->text(), QStringLiteral("thread %1").arg(k + 1));
        EXPECT_EQ(b->toolTip(), "click to cancel");
    }
    EXPECT_EQ(lbl_Version(*w)->text(), "version 101");
    // The dots stand until the first listing, which comes when the window is shown.
    EXPECT_EQ(lbl_CurrenDir(*w)->text(), "...");
    EXPECT_EQ(se_MaxThreads(*w)->value(), 3);
    EXPECT_EQ(se_MaxThreads(*w)->toolTip(), "3 adviced");
    EXPECT_TRUE(w->acceptDrops());
}

struct Placement {
    // The object name of the control, of its direct parent, and its rectangle in that parent's
    // coordinates, not the window's.
    const char* name;
    const char* parent;
    QRect geometry;
};

// The three panels fill the window: 73 + 433 + 87 = 593 wide, each 359 high. Slot buttons follow
// one another every 22 pixels, from 131 for btn_t1 to 131 + 8 * 22 = 307 for btn_t9. btn_Comprez
// and btn_Abort share one rectangle because only one of them is shown at a time. Moving one
// control usually means adjusting its neighbours' rows too.
const Placement kLayout[] = {
    {"pnl_Banner", "frm_UZ_main", {0, 0, 73, 359}},
    {"pnl_Filez", "frm_UZ_main", {73, 0, 433, 359}},
    {"pnl_Ctrls", "frm_UZ_main", {506, 0, 87, 359}},
    {"GradBack2", "pnl_Banner", {2, 2, 69, 355}},
    {"Image1", "pnl_Banner", {12, 8, 48, 48}},
    {"Image2", "pnl_Banner", {3, 58, 67, 253}},
    {"lbl_Version", "pnl_Banner", {0, 312, 73, 13}},
    {"Bevel5", "pnl_Banner", {1, 327, 70, 2}},
    {"Label2", "pnl_Banner", {0, 328, 73, 13}},
    {"Label1", "pnl_Banner", {2, 342, 69, 13}},
    {"gb_CurrentDirectory", "pnl_Filez", {0, 0, 433, 19}},
    {"dcb_Drive", "pnl_Filez", {376, 0, 57, 20}},
    {"Bevel3", "pnl_Filez", {0, 19, 433, 2}},
    {"lv_FileExplorer", "pnl_Filez", {0, 21, 433, 152}},
    {"Bevel6", "pnl_Filez", {0, 173, 433, 2}},
    {"lv_Files", "pnl_Filez", {0, 175, 433, 184}},
    {"GradBack1", "pnl_Ctrls", {2, 2, 83, 355}},
    {"btn_AddFile", "pnl_Ctrls", {2, 2, 83, 22}},
    {"btn_RemoveFile", "pnl_Ctrls", {2, 24, 83, 22}},
    {"bvl_1", "pnl_Ctrls", {1, 46, 84, 2}},
    {"btn_Comprez", "pnl_Ctrls", {2, 48, 83, 22}},
    {"btn_Abort", "pnl_Ctrls", {2, 48, 83, 22}},
    {"Bevel2", "pnl_Ctrls", {1, 70, 84, 2}},
    {"lbl_MaxThreads", "pnl_Ctrls", {0, 72, 83, 13}},
    {"se_MaxThreads", "pnl_Ctrls", {1, 85, 84, 22}},
    {"btn_UTdir", "pnl_Ctrls", {2, 107, 83, 22}},
    {"Bevel4", "pnl_Ctrls", {1, 129, 84, 2}},
    {"btn_t1", "pnl_Ctrls", {2, 131, 83, 22}},
    {"btn_t2", "pnl_Ctrls", {2, 153, 83, 22}},
    {"btn_t3", "pnl_Ctrls", {2, 175, 83, 22}},
    {"btn_t4", "pnl_Ctrls", {2, 197, 83, 22}},
    {"btn_t5", "pnl_Ctrls", {2, 219, 83, 22}},
    {"btn_t6", "pnl_Ctrls", {2, 241, 83, 22}},
    {"btn_t7", "pnl_Ctrls", {2, 263, 83, 22}},
    {"btn_t8", "pnl_Ctrls", {2, 285, 83, 22}},
    {"btn_t9", "pnl_Ctrls", {2, 307, 83, 22}},
    {"Bevel1", "pnl_Ctrls", {1, 333, 84, 2}},
    {"btn_Exit", "pnl_Ctrls", {2, 335, 83, 22}},
};

TEST_F(WindowTest, EveryControlStandsAtItsPlace)
{
    auto w = makeWindow();
    showWindow(*w);
    for (const Placement& p : kLayout) {
        SCOPED_TRACE(p.name);
        // The search goes through all levels below the window, so the parent needs its own check.
        // A missing control ends the test at once, since the next lines dereference the pointer.
        const QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parentWidget()->objectName(), p.parent);
        EXPECT_EQ(c->geometry(), p.geometry);
    }
    // The label is not in the table: its position and parent are fixed, its size is left open.
    EXPECT_EQ(lbl_CurrenDir(*w)->pos(), QPoint(2, 2));
    EXPECT_EQ(lbl_CurrenDir(*w)->parentWidget(), pnl_Filez(*w));
}

TEST_F(WindowTest, CaptionsAndFonts)
{
    auto w = makeWindow();
    const std::pair<QToolButton*, const char*> captions[] = {
        {btn_AddFile(*w), "Add file(s)"}, {btn_RemoveFile(*w), "Remove file(s)"}, {btn_Comprez(*w), "Comprez"},
        {btn_Abort(*w), "Abort all"},     {btn_UTdir(*w), "UT location"},         {btn_Exit(*w), "EXiT"},
    };
    for (const auto& [b, caption] : captions) {
        EXPECT_EQ(b->text(), caption);
        // Without a focus policy these buttons take no focus on a click and are no stops on the
        // Tab path that a later test walks.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << caption;
        EXPECT_TRUE(b->autoRaise()) << caption;
    }
    EXPECT_EQ(Label2(*w)->text(), "written by");
    EXPECT_EQ(lbl_MaxThreads(*w)->text(), "max threads");

    EXPECT_EQ(w->font().pixelSize(), 11);
    // QFontInfo reports the font that was really found for the request, so this depends on the
    // fonts installed; font() would only repeat what was asked for.
    EXPECT_EQ(QFontInfo(w->font()).family(), "Liberation Sans") << "Arial should resolve to its metric twin";
    for (const QWidget* c : std::initializer_list<const QWidget*>{lbl_Version(*w), Label1(*w), Label2(*w),
                                                                  lbl_MaxThreads(*w), btn_Exit(*w)}) {
        // Here only the first requested family is compared, which holds whether or not that font
        // is installed.
        EXPECT_EQ(c->font().families().value(0), "MS Sans Serif") << c->objectName().toStdString();
        EXPECT_EQ(c->font().pixelSize(), 11);
    }
    const QColor gold(253, 203, 2);
    EXPECT_EQ(lbl_Version(*w)->palette().color(QPalette::WindowText), gold);
    EXPECT_EQ(btn_Exit(*w)->palette().color(QPalette::Active, QPalette::ButtonText), gold);
    EXPECT_EQ(lbl_MaxThreads(*w)->palette().color(QPalette::WindowText), QColor(128, 128, 128));
}

// Compares whole sets, so a hint missing from an expected control fails as well as a hint on an
// additional one. An unnamed inner widget with a hint would show up as an empty name.
TEST_F(WindowTest, HintsOnlyOnTheJobLimitTheJobButtonsAndTheCredit)
{
    auto w = makeWindow();
    std::set<QString> withHints;
    for (const QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->toolTip().isEmpty())
            withHints.insert(c->objectName());
    }
    std::set<QString> expected{"se_MaxThreads", "Label1"};
    for (int k = 1; k <= 9; ++k)
        expected.insert(QStringLiteral("btn_t%1").arg(k));
    EXPECT_EQ(withHints, expected);
}

TEST_F(WindowTest, TabWalksTheListsTheDriveBoxAndTheJobLimit)
{
    auto w = makeWindow();
    showWindow(*w);
    // Qt has a focus widget only while one of the program's windows is active; without this the
    // key presses below would have no receiver.
    w->activateWindow();
    lv_FileExplorer(*w)->setFocus();
    // The walk starts in the directory list, and the last entry is that list again, so the four
    // steps prove that the order closes into a circle.
    const QWidget* expected[] = {lv_Files(*w), dcb_Drive(*w), se_MaxThreads(*w), lv_FileExplorer(*w)};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* f = QApplication::focusWidget();
        // Climbs from the focused widget towards the panels and stops at the expected control or
        // at a direct child of either panel. A wrong control is thus reported by its own name
        // instead of its panel's.
        while (f && f != next && f->parentWidget() && f->parentWidget() != pnl_Filez(*w)
               && f->parentWidget() != pnl_Ctrls(*w))
            f = f->parentWidget(); // the spin edit's inner field stands for the spin edit
        EXPECT_EQ(f, next) << "focus went to " << (f ? f->objectName().toStdString() : "nothing");
    }
}

struct SpinCase {
    const char* name;
    int start;
    // Pressed in this order on a fresh spin edit that holds start; expected is the value after the
    // last key.
    std::vector<Qt::Key> keys;
    int expected;
};

class SpinEditKeys : public WindowTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinEditKeys, StepsByOneWithinOneToNine)
{
    const SpinCase& c = GetParam();
    TRxSpinEdit spin;
    spin.setValue(c.start);
    for (Qt::Key k : c.keys)
        QTest::keyClick(&spin, k);
    EXPECT_EQ(spin.value(), c.expected);
    // The text is compared too, because a refused key must leave no trace in the field even where
    // the value would hold.
    EXPECT_EQ(spin.text(), QString::number(c.expected));
}

// The limits clamp instead of wrapping: from 8, three Ups give 9, 9, 9. End before Backspace and
// Home before Delete put the cursor where the key would have a digit to remove, so the refusal is
// really tested. A usual Qt spin box steps by ten on Page Up, which would end at 9 here, not at
// the expected 3.
const SpinCase kSpinCases[] = {
    {"UpOnce", 3, {Qt::Key_Up}, 4},
    {"DownOnce", 3, {Qt::Key_Down}, 2},
    {"UpStopsAtNine", 8, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, 9},
    {"DownStopsAtOne", 2, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 1},
    {"TypedDigitRefused", 3, {Qt::Key_7}, 3},
    {"TypedLetterRefused", 3, {Qt::Key_A}, 3},
    {"BackspaceRefused", 3, {Qt::Key_End, Qt::Key_Backspace}, 3},
    {"DeleteRefused", 3, {Qt::Key_Home, Qt::Key_Delete}, 3},
    {"PageUpIsNoStep", 3, {Qt::Key_PageUp}, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpinEditKeys, ::testing::ValuesIn(kSpinCases), testsupport::ByName());

TEST_F(WindowTest, SpinEditIsAOneCharacterRightAlignedField)
{
    TRxSpinEdit spin;
    EXPECT_EQ(spin.minimum(), 1);
    EXPECT_EQ(spin.maximum(), 9);
    EXPECT_TRUE(spin.alignment() & Qt::AlignRight);
    EXPECT_EQ(spin.buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    // Values set from code are clamped as well: 12 becomes 9 and 0 becomes 1.
    spin.setValue(12);
    EXPECT_EQ(spin.value(), 9);
    spin.setValue(0);
    EXPECT_EQ(spin.value(), 1);
    // The arrows step by one as the keys do.
    spin.stepUp();
    EXPECT_EQ(spin.value(), 2);
}

// Visible, enabled: how each control of the states table looks.
struct StateRow {
    // The enabled flag of a state counts only where the shown flag of the same state is true; the
    // test skips it for a hidden control.
    const char* name;
    bool idleShown, idleEnabled, runningShown, runningEnabled;
};

// Comprez and Abort swap places between the states. While a run goes on, only Abort and the job
// limit can be used. The true for a hidden Comprez or Abort is never compared.
const StateRow kStates[] = {
    {"btn_Comprez", true, true, false, true},     {"btn_Abort", false, true, true, true},
    {"lv_FileExplorer", true, true, true, false}, {"lv_Files", true, true, true, false},
    {"dcb_Drive", true, true, true, false},       {"btn_AddFile", true, true, true, false},
    {"btn_RemoveFile", true, true, true, false},  {"btn_UTdir", true, true, true, false},
    {"btn_Exit", true, true, true, false},        {"se_MaxThreads", true, true, true, true},
};

// The window is not shown, which proves that the count starts at creation. The timer is only
// inspected and the five seconds are not waited for.
TEST_F(WindowTest, TheVersionCheckCountsFiveSecondsFromTheWindowsCreation)
{
    auto w = makeWindow();
    ASSERT_NE(tmr_VerCheck(*w), nullptr);
    ASSERT_NE(cs_VerCheck(*w), nullptr);
    EXPECT_EQ(tmr_VerCheck(*w)->objectName(), "tmr_VerCheck");
    EXPECT_EQ(cs_VerCheck(*w)->objectName(), "cs_VerCheck");
    EXPECT_TRUE(tmr_VerCheck(*w)->isActive()) << "before the window is shown";
    EXPECT_TRUE(tmr_VerCheck(*w)->isSingleShot());
    EXPECT_EQ(tmr_VerCheck(*w)->interval(), 5000);
    // The object hangs two levels below the window, so Qt's ownership deletes it together with the
    // window.
    EXPECT_EQ(cs_VerCheck(*w)->parent()->parent(), w.get());
}

TEST_F(WindowTest, AHoveredButtonKeepsItsFaceWithARaisedEdge)
{
    auto w = makeWindow();
    showWindow(*w);
    TSpeedButton* exit = btn_Exit(*w);
    const QImage plain = exit->grab().toImage();
    // Sets the hover state directly instead of moving the real pointer, so the two grabs differ in
    // nothing else.
    exit->setAttribute(Qt::WA_UnderMouse, true);
    const QImage hovered = exit->grab().toImage();
    exit->setAttribute(Qt::WA_UnderMouse, false);

    // Inside the edge every pixel is as it was: the gradient behind and the gold text.
    int changedInside = 0;
    // Leaves out a frame two pixels wide, where the raised edge may be drawn, and compares the
    // rest exactly. A single changed pixel fails the test.
    for (int y = 2; y < plain.height() - 2; ++y) {
        for (int x = 2; x < plain.width() - 2; ++x)
            changedInside += plain.pixel(x, y) != hovered.pixel(x, y);
    }
    EXPECT_EQ(changedInside, 0);
    EXPECT_NE(plain.pixel(0, 0), hovered.pixel(0, 0)) << "the edge shows the mouse is over it";
}

// How the caption of a flat button stands out from what is behind it: the
// pixels far brighter or darker than the background of their row, and whether
// a pixel of (nearly) the colour given is among them.
struct CaptionLook {
    // A count of pixels, to be compared with a minimum or with an earlier grab of the same button.
    int contrasting = 0;
    bool hasColour = false;
};

CaptionLook lookAtCaption(QWidget* button, const QColor& colour = QColor(253, 203, 2))
{
    // As the screen shows it: over the gradient of the panel behind it.
    const QImage image = button->parentWidget()->grab(button->geometry()).toImage();
    CaptionLook look;
    for (int y = 0; y < image.height(); ++y) {
        // Column 1 stands for the background of its row, as the gradient makes one value for the
        // whole image too coarse. With a background of 100, pixels below 40 or above 160 count as
        // contrasting. The caption must not reach that column.
        const int background = qGray(image.pixel(1, y));
        for (int x = 0; x < image.width(); ++x) {
            look.contrasting += std::abs(qGray(image.pixel(x, y)) - background) > 60;
            const QColor c(image.pixel(x, y));
            // Each channel may be off by up to 15, which allows for smoothed glyph edges. For the
            // default gold that means red from 238, green from 188 to 218 and blue up to 17. One
            // such pixel is enough.
            look.hasColour = look.hasColour
                || (std::abs(c.red() - colour.red()) < 16 && std::abs(c.green() - colour.green()) < 16
                    && std::abs(c.blue() - colour.blue()) < 16);
        }
    }
    return look;
}

TEST_F(WindowTest, TheDisabledExitStaysLegibleOnTheGradientsGrayEnd)
{
    auto w = makeWindow();
    showWindow(*w);
    const CaptionLook idle = lookAtCaption(btn_Exit(*w));
    EXPECT_TRUE(idle.hasColour) << "enabled, the caption is gold";

    // The run does not end by itself, so the disabled look can be grabbed without racing against
    // its end.
    startHangingRun(*w);
    ASSERT_FALSE(btn_Exit(*w)->isEnabled());
    const CaptionLook running = lookAtCaption(btn_Exit(*w));
    EXPECT_FALSE(running.hasColour) << "disabled, the caption is not gold";
    EXPECT_GE(running.contrasting, 20) << "with a light shadow that shows it on the gray";

    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    // Exit is enabled again only once the window is idle; a grab right after the click could still
    // catch the disabled look.
    ASSERT_TRUE(waitForIdle(*w));
    const CaptionLook after = lookAtCaption(btn_Exit(*w));
    EXPECT_TRUE(after.hasColour);
    // The exact count is a fair comparison because the same button is drawn over the same gradient
    // both times.
    EXPECT_EQ(after.contrasting, idle.contrasting) << "enabled again, it looks as before the run";
}

TEST_F(WindowTest, IdleAndRunningStatesFollowTheTable)
{
    auto w = makeWindow();
    showWindow(*w);

    startHangingRun(*w);
    EXPECT_TRUE(w->isRunning());
    EXPECT_EQ(lv_Files(*w)->palette().color(QPalette::Disabled, QPalette::Text), QColor(128, 128, 128))
        << "the disabled job list keeps its rows readable";
    // overrideCursor() is null when no override is set. The arrow stands in for that case, so a
    // missing busy cursor fails the comparison instead of dereferencing null.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::BusyCursor);
    for (const StateRow& r : kStates) {
        const QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(r.name));
        // Compares the control's own hidden flag, which is what the window switches between the
        // two states.
        EXPECT_EQ(!c->isHidden(), r.runningShown) << r.name << " running";
        if (r.runningShown) {
            EXPECT_EQ(c->isEnabled(), r.runningEnabled) << r.name << " running";
        }
    }

    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    // Null means that no override is left: each cursor set for the run has been restored. One left
    // over would keep the busy pointer for the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (const StateRow& r : kStates) {
        const QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(r.name));
        EXPECT_EQ(!c->isHidden(), r.idleShown) << r.name << " idle";
        if (r.idleShown) {
            EXPECT_EQ(c->isEnabled(), r.idleEnabled) << r.name << " idle";
        }
    }
    for (const TSpeedButton* b : SlotButtons(*w))
        EXPECT_TRUE(b->isHidden());
}

TEST_F(WindowTest, PopupMenusCarryTheirItemsAndShortcuts)
{
    auto w = makeWindow();
    // Turns a menu into pairs of caption and shortcut text, in menu order, so one comparison
    // covers the items, their order and their keys. An action without a shortcut gives an empty
    // text.
    const auto items = [](const QMenu* m) {
        std::vector<std::pair<QString, QString>> v;
        for (const QAction* a : m->actions())
            v.emplace_back(a->text(), a->shortcut().toString(QKeySequence::NativeText));
        return v;
    };
    using Items = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(items(pm_FileExplorer(*w)), (Items{{"Add file(s)", ""}, {"Refresh directory", "F5"}}));
    // The separator shows as an item without text.
    EXPECT_EQ(
        items(pm_Files(*w)),
        (Items{{"Remove file(s)", "Del"}, {"Remove all files", ""}, {"", ""}, {"Use Mossvane's own compressor", ""}}));
    EXPECT_TRUE(pm_Files(*w)->actions().at(2)->isSeparator());
    for (const QAction* a : pm_Files(*w)->actions())
        EXPECT_TRUE(a->isEnabled());
}

TEST_F(WindowTest, StartUpReadsTheSettingsAndListsTheGameDirectory)
{
    const std::string game = temp.dir("Games/UT");
    temp.file("Games/UT/Maps/placeholder.txt");
    // The 5 differs from the start value 3, so the check below cannot pass unless the file was
    // read.
    temp.file("Mossvane.ini", "[general]\nutdir=" + game + "\nMaxThreads=5\n");
    auto w = makeWindow();
    showWindow(*w);
    EXPECT_EQ(w->gameDirectory(), game);
    EXPECT_EQ(se_MaxThreads(*w)->value(), 5);
    // The game directory keeps the spelling of the ini file, while the first listing goes through
    // caseForFirstListing; hence the different expected values.
    EXPECT_EQ(lbl_CurrenDir(*w)->text(), q(platform::caseForFirstListing(game)));
    EXPECT_EQ(w->directoryBrowser().currentDir(), platform::caseForFirstListing(game));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, WithoutAGameDirectoryTheProgramsFolderIsListed)
{
#ifdef _WIN32
    if (testsupport::environment("MOSSVANE_TEST_WINEPREFIX"))
        GTEST_SKIP() << "the registry of the prepared prefix names the game (wine_run_test.cpp starts from it)";
#endif
    auto w = makeWindow();
    showWindow(*w);
    EXPECT_TRUE(w->gameDirectory().empty());
    // With neither a stored nor a registered game directory, the first listing falls back to the
    // folder of the running program.
    EXPECT_EQ(w->directoryBrowser().currentDir(), platform::caseForFirstListing(platform::programDirectory()));
    EXPECT_EQ(se_MaxThreads(*w)->value(), 3);
}

// The window over a Wine prefix whose uninstall entry holds valueLine.
class WineWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so on Windows
        // neither the base set-up nor the prefix is made.
        GTEST_SKIP() << "the Windows build asks the registry, not a Wine prefix's files (see wine_run_test.cpp)";
#endif
        WindowTest::SetUp();
        m_prefix.emplace();
    }

    // Call it before the window is started: it writes the entry first and then points WINEPREFIX
    // at the prefix, where start-up looks for it.
    void useEntry(const std::string& valueLine)
    {
        m_prefix->writeEntry(valueLine);
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->path()));
    }

    const std::string& prefixPath() const
    {
        return m_prefix->path();
    }

private:
    // Optional because the fixture object also exists for skipped tests; the prefix is made only
    // in SetUp. useEntry and prefixPath rely on it being there.
    std::optional<testsupport::WinePrefix> m_prefix;
};

TEST_F(WineWindowTest, WithoutAStoredGameDirectoryTheRegistryIsAsked)
{
    // After C++ unescaping the entry still has doubled backslashes, as registry text needs. The
    // path names Setup.exe in System, two levels down. The expected directory drops both, turns C:
    // into drive_c and ends in a slash.
    useEntry("\"UninstallString\"=\"C:\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n");
    auto w = makeWindow();
    showWindow(*w);
    const std::string game = prefixPath() + "drive_c/UnrealTournament/";
    EXPECT_EQ(w->gameDirectory(), game);
    EXPECT_EQ(w->directoryBrowser().currentDir(), game);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WineWindowTest, AStoredGameDirectoryLeavesTheRegistryUnread)
{
    useEntry("\"UninstallString\"=dword:00000001\n"); // would fail if it were read
    const std::string stored = temp.dir("ut");
    temp.file("Mossvane.ini", "[general]\nutdir=" + stored + "\n");
    auto w = makeWindow();
    showWindow(*w);
    EXPECT_EQ(w->gameDirectory(), stored);
    // The next test shows that reading this same entry raises a box, so no box here means that it
    // was not read.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WineWindowTest, AValueOfTheWrongTypeIsShownAndSkipsTheFirstListing)
{
    useEntry("\"UninstallString\"=dword:00000001\n");
    auto w = makeWindow();
    showWindow(*w);
    EXPECT_EQ(boxTexts(), (std::vector<QString>{"Invalid data type for 'UninstallString'."}));
    EXPECT_TRUE(w->gameDirectory().empty());
    // What the drive box's first report listed stays; the program's folder is not listed.
    EXPECT_EQ(w->directoryBrowser().currentDir(), dcb_Drive(*w)->currentRoot());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, ClosingWritesBothSettings)
{
    auto w = makeWindow();
    showWindow(*w);
    w->setGameDirectory("/games/ut/");
    // Two steps take the limit from 3 to 5, so the file must hold the changed value and not the
    // default.
    QTest::keyClick(se_MaxThreads(*w), Qt::Key_Up);
    QTest::keyClick(se_MaxThreads(*w), Qt::Key_Up);
    EXPECT_TRUE(w->close());
    // The whole file is compared, so an additional key, a different order or foreign line ends
    // would fail as well.
    EXPECT_EQ(readFile(settingsFile), testsupport::withNativeLineEnds("[general]\nutdir=/games/ut/\nMaxThreads=5\n"));
}

TEST_F(WindowTest, ExitButtonClosesTheWindow)
{
    auto w = makeWindow();
    showWindow(*w);
    // The game directory is the registry's, where it names one.
    const std::string utdir = w->gameDirectory();
    QTest::mouseClick(btn_Exit(*w), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(readFile(settingsFile),
              testsupport::withNativeLineEnds("[general]\nutdir=" + utdir + "\nMaxThreads=3\n"));
}

TEST_F(WindowTest, UnwritableSettingsKeepTheWindowOpenAndTryAgain)
{
    // Permission bits do not stop a user who ignores file rights, such as root. For that case the
    // path lies in /proc/self/, where nobody can create a file. Other users get a temporary folder
    // that can be read and entered but not written.
    std::string folder = "/proc/self/";
    if (!testsupport::ignoresFileRights()) {
        folder = temp.dir("readonly");
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const std::string path = folder + "Mossvane.ini";
    auto w = makeWindow(path);
    showWindow(*w);

    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    // The second attempt shows that a failed save is not remembered: close() tries to write again,
    // fails again and adds a second, equal box.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    const QString expected = QStringLiteral("Unable to write to %1.").arg(q(path));
    EXPECT_EQ(boxTexts(), (std::vector<QString>{expected, expected}));
    for (const app::BoxRequest& b : boxes) {
        EXPECT_EQ(b.kind, app::BoxKind::Error);
        EXPECT_EQ(b.title, "Mossvane");
    }
    // Still usable: the job limit answers its keys.
    QTest::keyClick(se_MaxThreads(*w), Qt::Key_Up);
    EXPECT_EQ(se_MaxThreads(*w)->value(), 4);
}

TEST(ErrorBox, IsARealModalBoxWithTheTitleIconAndOneOk)
{
    // An empty handler lets the real message box appear, which the window tests otherwise replace
    // by recording requests in boxes.
    app::setBoxHandler({});
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Has to be queued before showErrorBox, which blocks until the box is closed. The timer then
    // fires inside the box's own event loop, where the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The values are copied out because the box is checked after it has been closed. The click
        // below is what ends the modal loop; without it the test would hang.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    app::showErrorBox(nullptr, QStringLiteral("Cannot open file /x"));
    EXPECT_EQ(title, "Mossvane");
    // The message went in without a full stop, so the box itself passes its text through the rule
    // tested below.
    EXPECT_EQ(text, "Cannot open file /x.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
}

TEST(ErrorBox, FullStopIsAddedOnlyWhenMissing)
{
    // The two cases together show that the rule can be applied twice without doubling the stop.
    EXPECT_EQ(app::withFullStop("Unable to write to /x"), "Unable to write to /x.");
    EXPECT_EQ(app::withFullStop("Done."), "Done.");
}

} // namespace
