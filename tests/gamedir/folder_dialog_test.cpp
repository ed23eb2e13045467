#include "gamedir/folder_dialog_qt.h"

#include "gamedir/game_directory.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using gamedir::FolderDialog;
using testsupport::TempDir;

const QString kFound = QStringLiteral("Unreal Tournament base directory found.");
const QString kNotFound = QStringLiteral("This is NOT the Unreal Tournament base directory.");

// A folder as the dialog names it: without its last separator, and on
// Windows with backslashes.
QString qpath(const std::string& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QString::fromStdString(path)));
}

class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixtures.file("deep/er/game/System/UCC.EXE", "tool");
        m_fixtures.dir("other/system/ucc.exe");
        m_owner.resize(800, 600);
        m_owner.show();
    }

    std::string gameDir() const { return testsupport::nativePath(m_fixtures.path() + "deep/er/game/"); }
    std::string otherDir() const { return testsupport::nativePath(m_fixtures.path() + "other/"); }

    // Clicks "UT location" as the window does; act runs while the dialog is
    // modal and ends it. A dialog still open afterwards is cancelled so that a
    // failing test cannot hang.
    void pick(FolderDialog& dialog, const std::function<void()>& act)
    {
        bool acted = false;
        QTimer::singleShot(0, &dialog, [&] {
            acted = true;
            if (QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000))
                act();
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog.reject();
            }
        });
        gamedir::pickGameDirectory(dialog, UTDir);
        EXPECT_TRUE(acted);
        EXPECT_FALSE(dialog.isVisible());
    }

    void expectJudged(FolderDialog& dialog, bool found)
    {
        EXPECT_EQ(dialog.okButton()->isEnabled(), found);
        EXPECT_EQ(dialog.statusText(), found ? kFound : kNotFound);
    }

    TempDir m_fixtures;
    QWidget m_owner;
    // The game directory that the picks start from and store into.
    std::string UTDir;
};

TEST_F(FolderDialogTest, FirstOpeningAtTheTopOfTheTree)
{
    FolderDialog dialog(&m_owner);
    const auto models = [&] { return dialog.findChildren<QFileSystemModel*>().size(); };
    EXPECT_EQ(models(), 0) << "the model reads folders before the dialog opens";
    EXPECT_EQ(dialog.windowTitle(), "Unreal Tournament Base Directory");
    EXPECT_EQ(dialog.titleText(), "Select the Unreal Tournament base directory");
    EXPECT_EQ(dialog.statusText(), " ");
    EXPECT_EQ(dialog.parentWidget(), &m_owner);

    pick(dialog, [&] {
        EXPECT_TRUE(dialog.isModal());
        EXPECT_EQ(models(), 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.highlightedPath(), "");
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        EXPECT_EQ(dialog.statusText(), " ");
        const QPoint offset = dialog.geometry().center() - m_owner.geometry().center();
        EXPECT_LE(offset.manhattanLength(), 40) << "not centred on its owner";
        // Nothing is highlighted, so there is nothing to confirm.
        dialog.okButton()->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(models(), 0) << "the model outlives the dialog's closing";
    EXPECT_EQ(UTDir, "");
}

TEST_F(FolderDialogTest, JudgesEveryHighlightedFolderAndStoresTheConfirmedOne)
{
    FolderDialog dialog(&m_owner);
    pick(dialog, [&] {
        ASSERT_TRUE(dialog.selectPath(qpath(otherDir())));
        expectJudged(dialog, false);
        ASSERT_TRUE(dialog.selectPath(qpath(gameDir())));
        expectJudged(dialog, true);
        ASSERT_TRUE(dialog.selectPath(qpath(m_fixtures.path() + "deep")));
        expectJudged(dialog, false);

        // The game folder, shown once its parent has been read, clicked with
        // the mouse.
        QTreeView* tree = dialog.folderTree();
        const QModelIndex parent = tree->currentIndex();
        tree->expand(parent);
        QModelIndex er;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                er = tree->model()->index(0, 0, parent);
                return er.isValid() && !tree->visualRect(er).isEmpty();
            },
            5000));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(er).center());
        EXPECT_EQ(dialog.highlightedPath(), qpath(m_fixtures.path() + "deep/er"));
        expectJudged(dialog, false);
        tree->expand(er);
        QModelIndex game;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                game = tree->model()->index(0, 0, er);
                return game.isValid() && !tree->visualRect(game).isEmpty();
            },
            5000));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(game).center());
        EXPECT_EQ(dialog.highlightedPath(), qpath(gameDir()));
        expectJudged(dialog, true);
        dialog.okButton()->click();
    });
    EXPECT_EQ(UTDir, gameDir());
    EXPECT_EQ(dialog.selection(), qpath(gameDir()).toStdString());
}

#ifndef _WIN32
// A native Linux install has only ucc-bin: the dialog takes it with the same
// texts, and a ucc-bin that may not be run does not count.
TEST_F(FolderDialogTest, AcceptsAFolderWithOnlyTheNativeTool)
{
    const auto tool = [this](const char* path, std::filesystem::perms perms) {
        std::filesystem::permissions(m_fixtures.file(path, "tool"), perms);
    };
    tool("native/System/ucc-bin", std::filesystem::perms::owner_all);
    tool("noexec/System/ucc-bin", std::filesystem::perms::owner_read);
#if defined(__x86_64__)
    tool("native64/System64/ucc-bin-amd64", std::filesystem::perms::owner_all);
    const std::string chosen = m_fixtures.path() + "native64/";
#else
    const std::string chosen = m_fixtures.path() + "native/";
#endif
    FolderDialog dialog(&m_owner);
    pick(dialog, [&] {
        // Not the game's folder, but not without its tool either: it says so.
        ASSERT_TRUE(dialog.selectPath(qpath(m_fixtures.path() + "noexec")));
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        EXPECT_EQ(dialog.statusText(), "`System/ucc-bin` is there but cannot be run: make it executable (`chmod +x`).");
        ASSERT_TRUE(dialog.selectPath(qpath(m_fixtures.path() + "native")));
        expectJudged(dialog, true);
        ASSERT_TRUE(dialog.selectPath(qpath(chosen)));
        expectJudged(dialog, true);
        dialog.okButton()->click();
    });
    EXPECT_EQ(UTDir, chosen);
}
#endif

TEST_F(FolderDialogTest, OpensAtAnExistingUTDirAndJudgesItAtOnce)
{
    // Folders that sort above the game's and arrive after the dialog has
    // opened push it down by far more than the tree's height.
    for (int i = 0; i < 60; ++i)
        m_fixtures.dir("above" + std::to_string(100 + i));
    FolderDialog dialog(&m_owner);
    UTDir = gameDir();
    pick(dialog, [&] {
        EXPECT_EQ(dialog.highlightedPath(), qpath(gameDir()));
        expectJudged(dialog, true);
        // Shown once the model has read and sorted the folders above it, at
        // the first opening as at every other.
        QTreeView* tree = dialog.folderTree();
        const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
        ASSERT_NE(model, nullptr);
        // The model reads on a thread of its own, which a loaded machine
        // under wine may keep waiting for seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentIndex().parent().parent().row() == 60; }, 30000))
            << "the folders above the game's were not read";
        const auto inView = [&] {
            const QRect item = tree->visualRect(tree->currentIndex());
            return !item.isEmpty() && tree->viewport()->rect().contains(item);
        };
        EXPECT_TRUE(QTest::qWaitFor(inView, 5000)) << "the folder is not in view";
        dialog.cancelButton()->click();
    });

    // The same folder at the next opening is judged afresh.
    std::filesystem::remove(gameDir() + "System/UCC.EXE");
    pick(dialog, [&] {
        EXPECT_EQ(dialog.highlightedPath(), qpath(gameDir()));
        expectJudged(dialog, false);
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(UTDir, gameDir());
}

TEST_F(FolderDialogTest, CancelAfterAPassingFolderLeavesUTDir)
{
    FolderDialog dialog(&m_owner);
    const std::string before = m_fixtures.path() + "gone/";
    UTDir = before;
    pick(dialog, [&] {
        ASSERT_TRUE(dialog.selectPath(qpath(gameDir())));
        expectJudged(dialog, true);
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(UTDir, before);

    pick(dialog, [&] {
        ASSERT_TRUE(dialog.selectPath(qpath(gameDir())));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(UTDir, before);
}

TEST_F(FolderDialogTest, ConfirmedRootGetsASecondSeparator)
{
    FolderDialog dialog(&m_owner);
    pick(dialog, [&] {
        ASSERT_TRUE(dialog.selectPath(QDir::rootPath()));
        EXPECT_EQ(dialog.highlightedPath(), QDir::toNativeSeparators(QDir::rootPath()));
        // This machine's root holds no game; let it pass as one that does.
        dialog.setOkEnabled(true);
        dialog.okButton()->click();
    });
    EXPECT_EQ(dialog.selection(), QDir::toNativeSeparators(QDir::rootPath()).toStdString());
#ifndef _WIN32
    EXPECT_EQ(UTDir, "//");
#endif
}

TEST_F(FolderDialogTest, KeepsOkAndStatusBetweenOpeningsUntilAFolderIsJudged)
{
    FolderDialog dialog(&m_owner);
    pick(dialog, [&] {
        ASSERT_TRUE(dialog.selectPath(qpath(otherDir())));
        dialog.cancelButton()->click();
    });

    // An initial selection that does not exist highlights nothing.
    UTDir = m_fixtures.path() + "gone/";
    pick(dialog, [&] {
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.highlightedPath(), "");
        expectJudged(dialog, false);
        ASSERT_TRUE(dialog.selectPath(qpath(gameDir())));
        expectJudged(dialog, true);
        dialog.cancelButton()->click();
    });

    UTDir.clear();
    pick(dialog, [&] {
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.highlightedPath(), "");
        expectJudged(dialog, true);
        // With no folder highlighted OK confirms nothing.
        dialog.okButton()->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(UTDir, "");
}

// The window's picker opens one dialog each time; OK's state and the status
// text carry over from one opening to the next.
TEST_F(FolderDialogTest, PickerCarriesOkAndStatusFromOneOpeningToTheNext)
{
    gamedir::FolderDialogPicker picker(&m_owner);
    std::vector<QPointer<FolderDialog>> opened;
    const auto pickWith = [&](const std::function<void(FolderDialog&)>& act) {
        picker.setOnOpen([&](FolderDialog& dialog) {
            opened.emplace_back(&dialog);
            EXPECT_EQ(picker.openDialog(), &dialog);
            act(dialog);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog.reject();
            }
        });
        gamedir::pickGameDirectory(picker, UTDir);
        EXPECT_EQ(picker.openDialog(), nullptr);
    };

    pickWith([&](FolderDialog& dialog) {
        ASSERT_TRUE(dialog.selectPath(qpath(otherDir())));
        expectJudged(dialog, false);
        dialog.cancelButton()->click();
    });
    pickWith([&](FolderDialog& dialog) {
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.highlightedPath(), "");
        expectJudged(dialog, false);
        ASSERT_TRUE(dialog.selectPath(qpath(gameDir())));
        dialog.okButton()->click();
    });
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_FALSE(opened[0].isNull());
    EXPECT_TRUE(m_owner.findChildren<QFileSystemModel*>().isEmpty()) << "the closed dialog still reads folders";
    EXPECT_EQ(UTDir, gameDir());
    EXPECT_EQ(picker.selection(), qpath(gameDir()).toStdString());
}

} // namespace
