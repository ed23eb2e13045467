#include "window_fixture.h"

#include <map>

#include "app/listviews.h"
#include "app/spinedit.h"
#include "jobs/builtin_tool.h"
#include "platform/filesystem.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Runs through the real window: its buttons, its list and the event loop
// that brings the completions in.
class RunWindowTest : public ShownWindowTest {
protected:
    void SetUp() override
    {
        ShownWindowTest::SetUp();
        log = temp.path() + "standin.log";
        qputenv("MOSSVANE_STANDIN_LOG", QByteArray::fromStdString(log));
        installGame(*w); // after the start-up, which reads the game directory from the settings
        ASSERT_TRUE(boxes.empty());
    }

    void TearDown() override
    {
        if (w)
            cancelEveryJob(*w);
        w.reset();
        qunsetenv("MOSSVANE_STANDIN_LOG");
        WindowTest::TearDown();
    }

    std::string package(const std::string& name, const std::string& words = {})
    {
        return temp.file("Maps/" + name, testsupport::standinContent(words));
    }

    // The text the job list shows in a cell.
    QString cell(int row, int column) const { return lv_Files(*w)->model()->index(row, column).data().toString(); }

    std::size_t started() const
    {
        const std::string text = testsupport::readFile(log);
        std::size_t count = 0;
        for (std::size_t at = text.find("start "); at != std::string::npos; at = text.find("start ", at + 1))
            ++count;
        return count;
    }

    ::testing::AssertionResult waitForStarts(std::size_t count)
    {
        QDeadlineTimer deadline(10000);
        while (started() < count) {
            if (deadline.hasExpired())
                return ::testing::AssertionFailure() << "only " << started() << " tools started";
            QTest::qWait(5);
        }
        return ::testing::AssertionSuccess();
    }

    std::string log;
};

TEST_F(RunWindowTest, ComprezFillsTheListAndEndsDone)
{
    const std::string a = package("a.unr");
    const std::string b = package("b.utx", "exit=4");
    w->AddJobFile(b);
    w->AddJobFile(a);
    QSignalSpy titles(w.get(), &QWidget::windowTitleChanged);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));

    const auto size = platform::fileSizeShared(a + ".uz");
    ASSERT_TRUE(size);
    EXPECT_EQ(cell(0, 2), QString::number(*size));
    EXPECT_EQ(cell(0, 3), QString::number(jobs::roundedPercent(*size, std::stoll(w->jobList().row(0).before))) + "%");
    EXPECT_EQ(cell(1, 2), "[ERROR]");
    EXPECT_EQ(cell(1, 3), "");

    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (done)");
    EXPECT_EQ(w->windowIconText(), "Mossvane");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(btn_Comprez(*w)->isHidden());
    EXPECT_TRUE(btn_Abort(*w)->isHidden());
    EXPECT_TRUE(btn_AddFile(*w)->isEnabled()) << "enabled after a run whatever the selections";
    EXPECT_TRUE(btn_RemoveFile(*w)->isEnabled());
    EXPECT_TRUE(lv_Files(*w)->isEnabled());

    QStringList seen;
    for (const QList<QVariant>& args : titles)
        seen << args.at(0).toString();
    EXPECT_TRUE(seen.contains("-=] Mossvane [=-  (50% completed)")) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.contains("-=] Mossvane [=-  (100% completed)")) << seen.join(" | ").toStdString();
}

// "[ERROR]" is all a cell can hold: the row's tooltip and its accessible
// description give the whole path and, for a failed job, why.
TEST_F(RunWindowTest, EachRowTellsItsPathAndWhyItFailed)
{
    const std::string ok = package("a.unr");
    const std::string failing = package("b.utx", "exit=4");
    const std::string silent = package("c.umx", "nooutput");
    for (const std::string& file : {ok, failing, silent})
        w->AddJobFile(file);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));

    const std::string tool = "\nby the game's tool";
    const std::map<int, std::string> expected{{0, ok + tool},
                                              {1, failing + "\nexit code 4" + tool},
                                              {2, silent + "\nthe tool wrote no .uz" + tool}};
    for (const auto& [row, text] : expected) {
        for (int column = 0; column < 4; ++column) {
            const QModelIndex index = lv_Files(*w)->model()->index(row, column);
            EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), q(text)) << row << "/" << column;
            EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), q(text)) << row << "/" << column;
        }
    }

    // The next run tells its own.
    temp.file("Maps/b.utx", testsupport::standinContent(""));
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    EXPECT_EQ(lv_Files(*w)->model()->index(1, 0).data(Qt::ToolTipRole).toString(), q(failing + tool));

    // A file that went after it was added: the tool fails on it, and the
    // row says why.
    platform::deleteFile(failing);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    EXPECT_TRUE(lv_Files(*w)
                    ->model()
                    ->index(1, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(q(failing + "\nthe file cannot be read: ")));
}

// Disabling the lists at a run's start moves the focus on; the run's end
// gives it back, so that the arrow keys do not change the job limit.
TEST_F(RunWindowTest, TheFocusGoesBackWhereItWasAfterARun)
{
    w->AddJobFile(package("a.unr"));
    lv_Files(*w)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lv_Files(*w)->hasFocus(); }, 5000));
    w->btn_ComprezClick();
    ASSERT_TRUE(waitForIdle(*w));
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(lv_Files(*w)->hasFocus()) << (focus ? focus->objectName().toStdString() : "no widget") << " has it";
}

// The second click of a quick double click on Comprez lands on Abort all,
// which has taken its place, while the workers are still starting their tools.
TEST_F(RunWindowTest, ADoubleClickOnComprezAbortsEveryJob)
{
    for (char c = 'a'; c <= 'i'; ++c)
        w->AddJobFile(package(std::string(1, c) + ".unr", "hang"));
    se_MaxThreads(*w)->setValue(9);
    ASSERT_EQ(btn_Abort(*w)->geometry(), btn_Comprez(*w)->geometry());
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(btn_Abort(*w)->isVisible());
    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(cell(row, 2), "[ERROR]") << row;
    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (aborted)");
}

TEST_F(RunWindowTest, AJobButtonCancelsItsJobAndAbortAllEndsTheRun)
{
    const std::string a = package("a.unr", "hang write");
    const std::string b = package("b.unr", "hang");
    const std::string c = package("c.unr", "hang");
    for (const std::string& f : {a, b, c})
        w->AddJobFile(f);
    se_MaxThreads(*w)->setValue(2);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForStarts(2));

    ASSERT_FALSE(SlotButtons(*w)[0]->isHidden());
    ASSERT_FALSE(SlotButtons(*w)[1]->isHidden());
    EXPECT_TRUE(SlotButtons(*w)[2]->isHidden());
    EXPECT_EQ(SlotButtons(*w)[0]->toolTip(), "a.unr - click to cancel");
    EXPECT_EQ(w->windowIconText(), "Mossvane") << "no progress before the first completion";
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

    QTest::mouseClick(SlotButtons(*w)[0], Qt::LeftButton);
    ASSERT_TRUE(waitForStarts(3)) << "the freed slot takes the third row";
    EXPECT_EQ(cell(0, 2), "[ERROR]");
    EXPECT_FALSE(platform::isFile(a + ".uz"));
    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (33% completed)");
    EXPECT_EQ(w->windowIconText(), "Mossvane - 33%");
    EXPECT_EQ(SlotButtons(*w)[0]->toolTip(), "c.unr - click to cancel");

    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (aborted)");
    EXPECT_EQ(cell(1, 2), "[ERROR]");
    EXPECT_EQ(cell(2, 2), "[ERROR]");
    for (const TSpeedButton* button : SlotButtons(*w))
        EXPECT_TRUE(button->isHidden());
}

TEST_F(RunWindowTest, RaisingTheJobLimitWithTheKeyboardStartsMoreJobs)
{
    for (const char* name : {"a.unr", "b.unr", "c.unr", "d.unr"})
        w->AddJobFile(package(name, "hang"));
    se_MaxThreads(*w)->setValue(1);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForStarts(1));
    EXPECT_TRUE(se_MaxThreads(*w)->isEnabled()) << "the limit can change during a run";

    se_MaxThreads(*w)->setFocus();
    QTest::keyClick(se_MaxThreads(*w), Qt::Key_Up);
    QTest::keyClick(se_MaxThreads(*w), Qt::Key_Up);
    ASSERT_TRUE(waitForStarts(3));
    EXPECT_EQ(w->jobsController().runningCount(), 3);

    QTest::mouseClick(btn_Abort(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForIdle(*w));
    EXPECT_EQ(started(), 3u);
    EXPECT_EQ(cell(3, 2), "") << "never started";
}

TEST_F(RunWindowTest, AMissingToolOrWineShowsTheErrorBoxAndStaysIdle)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* text; // how the text starts
    };
    std::vector<Case> cases = {
        {"missing tool", [&] { w->setGameDirectory(temp.dir("Elsewhere")); },
         "Cannot find the `ucc.exe` file. Please select the UT Base directory."},
    };
#ifndef _WIN32
    // The no-wine case keeps PATH empty for its click only.
    cases.push_back({"Windows tool without wine",
                     [&] {
                         temp.file("Windows/System/ucc.exe", "MZ");
                         w->setGameDirectory(temp.path() + "Windows/");
                         qputenv("PATH", QByteArray::fromStdString(temp.dir("no-wine")));
                     },
                     "Wine is needed to run the game's ucc.exe on Linux"});
#endif
    // Last: it leaves the window on its own compressor, while the game's tool
    // is there to be run in its place.
    const std::string ownMissing = std::string("Cannot find the `") + jobs::kBuiltinToolName
        + "` program beside Mossvane.";
    cases.push_back({"own compressor missing",
                     [&] {
                         installGame(*w);
                         UseMossvanesowncompressor1(*w)->trigger();
                         w->jobsController().setBuiltinToolDirectory(temp.dir("NoTool"));
                     },
                     ownMissing.c_str()});
    const QByteArray path = qgetenv("PATH");
    w->AddJobFile(package("a.unr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        c.setUp();
        QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
        qputenv("PATH", path);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, app::BoxKind::Error);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(c.text))) << boxes[0].text.toStdString();
        EXPECT_FALSE(w->isRunning());
        EXPECT_FALSE(btn_Comprez(*w)->isHidden());
        EXPECT_TRUE(btn_Abort(*w)->isHidden());
        EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-");
        EXPECT_EQ(cell(0, 2), "");
        EXPECT_EQ(started(), 0u);
    }
}

TEST_F(RunWindowTest, ClosingMidRunWritesTheSettingsAndLeavesTheToolRunning)
{
    w->AddJobFile(package("a.unr", "hang"));
    se_MaxThreads(*w)->setValue(5);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForStarts(1));
    const auto worker = w->jobsController().slotThreads()[0];

    EXPECT_TRUE(w->close()) << "the close box works during a run";
    const std::string settings = testsupport::readFile(settingsFile);
    EXPECT_NE(settings.find("MaxThreads=5"), std::string::npos) << settings;
    w.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The tool still runs; its late completion finds no window and is dropped.
    QTest::qWait(50);
    EXPECT_EQ(testsupport::readFile(log).find("end "), std::string::npos);
    EXPECT_TRUE(worker->cancel());
    QTest::qWait(50);
    QCoreApplication::processEvents();
}

// The rows still waiting when the window closes never start, whatever
// completions come after the close.
TEST_F(RunWindowTest, ClosingMidRunStartsNoMoreJobs)
{
    for (const char* name : {"a.unr", "b.unr", "c.unr"})
        w->AddJobFile(package(name, "hang"));
    const std::string last = package("d.unr");
    w->AddJobFile(last);
    se_MaxThreads(*w)->setValue(3);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(waitForStarts(3));
    const auto workers = w->jobsController().slotThreads();

    EXPECT_TRUE(w->close());
    // The three tools end now, as they would by themselves later.
    for (std::size_t slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(workers[slot]->cancel()) << slot;
    // Each worker's thread holds it until its completion has been handed
    // over, or dropped; the list of slots and this test hold the others.
    QDeadlineTimer deadline(10000);
    for (std::size_t slot = 0; slot < 3; ++slot) {
        while (workers[slot].use_count() > 2 && !deadline.hasExpired())
            QTest::qWait(5);
    }
    QCoreApplication::processEvents();

    EXPECT_TRUE(w->jobsController().slotThreads() == workers) << "a job started after the close";
    EXPECT_EQ(started(), 3u);
    EXPECT_FALSE(platform::isFile(last + ".uz"));
    w.reset(); // the run never ends: its completions went with the window
}

} // namespace
