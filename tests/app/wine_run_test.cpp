// One run through the whole window of the Windows build, as a user of the
// game has it: the game directory comes from the game's uninstall entry in
// the registry of the Wine prefix that scripts/test prepares
// (C:\Games\Unreal Tournament\), the stand-in for the game's tool is that
// folder's System\UCC.EXE, and every job is a hidden child process that the
// Windows calls start and, for a cancel, end.

#include "window_fixture.h"

#include "app/speedbutton.h"
#include "app/drivebox.h"
#include "app/spinedit.h"
#include "jobs/jobs_controller.h"
#include "platform/filesystem.h"
#include "support/environment.h"
#include "support/wine.h"

#include <QAbstractItemModel>
#include <QTest>

#include <string>

namespace {

class WineRunTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!testsupport::runningUnderWine() || !testsupport::environment("MOSSVANE_TEST_WINEPREFIX"))
            GTEST_SKIP() << "runs under Wine in the prefix that scripts/test prepares with the game's uninstall entry";
        // No settings file: the start-up asks the registry.
        w = makeWindow();
        showWindow(*w);
        log = temp.path() + "standin.log";
        qputenv("MOSSVANE_STANDIN_LOG", QByteArray::fromStdString(log));
    }

    void TearDown() override
    {
        if (w)
            cancelEveryJob(*w);
        w.reset();
        qunsetenv("MOSSVANE_STANDIN_LOG");
        WindowTest::TearDown();
    }

    QString cell(int row, int column) const { return lv_Files(*w)->model()->index(row, column).data().toString(); }

    // The slot button whose job is the file name, once its tool has started.
    TSpeedButton* slotOf(const std::string& name)
    {
        const QString tip = QString::fromStdString(name) + " - click to cancel";
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (testsupport::readFile(log).find(name) != std::string::npos) {
                for (TSpeedButton* button : SlotButtons(*w)) {
                    if (!button->isHidden() && button->toolTip() == tip)
                        return button;
                }
            }
            QTest::qWait(10);
        }
        return nullptr;
    }

    std::unique_ptr<Tfrm_UZ_main> w;
    std::string log;
};

TEST_F(WineRunTest, AListFromTheRegistrysGameRunsToDoneWithOneJobCancelled)
{
    ASSERT_EQ(w->gameDirectory(), "C:\\Games\\Unreal Tournament\\") << "from the uninstall entry";
    EXPECT_EQ(w->directoryBrowser().currentDir(), "c:\\games\\unreal tournament\\") << "listed in lower case";
    testsupport::installStandinTool(w->gameDirectory());
    ASSERT_EQ(gamedir::gameToolPath(w->gameDirectory()).value_or("<none>"),
              "C:\\Games\\Unreal Tournament\\system\\ucc.exe");

    // The files of a run, in the list's order; the hanging one is cancelled.
    const std::string maps = temp.dir("Maps");
    const std::string a = temp.file("Maps\\DM-Deck16.unr", testsupport::standinContent("sleep=50"));
    const std::string b = temp.file("Maps\\DM-Hang.unr", testsupport::standinContent("hang"));
    const std::string c = temp.file("Maps\\Music.umx", testsupport::standinContent(""));
    const std::string d = temp.file("Maps\\Tex.utx", testsupport::standinContent("sleep=100"));
    for (const std::string& f : {d, c, b, a})
        w->AddJobFile(f);
    ASSERT_EQ(w->jobList().rows().size(), 4u);
    ASSERT_EQ(w->jobList().row(0).caption, a);
    ASSERT_EQ(w->jobList().row(1).caption, b);
    se_MaxThreads(*w)->setValue(4);

    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    TSpeedButton* hanging = slotOf("DM-Hang.unr");
    ASSERT_NE(hanging, nullptr) << "the hanging job's tool did not start";
    QTest::mouseClick(hanging, Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w, 30000));

    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (done)");
    EXPECT_EQ(cell(1, 2), "[ERROR]") << "cancelled";
    EXPECT_EQ(cell(1, 3), "");
    EXPECT_FALSE(platform::isFile(b + ".uz"));
    const std::string done[] = {a, "", c, d};
    for (int row : {0, 2, 3}) {
        const std::string& file = done[row];
        const auto after = platform::fileSizeShared(file + ".uz");
        ASSERT_TRUE(after) << file << ".uz was not written";
        const std::int64_t before = std::stoll(w->jobList().row(static_cast<std::size_t>(row)).before);
        EXPECT_LT(*after, before) << file;
        EXPECT_EQ(cell(row, 2), QString::number(*after)) << file;
        EXPECT_EQ(cell(row, 3), QString::number(jobs::roundedPercent(*after, before)) + "%") << file;
    }
    // Every tool was started on its file.
    const std::string started = testsupport::readFile(log);
    for (const std::string& file : {a, b, c, d})
        EXPECT_NE(started.find(file), std::string::npos) << started;
}

// The browser's current directory may be longer than Windows lets a child
// start in: every tool starts in its own folder instead.
TEST_F(WineRunTest, ABrowserDeepInLongFoldersLeavesEachToolItsOwnFolder)
{
    testsupport::installStandinTool(w->gameDirectory());
    std::string deep = temp.path();
    for (int level = 1; level <= 9; ++level)
        deep = temp.dir(deep.substr(temp.path().size()) + "LongFolderName_" + std::to_string(level)
                        + "_abcdefghijklmnopqrst\\");
    ASSERT_GT(deep.size(), 350u);
    emit dcb_Drive(*w)->driveChanged(deep); // as the drive box reports a chosen folder
    ASSERT_EQ(w->directoryBrowser().currentDir(), deep);
    const std::string map = temp.file("Maps\\DM-Short.unr", testsupport::standinContent(""));
    w->AddJobFile(map);

    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w, 30000));

    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (done)");
    EXPECT_TRUE(platform::isFile(map + ".uz"));
    EXPECT_NE(cell(0, 2), "[ERROR]");
}

} // namespace
