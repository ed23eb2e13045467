#include "gamedir/folder_dialog_qt.h"

#include "controls/bytes_qt.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace gamedir {

FolderDialog::FolderDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Unreal Tournament Base Directory"));

    m_title = new QLabel(QStringLiteral("Select the Unreal Tournament base directory"), this);
    m_title->setObjectName(QStringLiteral("titleLabel"));

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);

    m_status = new QLabel(QStringLiteral(" "), this);
    m_status->setObjectName(QStringLiteral("statusLabel"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = buttons->button(QDialogButtonBox::Cancel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(420, 480);

    // Gathering file information and icons, and watching the folders read,
    // costs time on every change below them; none of it is wanted while the
    // dialog is closed.
    connect(this, &QDialog::finished, this, [this] { dropModel(); });
}

void FolderDialog::makeModel()
{
    if (m_model)
        return;
    m_model = new QFileSystemModel(this);
    // Hidden folders too: Wine prefixes live in ~/.wine.
    m_model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setReadOnly(true);
    m_model->setRootPath(QString());
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->expand(m_model->index(QDir::rootPath()));

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { highlightedChanged(current); });

    // The model reads folders in the background: rows that arrive above the
    // highlighted folder push it down, out of sight at the first opening.
    // Scroll to it again as they come, until the dialog closes.
    const auto keepInView = [this] {
        if (m_scrollTarget.isValid() && m_scrollTarget == m_tree->currentIndex())
            m_tree->scrollTo(m_scrollTarget);
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, keepInView);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, keepInView);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, keepInView);
}

void FolderDialog::dropModel()
{
    if (!m_model)
        return;
    m_scrollTarget = QPersistentModelIndex();
    QItemSelectionModel* selection = m_tree->selectionModel();
    m_tree->setModel(nullptr);
    delete selection;
    delete m_model;
    m_model = nullptr;
}

void FolderDialog::setInitialSelection(const std::string& path)
{
    m_initialSelection = fromBytes(path);
}

bool FolderDialog::execute()
{
    prepareOpening();
    return exec() == QDialog::Accepted;
}

std::string FolderDialog::selection() const
{
    return toBytes(m_selection);
}

void FolderDialog::setOkEnabled(bool enabled)
{
    m_okButton->setEnabled(enabled);
}

void FolderDialog::setStatusText(const std::string& text)
{
    m_status->setText(QString::fromStdString(text));
}

void FolderDialog::prepareOpening()
{
    m_selection.clear();
    // A new model highlights nothing, so the opening folder is a change even
    // when it was highlighted last time, and is judged afresh.
    dropModel();
    makeModel();
    if (!m_initialSelection.isEmpty() && selectPath(m_initialSelection)) {
        m_tree->setFocus();
        return;
    }
    // Nothing highlighted, as at the shell's desktop: OK and the status line
    // keep what the last opening left. Focus on the tree would highlight its
    // first folder.
    m_tree->scrollToTop();
    if (m_okButton->isEnabled())
        m_okButton->setFocus();
    else
        m_cancelButton->setFocus();
}

bool FolderDialog::selectPath(const QString& path)
{
    const QFileInfo info(path);
    if (!m_model || path.isEmpty() || !info.isDir())
        return false;
    const QModelIndex index = m_model->index(QDir::cleanPath(info.absoluteFilePath()));
    if (!index.isValid())
        return false;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    m_scrollTarget = index;
    return true;
}

QString FolderDialog::highlightedPath() const
{
    return pathOf(m_tree->currentIndex());
}

QString FolderDialog::titleText() const
{
    return m_title->text();
}

QString FolderDialog::statusText() const
{
    return m_status->text();
}

void FolderDialog::accept()
{
    // Only a folder of the file system can be confirmed.
    const QString path = highlightedPath();
    if (path.isEmpty() || !m_okButton->isEnabled())
        return;
    m_selection = path;
    QDialog::accept();
}

QString FolderDialog::pathOf(const QModelIndex& index) const
{
    if (!m_model || !index.isValid())
        return {};
    // filePath() has no trailing separator except for a root.
    return QDir::toNativeSeparators(m_model->filePath(index));
}

void FolderDialog::highlightedChanged(const QModelIndex& current)
{
    dbd_UTDirSelChanged(*this, toBytes(pathOf(current)));
}

FolderDialogPicker::FolderDialogPicker(QWidget* owner) : m_owner(owner) {}

void FolderDialogPicker::setInitialSelection(const std::string& path)
{
    m_initialSelection = path;
}

bool FolderDialogPicker::execute()
{
    if (!m_dialog) {
        m_dialog = new FolderDialog(m_owner);
        m_dialog->setObjectName(QStringLiteral("dbd_UTDir"));
    }
    FolderDialog& dialog = *m_dialog;
    dialog.setInitialSelection(m_initialSelection);
    m_open = true;
    if (m_onOpen)
        QMetaObject::invokeMethod(
            &dialog, [this, &dialog] { m_onOpen(dialog); }, Qt::QueuedConnection);
    const bool confirmed = dialog.execute();
    m_open = false;
    return confirmed;
}

std::string FolderDialogPicker::selection() const
{
    return m_dialog ? m_dialog->selection() : std::string();
}

} // namespace gamedir
