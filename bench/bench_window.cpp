// What the user waits for in the window itself: a drop of 20,000 files until
// the job list shows them, and a 20,000-entry folder until the directory list
// shows it. Runs on Qt's offscreen platform.
#include "app/errorbox.h"
#include "app/unti_main.h"
#include "app/window_controls.h"
#include "app/drivebox.h"
#include "app/listviews.h"
#include "bench_folder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace windowcontrols;

namespace {

using bench::BenchFolder;

QMimeData* dropOf(const std::vector<std::string>& paths)
{
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(p))));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

// The whole drop: the event, the rows, the rebuilt view and its next paint.
void BM_WindowDrop(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    std::unique_ptr<QMimeData> mime(dropOf(folder.paths()));
    for (auto _ : state) {
        state.PauseTiming();
        Tfrm_UZ_main window(folder.dir() + "Mossvane.ini");
        window.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(200, 200), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        lv_Files(window)->repaint();
        if (window.jobList().count() != folder.paths().size()) {
            state.SkipWithError(("only " + std::to_string(window.jobList().count()) + " files went in").c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(folder.paths().size()));
}
BENCHMARK(BM_WindowDrop)->Unit(benchmark::kMillisecond)->Iterations(5);

// Listing the folder until the directory list has laid out and painted it.
void BM_WindowListDirectory(benchmark::State& state)
{
    const BenchFolder& folder = BenchFolder::get();
    Tfrm_UZ_main window(folder.dir() + "Mossvane.ini");
    window.show();
    QCoreApplication::processEvents();
    emit dcb_Drive(window)->driveChanged(folder.dir());
    for (auto _ : state) {
        Refreshdirectory1(window)->trigger();
        lv_FileExplorer(window)->repaint();
    }
}
BENCHMARK(BM_WindowListDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
