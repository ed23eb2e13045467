#pragma once

#include "app/errorbox.h"
#include "controls/bytes_qt.h"
#include "app/listviews.h"
#include "app/speedbutton.h"
#include "app/unti_main.h"
#include "app/window_controls.h"
#include "gamedir/game_directory.h"
#include "support/standin.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QAbstractItemModel>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using namespace windowcontrols;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

// A main window over a settings file in a temporary folder, with the message
// boxes recorded instead of shown and no Wine prefix to look into.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("WINEPREFIX", QByteArray::fromStdString(temp.path() + "no-prefix"));
        app::setBoxHandler([this](const app::BoxRequest& box) {
            boxes.push_back(box);
            return app::BoxAnswer::Ok;
        });
        settingsFile = temp.path() + "Mossvane.ini";
    }

    void TearDown() override { app::setBoxHandler({}); }

    std::unique_ptr<Tfrm_UZ_main> makeWindow(const std::string& settings = {})
    {
        return std::make_unique<Tfrm_UZ_main>(settings.empty() ? settingsFile : settings);
    }

    // Shows the window and lets its start-up run to its end.
    static void showWindow(Tfrm_UZ_main& w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Makes a game folder with the stand-in tool the window's game directory.
    std::string installGame(Tfrm_UZ_main& w)
    {
        const std::string dir = temp.dir("UnrealTournament");
        testsupport::installStandinTool(dir);
        w.setGameDirectory(dir);
        return dir;
    }

    // Starts a run of one job whose tool never ends, and waits until its
    // process exists.
    void startHangingRun(Tfrm_UZ_main& w)
    {
        installGame(w);
        const std::string file = temp.file("Hang/hang.unr", testsupport::standinContent("hang"));
        w.AddJobFile(file);
        QTest::mouseClick(btn_Comprez(w), Qt::LeftButton);
        ASSERT_TRUE(w.isRunning());
        // Other rows of the list run too; this one never ends.
        std::shared_ptr<jobs::TCompressThread> worker;
        for (const auto& slot : w.jobsController().slotThreads()) {
            if (slot && slot->fileName() == file)
                worker = slot;
        }
        ASSERT_TRUE(worker);
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker->toolRunning(); }, 10000)) << "the tool did not start";
    }

    // Cancels every job of the window's run and lets the run end, so that no
    // tool outlives the test.
    static void cancelEveryJob(Tfrm_UZ_main& w)
    {
        for (const auto& worker : w.jobsController().slotThreads()) {
            if (worker)
                worker->cancel();
        }
        EXPECT_TRUE(waitForIdle(w, 5000));
    }

    // Lets the event loop run the completions until the run has ended.
    static ::testing::AssertionResult waitForIdle(Tfrm_UZ_main& w, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (w.isRunning()) {
            if (deadline.hasExpired())
                return ::testing::AssertionFailure() << "the run did not end";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
        }
        return ::testing::AssertionSuccess();
    }

    static QString q(const std::string& bytes) { return fromBytes(bytes); }

    std::vector<QString> boxTexts() const
    {
        std::vector<QString> texts;
        for (const app::BoxRequest& b : boxes)
            texts.push_back(b.text);
        return texts;
    }

    testsupport::TempDir temp;
    std::string settingsFile;
    std::vector<app::BoxRequest> boxes;
};

// A window shown and started up for each test, with the helpers that reach
// its lists as a user would.
class ShownWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        w = makeWindow();
        showWindow(*w);
    }

    // A real drop of local files on the window.
    void drop(const std::vector<std::string>& paths)
    {
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls.push_back(QUrl::fromLocalFile(q(p)));
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &dropped);
    }

    std::vector<std::string> captions() const
    {
        std::vector<std::string> v;
        for (const jobs::JobRow& r : w->jobList().rows())
            v.push_back(r.caption);
        return v;
    }

    std::vector<QString> explorerCaptions() const
    {
        std::vector<QString> v;
        const QAbstractItemModel* m = lv_FileExplorer(*w)->model();
        for (int i = 0; i < m->rowCount(); ++i)
            v.push_back(m->index(i, 0).data().toString());
        return v;
    }

    QModelIndex entry(const QString& caption) const
    {
        const QAbstractItemModel* m = lv_FileExplorer(*w)->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            if (m->index(i, 0).data().toString() == caption)
                return m->index(i, 0);
        }
        ADD_FAILURE() << "no entry " << caption.toStdString();
        return {};
    }

    std::unique_ptr<Tfrm_UZ_main> w;
};
