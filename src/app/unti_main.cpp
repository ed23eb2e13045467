/*
 * Builds the main window and joins its widgets to two controllers, m_browser for the directory
 * list and m_jobs for the job list. A user action travels from a Qt signal through run() into a
 * handler, which mostly forwards it to one of the two; their answers come back as calls on this
 * window, such as showEntries() or showRunButtons(). Changes of the job rows have to be enclosed
 * by rowsAboutToChange() and rowsChanged(), which carry the selection over the model's reset.
 * Settings are read once after the first show and written on closing, and a failed write keeps the
 * window open.
 */
#include "app/unti_main.h"

#include "app/artwork.h"
#include "app/bevels.h"
#include "app/drivebox.h"
#include "app/errorbox.h"
#include "app/listviews.h"
#include "app/pathlabel.h"
#include "config/settings.h"
#include "app/speedbutton.h"
#include "app/spinedit.h"
#include "controls/GradBack.h"
#include "controls/bytes_qt.h"
#include "gamedir/folder_dialog_qt.h"
#include "gamedir/game_directory.h"
#include "gamedir/folder_picker.h"
#include "jobs/completion_bridge.h"
#include "update/version_check_qt.h"
#include "version.h"
#include "platform/drives.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/pathcase.h"
#include "platform/selfpath.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

const QColor kGold(253, 203, 2);
const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);
// The same colour as kGold with its bytes in the gradient control's order: 0xFD is red 253, 0xCB
// is green 203 and 0x02 is blue 2.
constexpr std::uint32_t kGoldValue = 0x02CBFD; // 0x00BBGGRR
constexpr std::uint32_t kGrayValue = 0x808080;
constexpr int kGradientLines = 255;

QFont arialFont()
{
    // A default wine prefix has no Arial, and the style hint alone gives a
    // serif face there: the faces with Arial's metrics and shape come next.
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("Tahoma")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

QFont sansSerifFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

// Sets the text colour of the enabled control; a disabled one keeps its own.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    // Labels draw with WindowText and TSpeedButton with ButtonText, so setting both roles lets one
    // helper serve either kind of control.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, colour);
        p.setColor(group, QPalette::ButtonText, colour);
    }
    w->setPalette(p);
}

// Creates a child widget with its object name and geometry. The parent goes last to the
// constructor, after any extra arguments, so a type used here needs its parent parameter in that
// place; the parent then owns the widget.
template <typename T, typename... Args>
T* place(QWidget* parent, const char* name, QRect geometry, Args&&... args)
{
    T* w = new T(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

QLabel* label(QWidget* parent, const char* name, QRect geometry, const QString& text, const QColor& colour,
              Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop)
{
    auto* l = place<QLabel>(parent, name, geometry);
    l->setText(text);
    l->setFont(sansSerifFont());
    l->setAlignment(alignment);
    setTextColour(l, colour);
    return l;
}

TGradBack* gradient(QWidget* parent, const char* name, QRect geometry, TGradientStyle style)
{
    // Placed by hand: the control would otherwise fill its parent.
    auto* g = new TGradBack(parent);
    g->setObjectName(QString::fromLatin1(name));
    // Switched off before the geometry is set, so that the control's own alignment does not
    // override the rectangle.
    g->setAlign(alNone);
    g->setGeometry(geometry);
    g->setGradientStyle(style);
    g->setBeginColor(kGoldValue);
    g->setEndColor(kGrayValue);
    g->setLines(kGradientLines);
    // Puts the gradient beneath whatever the panel already holds; siblings created later are
    // stacked above it anyway.
    g->lower();
    return g;
}

TSpeedButton* button(QWidget* parent, const char* name, int top, const QString& caption)
{
    auto* b = place<TSpeedButton>(parent, name, QRect(2, top, 83, 22));
    QPalette p = b->palette();
    // TSpeedButton paints a disabled caption with these two roles: ButtonText for the gray text
    // and Light for the shadow one pixel down and right.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kGray);
    p.setColor(QPalette::Disabled, QPalette::Light, Qt::white);
    b->setPalette(p);
    b->setText(caption);
    return b;
}

// Positions of the selected rows of a view, in list order.
std::vector<std::size_t> selectedRows(const QAbstractItemView* view)
{
    std::vector<std::size_t> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(i.row()));
    // The selection model promises no order: rows picked as 4 and then 1 may come back that way.
    // Sorted, they are 1 and 4, as the list shows them.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The bridge that brings the workers' completions to the window thread. A
// worker that queued one posts a call to the application object, which
// outlives the window; once the window has gone the bridge is closed and that
// call runs nothing.
std::shared_ptr<jobs::CompletionBridge> makeCompletionBridge()
{
    // The callback needs the bridge it is being built into, which does not exist yet. It therefore
    // shares this slot, which is filled right after construction. The slot holds a weak pointer
    // because a shared one would make the bridge own itself through its own callback and never be
    // freed.
    auto self = std::make_shared<std::weak_ptr<jobs::CompletionBridge>>();
    auto bridge = std::make_shared<jobs::CompletionBridge>([self] {
        std::weak_ptr<jobs::CompletionBridge> weak = *self;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                // The lock keeps the bridge alive for the length of runPending(), even if its last
                // other owner lets go meanwhile.
                if (const auto b = weak.lock())
                    app::guarded(nullptr, [&] { b->runPending(); });
            },
            Qt::QueuedConnection);
    });
    *self = bridge;
    return bridge;
}

// A list that keeps showing its selection when it loses the focus.
void listLook(QAbstractItemView* view)
{
    QPalette p = view->palette();
    p.setColor(QPalette::Base, kSilver);
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    // While a run has the lists disabled their rows stay readable, in gray.
    p.setColor(QPalette::Disabled, QPalette::Text, kGray);
    p.setColor(QPalette::Disabled, QPalette::WindowText, kGray);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kGray);
    view->setPalette(p);
}

} // namespace

// An empty settingsFile selects the standard settings location. m_jobs is handed the bridge, so
// m_bridge has to be declared before it in the class. Both controllers receive this window while
// it has no widgets yet, so they can call back into it only after the build methods below have
// run.
Tfrm_UZ_main::Tfrm_UZ_main(std::string settingsFile, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                  | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_settings(settingsFile.empty() ? config::settingsLocation()
                                      : config::SettingsLocation{std::move(settingsFile), {}})
    , m_bridge(makeCompletionBridge())
    , m_jobs(*this, m_bridge)
    , m_browser(*this, *this)
{
    setObjectName(QStringLiteral("frm_UZ_main"));
    setWindowTitle(QString::fromLatin1(mossvane::kMainCaption));
    setApplicationTitle(app::applicationTitle());
    setFixedSize(593, 359);
    setFont(arialFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, kSilver);
    setPalette(p);
    setAutoFillBackground(true);

    // The three panels fill the fixed width: 73 + 433 + 87 = 593. They come first because the
    // build methods place their widgets on them, and buildMenus() comes last because its menus
    // belong to the lists that buildCentre() creates.
    pnl_Banner = place<TBevelPanel>(this, "pnl_Banner", QRect(0, 0, 73, 359), true);
    pnl_Filez = place<TBevelPanel>(this, "pnl_Filez", QRect(73, 0, 433, 359), false);
    pnl_Ctrls = place<TBevelPanel>(this, "pnl_Ctrls", QRect(506, 0, 87, 359), true);
    buildBanner();
    buildCentre();
    buildButtons();
    buildMenus();

    // Each call links one pair, so the chain has to be set in this order: directory list, job
    // list, drive box, job limit.
    setTabOrder(lv_FileExplorer, lv_Files);
    setTabOrder(lv_Files, dcb_Drive);
    setTabOrder(dcb_Drive, se_MaxThreads);

    dbd_UTDir = std::make_unique<gamedir::FolderDialogPicker>(this);

    // Its timer starts counting now, as the window is created.
    versionCheck = new update::VersionCheckQt(
        this, mossvane::kVersion,
        [this](const QString& text) {
            return app::showBox(this, {app::BoxKind::Question, QStringLiteral("Confirm"), text}) == app::BoxAnswer::Yes;
        },
        [](const QUrl& address) { QDesktopServices::openUrl(address); },
        [this](const QString& message) { app::showErrorBox(this, message); });
    tmr_VerCheck = versionCheck->timer();
    cs_VerCheck = versionCheck->socket();

    run([this] { FormCreate(); });
}

Tfrm_UZ_main::~Tfrm_UZ_main()
{
    // The views read the job list and the browser's entries, which go before
    // QWidget's destructor would delete the views.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The models are children of the window but not widgets, so the sweep above left them. They go
    // after the views that read them and before the job list and entries they draw on.
    delete m_jobModel;
    delete m_explorerModel;
    // An override cursor belongs to the application and would outlast the window. When none is set
    // the call returns at once.
    setBusyCursor(false);
}

void Tfrm_UZ_main::buildBanner()
{
    GradBack2 = gradient(pnl_Banner, "GradBack2", QRect(2, 2, 69, 355), gsVertical);

    Image1 = place<QLabel>(pnl_Banner, "Image1", QRect(12, 8, 48, 48));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(artwork::logo());
    Image2 = place<QLabel>(pnl_Banner, "Image2", QRect(3, 58, 67, 253));
    Image2->setPixmap(artwork::bannerPicture());

    lbl_Version = label(pnl_Banner, "lbl_Version", QRect(0, 312, 73, 13), QString(), kGold);
    Bevel5 = place<TBevel>(pnl_Banner, "Bevel5", QRect(1, 327, 70, 2), TBevel::Style::Raised);
    Label2 = label(pnl_Banner, "Label2", QRect(0, 328, 73, 13), QStringLiteral("written by"), kGold);
    Label1 = label(pnl_Banner, "Label1", QRect(2, 342, 69, 13), QStringLiteral("moss & vane"), kGold);
    Label1->setToolTip(QStringLiteral("Mossvane is made by players, for players, mappers and server admins"));
}

void Tfrm_UZ_main::buildCentre()
{
    gb_CurrentDirectory = gradient(pnl_Filez, "gb_CurrentDirectory", QRect(0, 0, 433, 19), gsHorizontal);
    lbl_CurrenDir = place<TPathLabel>(pnl_Filez, "lbl_CurrenDir", QRect(2, 2, 372, 15));
    lbl_CurrenDir->setText(QStringLiteral("..."));
    lbl_CurrenDir->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    dcb_Drive = place<TDriveComboBox>(pnl_Filez, "dcb_Drive", QRect(376, 0, 57, 20));
    QPalette dp = dcb_Drive->palette();
    dp.setColor(QPalette::Base, kSilver);
    dp.setColor(QPalette::Button, kSilver);
    dcb_Drive->setPalette(dp);
    // Filled before driveChanged is connected, so filling the box cannot start a listing. The
    // initial drive is reported later, from the timer set in showEvent().
    dcb_Drive->setDrives(platform::listDrives(), platform::currentDirectory());
    connect(dcb_Drive, &TDriveComboBox::driveChanged, this,
            [this](const std::string& root) { run([&] { m_browser.dcb_DriveChange(root); }); });

    Bevel3 = place<TBevel>(pnl_Filez, "Bevel3", QRect(0, 19, 433, 2), TBevel::Style::Lowered);

    lv_FileExplorer = place<TExplorerListView>(pnl_Filez, "lv_FileExplorer", QRect(0, 21, 433, 152));
    m_explorerModel = new ExplorerModel(this);
    lv_FileExplorer->setModel(m_explorerModel);
    listLook(lv_FileExplorer);
    connect(lv_FileExplorer, &TExplorerListView::clickedAnywhere, this,
            [this] { run([&] { m_browser.lv_FileExplorerClick(); }); });
    connect(lv_FileExplorer, &TExplorerListView::doubleClickedAnywhere, this,
            [this] { run([&] { m_browser.lv_FileExplorerDblClick(); }); });
    connect(lv_FileExplorer, &TExplorerListView::keyDown, this,
            [this](int key) { run([&] { m_browser.lv_FileExplorerKeyDown(key); }); });

    Bevel6 = place<TBevel>(pnl_Filez, "Bevel6", QRect(0, 173, 433, 2), TBevel::Style::Lowered);

    lv_Files = place<TJobListView>(pnl_Filez, "lv_Files", QRect(0, 175, 433, 184));
    m_jobModel = new JobListModel(m_jobs.jobList(), this);
    lv_Files->setModel(m_jobModel);
    applyJobColumns(*lv_Files);
    listLook(lv_Files);
    // setModel() created this selection model, so the connection has to follow it. Another
    // setModel() call would bring a new selection model and leave these two connections on the old
    // one.
    connect(lv_Files->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { run([&] { lv_FilesChange(); }); });
    connect(lv_Files->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { run([&] { lv_FilesChange(); }); });
    // Changed cells lead to the same handler as a changed selection, so the job controller also
    // hears of a row whose contents changed while it stayed selected.
    connect(m_jobModel, &QAbstractItemModel::dataChanged, this, [this] { run([&] { lv_FilesChange(); }); });
    lv_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(lv_Files, &TJobListView::keyDown, this, [this](int key) { run([&] { lv_FilesKeyDown(key); }); });
}

void Tfrm_UZ_main::buildButtons()
{
    GradBack1 = gradient(pnl_Ctrls, "GradBack1", QRect(2, 2, 83, 355), gsVertical);

    btn_AddFile = button(pnl_Ctrls, "btn_AddFile", 2, QStringLiteral("Add file(s)"));
    btn_RemoveFile = button(pnl_Ctrls, "btn_RemoveFile", 24, QStringLiteral("Remove file(s)"));
    bvl_1 = place<TBevel>(pnl_Ctrls, "bvl_1", QRect(1, 46, 84, 2), TBevel::Style::Raised);
    btn_Comprez = button(pnl_Ctrls, "btn_Comprez", 48, QStringLiteral("Comprez"));
    // Takes the same rectangle as btn_Comprez. showRunButtons() shows one and hides the other, so
    // the two are not meant to be visible together.
    btn_Abort = button(pnl_Ctrls, "btn_Abort", 48, QStringLiteral("Abort all"));
    // Over the button's right end, where its caption leaves room, so that no
    // control moves; clicks go through to the button.
    lbl_OwnCompressor = label(pnl_Ctrls, "lbl_OwnCompressor", QRect(66, 53, 17, 11), QStringLiteral("uz"),
                              QColor(24, 56, 150), Qt::AlignRight | Qt::AlignTop);
    lbl_OwnCompressor->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont mark = lbl_OwnCompressor->font();
    mark.setPixelSize(9);
    mark.setBold(true);
    lbl_OwnCompressor->setFont(mark);
    lbl_OwnCompressor->hide();
    Bevel2 = place<TBevel>(pnl_Ctrls, "Bevel2", QRect(1, 70, 84, 2), TBevel::Style::Raised);
    lbl_MaxThreads = label(pnl_Ctrls, "lbl_MaxThreads", QRect(0, 72, 83, 13), QStringLiteral("max threads"), kGray);
    se_MaxThreads = place<TRxSpinEdit>(pnl_Ctrls, "se_MaxThreads", QRect(1, 85, 84, 22));
    // valueChanged is connected only at the end of this method, so this first value does not reach
    // the job controller as a change.
    se_MaxThreads->setValue(3);
    se_MaxThreads->setToolTip(QStringLiteral("3 adviced"));
    QPalette sp = se_MaxThreads->palette();
    sp.setColor(QPalette::Base, kSilver);
    se_MaxThreads->setPalette(sp);
    btn_UTdir = button(pnl_Ctrls, "btn_UTdir", 107, QStringLiteral("UT location"));
    Bevel4 = place<TBevel>(pnl_Ctrls, "Bevel4", QRect(1, 129, 84, 2), TBevel::Style::Raised);
    // Slots count from 1 and the array from 0. Each button is 22 pixels high and follows the one
    // before: slot 1 starts at 131, slot 2 at 153, and slot 9 would start at 131 + 22 * 8 = 307,
    // ending at 329, above the bevel at 333.
    for (int k = 1; k <= jobs::kSlotCount; ++k) {
        const QByteArray name = "btn_t" + QByteArray::number(k);
        TSpeedButton* b = button(pnl_Ctrls, name.constData(), 131 + 22 * (k - 1), QStringLiteral("thread %1").arg(k));
        b->setToolTip(QStringLiteral("click to cancel"));
        b->hide();
        SlotButtons[static_cast<std::size_t>(k - 1)] = b;
        // The slot number is captured by value: the loop variable is gone by the time the button
        // is clicked.
        connect(b, &QToolButton::clicked, this, [this, k] { run([&] { btn_tClick(k); }); });
    }
    Bevel1 = place<TBevel>(pnl_Ctrls, "Bevel1", QRect(1, 333, 84, 2), TBevel::Style::Raised);
    btn_Exit = button(pnl_Ctrls, "btn_Exit", 335, QStringLiteral("EXiT"));
    btn_Exit->setFont(sansSerifFont());
    setTextColour(btn_Exit, kGold);

    // With no entry selected and no job listed there is nothing to add, remove or run. The
    // controllers switch these three on through setAddFileEnabled(), setRemoveFileEnabled() and
    // setComprezEnabled().
    btn_AddFile->setEnabled(false);
    btn_RemoveFile->setEnabled(false);
    btn_Comprez->setEnabled(false);
    btn_Abort->hide();

    connect(btn_AddFile, &QToolButton::clicked, this, [this] { run([&] { m_browser.btn_AddFileClick(); }); });
    connect(btn_RemoveFile, &QToolButton::clicked, this, [this] { run([&] { btn_RemoveFileClick(); }); });
    connect(btn_UTdir, &QToolButton::clicked, this, [this] { run([&] { btn_UTdirClick(); }); });
    connect(btn_Exit, &QToolButton::clicked, this, [this] { run([&] { btn_ExitClick(); }); });
    connect(btn_Comprez, &QToolButton::clicked, this, [this] { run([&] { btn_ComprezClick(); }); });
    connect(btn_Abort, &QToolButton::clicked, this, [this] { run([&] { btn_AbortClick(); }); });
    connect(se_MaxThreads, &QSpinBox::valueChanged, this, [this] { run([&] { se_MaxThreadsChange(); }); });
}

namespace {

// A popup menu shown by a right-click on the list that owns it.
QMenu* popupMenu(QAbstractItemView* owner, const char* name)
{
    auto* menu = new QMenu(owner->window());
    menu->setObjectName(QString::fromLatin1(name));
    owner->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context object, so the connection ends with it. A scroll area
    // reports the position in its viewport's coordinates, which is why the viewport and not the
    // list maps it to the screen.
    QObject::connect(owner, &QWidget::customContextMenuRequested, menu,
                     [owner, menu](const QPoint& at) { menu->popup(owner->viewport()->mapToGlobal(at)); });
    return menu;
}

// A menu item; its shortcut, shown beside the caption, works while the list
// that owns the menu has the keyboard focus.
QAction* menuItem(QMenu* menu, QWidget* owner, const char* name, const QString& caption,
                  const QKeySequence& shortcut = {})
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcutVisibleInContextMenu(true);
        // A widget shortcut fires only for a widget that holds the action and has the focus. Being
        // in the menu alone would show the key beside the caption but leave it dead while the menu
        // is closed.
        owner->addAction(item);
    }
    return item;
}

} // namespace

void Tfrm_UZ_main::buildMenus()
{
    pm_FileExplorer = popupMenu(lv_FileExplorer, "pm_FileExplorer");
    Addfiles1 = menuItem(pm_FileExplorer, lv_FileExplorer, "Addfiles1", QStringLiteral("Add file(s)"));
    Refreshdirectory1 = menuItem(pm_FileExplorer, lv_FileExplorer, "Refreshdirectory1",
                                 QStringLiteral("Refresh directory"), QKeySequence(Qt::Key_F5));
    connect(Addfiles1, &QAction::triggered, this, [this] { run([&] { m_browser.btn_AddFileClick(); }); });
    connect(Refreshdirectory1, &QAction::triggered, this, [this] { run([&] { m_browser.Refreshdirectory1Click(); }); });

    pm_Files = popupMenu(lv_Files, "pm_Files");
    Removefiles1 = menuItem(pm_Files, lv_Files, "Removefiles1", QStringLiteral("Remove file(s)"),
                            QKeySequence(Qt::Key_Delete));
    Removeallfiles1 = menuItem(pm_Files, lv_Files, "Removeallfiles1", QStringLiteral("Remove all files"));
    pm_Files->addSeparator();
    UseMossvanesowncompressor1 = menuItem(pm_Files, lv_Files, "UseMossvanesowncompressor1",
                                          QStringLiteral("Use Mossvane's own compressor"));
    UseMossvanesowncompressor1->setCheckable(true);
    connect(Removefiles1, &QAction::triggered, this, [this] { run([&] { btn_RemoveFileClick(); }); });
    connect(Removeallfiles1, &QAction::triggered, this, [this] { run([&] { Removeallfiles1Click(); }); });
    // toggled, not triggered: the settings set it too.
    connect(UseMossvanesowncompressor1, &QAction::toggled, this,
            [this] { run([&] { UseMossvanesowncompressor1Click(); }); });
}

// The one way from a Qt signal into a handler. Qt does not support exceptions thrown through its
// event loop, so a new connection should go through here like the others. FormClose() also counts
// on getting control back after a handler has failed.
template <typename Handler>
void Tfrm_UZ_main::run(Handler&& handler)
{
    app::guarded(this, std::forward<Handler>(handler));
}

void Tfrm_UZ_main::setApplicationTitle(const QString& title)
{
    app::setApplicationTitleText(title);
    setWindowIconText(title);
}

// ---- Start-up and shutdown ----------------------------------------------

void Tfrm_UZ_main::FormCreate()
{
    setAcceptDrops(true);
    lbl_Version->setText(QStringLiteral("version %1").arg(mossvane::kVersion));
}

void Tfrm_UZ_main::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown, but start-up may run only
    // once. The zero timer puts it off until the event loop is running, so this event is finished
    // before any folder is listed.
    if (m_shown)
        return;
    m_shown = true;
    // The drive box reports its drive first; the first listing then replaces it.
    QTimer::singleShot(0, this, [this] {
        // Two separate guarded calls: if reporting the drive fails, FormShow() still runs and the
        // settings are still read.
        run([&] { dcb_Drive->reportInitialDrive(); });
        run([&] { FormShow(); });
    });
}

void Tfrm_UZ_main::FormShow()
{
    // The setters below work through their signals, which fire only on a change. A stored limit of
    // 5 differs from the initial 3 and so reaches jobLimitChanged(); a stored 3 calls nothing. In
    // the same way the compressor handler runs only when the stored choice is on.
    const config::Settings settings = config::readSettings(m_settings);
    setGameDirectory(settings.utdir);
    se_MaxThreads->setValue(settings.maxThreads);
    UseMossvanesowncompressor1->setChecked(settings.ownCompressor);
    if (UTDir.empty())
        setGameDirectory(gamedir::ReadUTDirFromRegistry());
    // The game folder comes from the settings, or from the registry if they hold none. If both are
    // empty, UTDir stays empty and the first listing shows the program's own folder.
    const std::string first = UTDir.empty() ? platform::programDirectory() : UTDir;
    m_browser.ListDirectory(platform::caseForFirstListing(first));
}

bool Tfrm_UZ_main::FormClose()
{
    bool written = false;
    run([&] {
        config::writeSettings(m_settings.file,
                              {UTDir, se_MaxThreads->value(), UseMossvanesowncompressor1->isChecked()});
        // Reached only when writeSettings() did not throw, so a failed write leaves false and
        // closeEvent() refuses to close.
        written = true;
    });
    return written;
}

void Tfrm_UZ_main::closeEvent(QCloseEvent* event)
{
    // Saving comes before m_jobs.close(): if it fails the window stays open, and its job
    // controller has to be still usable then.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    // What the event loop still runs before the program ends starts no job:
    // one started now would outlive the window.
    m_jobs.close();
    event->accept();
}

void Tfrm_UZ_main::btn_ExitClick()
{
    // Goes through closeEvent(), so this way out saves the settings too and can be refused.
    close();
}

void Tfrm_UZ_main::btn_UTdirClick()
{
    // The picker works on a copy. If it throws, neither UTDir nor the job controller has changed.
    std::string dir = UTDir;
    gamedir::pickGameDirectory(*dbd_UTDir, dir);
    setGameDirectory(std::move(dir));
}

void Tfrm_UZ_main::setGameDirectory(std::string dir)
{
    // The folder is held twice, here and in the job controller, so both are set together and a
    // change should go through this method. The controller comes first because the move leaves dir
    // without a dependable value.
    m_jobs.setGameDirectory(dir);
    UTDir = std::move(dir);
}

// ---- Job list and runs ---------------------------------------------------

// The controls a run disables, in the order it disables them.
std::vector<QWidget*> Tfrm_UZ_main::controlsLockedDuringRun() const
{
    // se_MaxThreads is left out, so the job limit can still be changed during a run. The run and
    // abort buttons are handled by showRunButtons() instead.
    return {lv_FileExplorer, lv_Files, btn_AddFile, btn_RemoveFile, btn_UTdir, btn_Exit, dcb_Drive};
}

void Tfrm_UZ_main::addJobFiles(const std::vector<std::string>& paths)
{
    m_jobs.addFiles(paths);
}

void Tfrm_UZ_main::AddJobFile(const std::string& path)
{
    m_jobs.addFiles({path});
}

void Tfrm_UZ_main::btn_RemoveFileClick()
{
    m_jobs.removeSelected();
}

void Tfrm_UZ_main::Removeallfiles1Click()
{
    m_jobs.removeAll();
}

void Tfrm_UZ_main::UseMossvanesowncompressor1Click()
{
    const bool own = UseMossvanesowncompressor1->isChecked();
    m_jobs.setUseBuiltinTool(own);
    // The choice lasts across starts: the window shows it without the menu.
    // Off, the window is as it always was, with no hint on its run button.
    lbl_OwnCompressor->setVisible(own);
    // The mark and the run button are siblings on one panel, so the mark has to be on top to be
    // seen over the button's face.
    lbl_OwnCompressor->raise();
    btn_Comprez->setToolTip(own ? QStringLiteral("Compresses with Mossvane's own compressor, mossvane-uz, in the game "
                                                 "tool's place (the job list's right-click menu turns it off)")
                                : QString());
}

void Tfrm_UZ_main::lv_FilesChange()
{
    m_jobs.selectionChanged();
}

void Tfrm_UZ_main::lv_FilesInsert()
{
    m_jobs.rowsInserted();
}

void Tfrm_UZ_main::lv_FilesKeyDown(int key)
{
    m_jobs.keyDown(key);
}

void Tfrm_UZ_main::WMDropFiles(const std::vector<std::string>& paths)
{
    m_jobs.dropFiles(paths);
}

void Tfrm_UZ_main::btn_ComprezClick()
{
    StartCompression();
}

void Tfrm_UZ_main::StartCompression()
{
    m_jobs.start();
}

void Tfrm_UZ_main::se_MaxThreadsChange()
{
    m_jobs.jobLimitChanged();
}

void Tfrm_UZ_main::btn_AbortClick()
{
    m_jobs.abort();
}

void Tfrm_UZ_main::btn_tClick(int slot)
{
    m_jobs.cancelSlot(slot);
}

void Tfrm_UZ_main::rowsAboutToChange()
{
    // The model reset drops the view's selection, so it is remembered here, while the old rows can
    // still be read. Captions are kept instead of numbers because numbers shift: with a, b and c
    // listed and c selected, removing a moves c from row 2 to row 1, where its caption still finds
    // it.
    m_keptSelection.clear();
    for (std::size_t row : selectedRows())
        m_keptSelection.push_back(jobList().row(row).caption);
    const QModelIndex current = lv_Files->currentIndex();
    // An empty caption stands for no current row.
    m_keptCurrent = current.isValid() ? jobList().row(static_cast<std::size_t>(current.row())).caption : std::string();
    m_jobModel->beginChange();
}

void Tfrm_UZ_main::rowsChanged()
{
    // The reset has to end first: it clears the selection and the current row, and would undo
    // anything restored before it.
    m_jobModel->endChange();
    const auto indexOf = [this](const std::string& caption) {
        const std::size_t row = jobList().find(caption);
        // A caption whose row was removed gives an invalid index, which both uses below pass over.
        return row == jobs::JobList::npos ? QModelIndex() : m_jobModel->index(static_cast<int>(row), 0);
    };
    QItemSelectionModel* selection = lv_Files->selectionModel();
    // NoUpdate moves only the current row. Without it this step could select a row that was
    // current but not selected before.
    if (const QModelIndex current = indexOf(m_keptCurrent); current.isValid())
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    // Collected first and applied in one call, so the view reports one selection change instead of
    // one per row. The indexes name column 0 only; the Rows flag extends each to the whole row.
    QItemSelection reselect;
    for (const std::string& caption : m_keptSelection) {
        if (const QModelIndex i = indexOf(caption); i.isValid())
            reselect.select(i, i);
    }
    selection->select(reselect, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_keptSelection.clear();
    m_keptCurrent.clear();
}

void Tfrm_UZ_main::jobFinished(std::size_t row, const jobs::JobOutcome& outcome)
{
    // Why it failed, and which tool ran: the choice may change after the run.
    std::string told = outcome.reason;
    // The line break goes in only after a reason: "disk full" becomes "disk full" with the tool on
    // a second line, while an empty reason leaves the tool's line alone. If no tool was started,
    // the reason stands as it came.
    if (outcome.toolStarted)
        told += std::string(told.empty() ? "" : "\n")
            + (outcome.builtinTool ? "by Mossvane's own compressor" : "by the game's tool");
    // The text is stored before the cells are reported as changed, so whoever reads the row again
    // on that report finds it in place.
    m_jobModel->setReason(jobList().row(row).caption, told);
    m_jobModel->cellsChanged(static_cast<int>(row));
}

void Tfrm_UZ_main::cellsChanged(std::size_t row)
{
    m_jobModel->cellsChanged(static_cast<int>(row));
}

std::vector<std::size_t> Tfrm_UZ_main::selectedRows() const
{
    // The leading :: reaches the free function above. Inside the class the plain name means this
    // member, which takes no view.
    return ::selectedRows(lv_Files);
}

bool Tfrm_UZ_main::hasSelectedRows() const
{
    return lv_Files->selectionModel()->hasSelection();
}

void Tfrm_UZ_main::selectAllRows()
{
    lv_Files->selectAll();
}

void Tfrm_UZ_main::setRemoveFileEnabled(bool enabled)
{
    btn_RemoveFile->setEnabled(enabled);
}

void Tfrm_UZ_main::setComprezEnabled(bool enabled)
{
    btn_Comprez->setEnabled(enabled);
}

void Tfrm_UZ_main::showRunButtons(bool running)
{
    // A new run tells its own failures. The focus goes back after the run to
    // where it was: disabling the lists moved it on to the job limit, whose
    // selected digit the arrow keys would change.
    if (running) {
        m_jobModel->clearReasons();
        // Has to be read before setListControlsEnabled(false), since disabling the focused list
        // moves the focus away. A run therefore calls showRunButtons(true) first.
        m_focusBeforeRun = QApplication::focusWidget();
    }
    btn_Comprez->setVisible(!running);
    btn_Abort->setVisible(running);
    // Enabled on every call, so the button can be clicked at the start of a run whatever state it
    // was left in.
    btn_Abort->setEnabled(true);
}

void Tfrm_UZ_main::setListControlsEnabled(bool enabled)
{
    for (QWidget* w : controlsLockedDuringRun())
        w->setEnabled(enabled);
    // Only unlocking gives the focus back, and only after the loop above, because a disabled
    // widget cannot take it.
    if (!enabled)
        return;
    // The widget may have been disabled or hidden in the meantime; then the focus stays where it
    // is. The pointer is cleared in either case, so a later unlock does not move the focus back a
    // second time.
    if (m_focusBeforeRun && m_focusBeforeRun->isEnabled() && m_focusBeforeRun->isVisible())
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
    m_focusBeforeRun = nullptr;
}

void Tfrm_UZ_main::setSlotButtonShown(int slot, bool shown)
{
    // Slot 1 is element 0. at() checks the range: slot 0 gives -1, which turns into a huge index
    // and throws instead of reading outside the array.
    TSpeedButton* b = SlotButtons.at(static_cast<std::size_t>(slot - 1));
    b->setEnabled(true);
    b->setVisible(shown);
}

void Tfrm_UZ_main::setSlotHint(int slot, const std::string& hint)
{
    SlotButtons.at(static_cast<std::size_t>(slot - 1))->setToolTip(fromBytes(hint));
}

void Tfrm_UZ_main::setCaption(const std::string& caption)
{
    setWindowTitle(fromBytes(caption));
}

void Tfrm_UZ_main::setApplicationTitle(const std::string& title)
{
    // fromBytes() yields a QString, so this picks the other overload, which sets both titles, and
    // does not call itself.
    setApplicationTitle(fromBytes(title));
}

void Tfrm_UZ_main::setBusyCursor(bool busy)
{
    // Qt stacks override cursors, so two pushes would need two restores. Letting only real changes
    // through keeps at most one from this window on the stack, and a restore without a push cannot
    // happen.
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

int Tfrm_UZ_main::jobLimit() const
{
    // Read from the control at each call, so a change made during a run is seen the next time the
    // controller asks.
    return se_MaxThreads->value();
}

void Tfrm_UZ_main::showErrorBox(const std::string& title, const std::string& text)
{
    app::showBox(this, {app::BoxKind::Error, fromBytes(title), fromBytes(text)});
}

// ---- Dropped files ------------------------------------------------------

namespace {

// The dropped file's path as the file system's bytes. On Linux they are taken
// from the URL's percent-encoding: decoding the URL to text first would turn
// a name that is not valid UTF-8 into replacement characters. On Windows the
// shell hands over paths with backslashes, and so does this.
std::string droppedPath(const QUrl& url)
{
#ifdef Q_OS_WIN
    return toBytes(QDir::toNativeSeparators(url.toLocalFile()));
#else
    // A URL with a host names a file on another machine, and its path alone would lose that name,
    // so the whole is converted by Qt. Without a host the raw bytes are kept: %E9 becomes the
    // single byte 0xE9, though that is not valid UTF-8 by itself.
    if (!url.host().isEmpty())
        return toBytes(url.toLocalFile());
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
#endif
}

bool carriesLocalFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    // One local file among the URLs is enough to take the drag; dropEvent() leaves out the rest.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

} // namespace

// During a run the lists take nothing, and the drag says so: no drop.
void Tfrm_UZ_main::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesLocalFiles(event->mimeData()) && !m_jobs.isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Tfrm_UZ_main::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again on each move, because a run may start or end while the drag is over the window,
    // and Qt delivers a drop only where the last move was accepted.
    if (carriesLocalFiles(event->mimeData()) && !m_jobs.isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Tfrm_UZ_main::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    // Two files dropped together with a web address give two paths. They are copied out here, as
    // the event's data need not outlive this handler.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(droppedPath(url));
    }
    event->acceptProposedAction();
    run([&] { WMDropFiles(paths); });
}

// ---- Directory list -----------------------------------------------------

void Tfrm_UZ_main::showEntries(const std::vector<browser::Entry>& entries)
{
    // Entries flow in columns as wide as the longest caption, so none is cut.
    const QFontMetrics metrics(lv_FileExplorer->font());
    // Captions are measured in the list's present font, so another font or icon size needs a new
    // call. With 16-pixel icons, a widest caption of 120 and a text height of 13, each entry gets
    // 120 + 16 + 28 = 164 by 16 + 2 = 18 pixels. An empty list leaves the width at icon and
    // padding alone.
    int widest = 0;
    for (const browser::Entry& e : entries)
        widest = std::max(widest, metrics.horizontalAdvance(fromBytes(e.caption)));
    const int iconAndPadding = lv_FileExplorer->iconSize().width() + 28;
    const QSize itemSize(widest + iconAndPadding, std::max(lv_FileExplorer->iconSize().height(), metrics.height()) + 2);
    m_explorerModel->setEntries(entries, itemSize);
}

void Tfrm_UZ_main::setCurrentDirLabel(const std::string& dir)
{
    // The whole path is handed over; TPathLabel shortens it only when painting.
    lbl_CurrenDir->setText(fromBytes(dir));
}

std::vector<std::size_t> Tfrm_UZ_main::selectedEntries() const
{
    // As with the job list, :: picks the free function, here for the directory list.
    return ::selectedRows(lv_FileExplorer);
}

void Tfrm_UZ_main::setAddFileEnabled(bool enabled)
{
    // Only the button changes. The menu item Addfiles1 stays enabled, so the browser's
    // btn_AddFileClick() can also be called while the button is gray.
    btn_AddFile->setEnabled(enabled);
}
