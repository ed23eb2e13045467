/*
 * Supplies the folder list and the job list with their models and views. The models answer Qt's
 * requests for text, pictures, sizes and tool tips from the entries and jobs they hold, while the
 * views turn mouse and key events into signals that carry no row, before or after Qt's own
 * handling. One column table serves the job model's headers and alignment as well as the header
 * widths, so its order must match the cells that JobListModel::data returns.
 */
#include "app/listviews.h"

#include "app/artwork.h"
#include "controls/bytes_qt.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

struct Column {
    const char* header;
    int width;
    Qt::Alignment alignment;
};

// The order is fixed elsewhere too: data picks its text by column number, and cellsChanged counts
// on columns 1 to 3 being the results.
constexpr std::array<Column, 4> kColumns{{
    {"Filename", 236, Qt::AlignLeft},
    {"before", 65, Qt::AlignRight},
    {"after", 65, Qt::AlignRight},
    {"ratio", 50, Qt::AlignHCenter},
}};

} // namespace

// Translates a Qt key into the Windows virtual-key number that the keyDown signals carry. Letters
// and digits have the same value in both, so they pass unchanged; F5 becomes 112 + 4 = 116. Both
// Enter keys give 13, and a key not listed gives 0.
int virtualKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

ExplorerModel::ExplorerModel(QObject* parent) : QAbstractListModel(parent)
{
    // Drawn once here and reused for each row, rather than drawn again whenever a cell is painted.
    for (int i = 0; i < 3; ++i)
        m_pictures[static_cast<std::size_t>(i)] = artwork::fileIcon(i);
}

void ExplorerModel::setEntries(const std::vector<browser::Entry>& entries, QSize itemSize)
{
    // The reset makes attached views drop their selection and current item, since old row numbers
    // mean nothing in the new entries.
    beginResetModel();
    m_entries = entries;
    m_itemSize = itemSize;
    endResetModel();
}

int ExplorerModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children; only the invisible root has entries.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ExplorerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const browser::Entry& e = m_entries[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return fromBytes(e.caption);
    // A picture number outside the three is brought to the nearest: -1 shows picture 0 and 5 shows
    // picture 2.
    case Qt::DecorationRole: return m_pictures[static_cast<std::size_t>(std::clamp(e.picture, 0, 2))];
    case Qt::SizeHintRole: return m_itemSize;
    default: return {};
    }
}

JobListModel::JobListModel(const jobs::JobList& jobs, QObject* parent) : QAbstractTableModel(parent), m_jobs(jobs) {}

void JobListModel::cellsChanged(int row)
{
    // Views refresh just the cells named here, so a changed caption in column 0 would not be
    // announced by this call.
    emit dataChanged(index(row, 1), index(row, 3));
}

// Reasons are kept by caption, not by row number, so one stays with its text when rows shift, and
// rows with equal captions share it. An empty reason removes the entry. No signal is needed for
// the tool tip, which is asked for when it is about to show.
void JobListModel::setReason(const std::string& caption, std::string reason)
{
    if (reason.empty())
        m_reasons.erase(caption);
    else
        m_reasons[caption] = std::move(reason);
}

void JobListModel::clearReasons()
{
    m_reasons.clear();
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_jobs.count());
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // Alignment depends on the column alone, so it is answered before any job row is looked up.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[static_cast<std::size_t>(index.column())].alignment | Qt::AlignVCenter);
    const jobs::JobRow& row = m_jobs.row(static_cast<std::size_t>(index.row()));
    // The column is not consulted, so hovering over any cell of a row gives the same text.
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        // The column is too narrow for a long path, and the cell says only
        // "[ERROR]": the whole path, and why.
        QString text = fromBytes(row.caption);
        const auto reason = m_reasons.find(row.caption);
        if (reason != m_reasons.end())
            text += QStringLiteral("\n") + fromBytes(reason->second);
        return text;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0: return fromBytes(row.caption);
    case 1: return QString::fromStdString(row.before);
    case 2: return QString::fromStdString(row.after);
    // Only column 3 can arrive here, as larger numbers were turned away at the top.
    default: return QString::fromStdString(row.ratio);
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column& c = kColumns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(c.header);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
    return {};
}

TExplorerListView::TExplorerListView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    // With the downward flow, entries fill one column to the bottom and continue in the next, so a
    // long folder scrolls sideways.
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Items are laid out in batches between events, which keeps the window responsive in a large
    // folder.
    setLayoutMode(QListView::Batched);
    // Qt measures one item and takes the rest to be equal, which holds because ExplorerModel gives
    // the same size for each row.
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
}

void TExplorerListView::mousePressEvent(QMouseEvent* event)
{
    // Clears a mark left over when the release after a double click never reached this view, which
    // would otherwise swallow the next click.
    m_endingDoubleClick = false;
    QListView::mousePressEvent(event);
}

void TExplorerListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so the selection is settled when listeners hear of the click.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends press, release, double click, release. The second release belongs to the double
    // click and is dropped, so listeners get one click and one double click, not two clicks.
    if (m_endingDoubleClick) {
        m_endingDoubleClick = false;
        return;
    }
    emit clickedAnywhere();
}

void TExplorerListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Set before the signal, because a listener may run an event loop in which the release already
    // arrives.
    m_endingDoubleClick = true;
    emit doubleClickedAnywhere();
}

void TExplorerListView::keyPressEvent(QKeyEvent* event)
{
    // Sent before the list acts on the key, so a listener still sees the selection as it was;
    // unlisted keys are sent as 0.
    emit keyDown(virtualKeyCode(event->key()));
    QListView::keyPressEvent(event);
}

TJobListView::TJobListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets Qt measure a single row instead of all of them, which matters for a long job list.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A path too long for its column is cut in the middle: the rows of one
    // folder differ only in their file names, which must stay in sight.
    setTextElideMode(Qt::ElideMiddle);
}

void TJobListView::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(virtualKeyCode(event->key()));
    QTreeView::keyPressEvent(event);
}

// Column widths are fixed; the window applies them once the model is set.
void applyJobColumns(QTreeView& view)
{
    QHeaderView* h = view.header();
    // A tree view stretches its last column by default, which would override the ratio column's
    // width.
    h->setStretchLastSection(false);
    h->setSectionsClickable(false);
    h->setSectionsMovable(false);
    h->setHighlightSections(false);
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i) {
        // Qt accepts a resize mode only for a section that exists, hence the need for a model
        // first.
        h->setSectionResizeMode(i, QHeaderView::Fixed);
        h->resizeSection(i, kColumns[static_cast<std::size_t>(i)].width);
    }
}
