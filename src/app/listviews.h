#pragma once

#include <map>
#include <string>

#include "browser/directory_browser.h"
#include "jobs/joblist.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QListView>
#include <QPixmap>
#include <QTreeView>

#include <array>
#include <vector>

// The key code of a Qt key as the handlers know it (F5 = 116, Delete = 46,
// Backspace = 8, letters and digits as their capitals); 0 for other keys.
int virtualKeyCode(int qtKey);

// The entries of the directory list, as the browser last listed them.
class ExplorerModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ExplorerModel(QObject* parent = nullptr);

    // itemSize: the size of every entry, wide enough for the longest caption.
    void setEntries(const std::vector<browser::Entry>& entries, QSize itemSize);
    const std::vector<browser::Entry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<browser::Entry> m_entries;
    std::array<QPixmap, 3> m_pictures;
    QSize m_itemSize;
};

// The job list's rows and cells, read from the list that the window owns.
class JobListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit JobListModel(const jobs::JobList& jobs, QObject* parent = nullptr);

    // Around every change of the rows: the view is rebuilt once per change.
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }
    void cellsChanged(int row);
    // Why the row's last job failed, told in its tooltip and accessible
    // description after its full path; empty: it did not fail.
    void setReason(const std::string& caption, std::string reason);
    void clearReasons();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const jobs::JobList& m_jobs;
    std::map<std::string, std::string> m_reasons; // by caption
};

// Fixed widths and alignments of the job list's four columns.
void applyJobColumns(QTreeView& view);

// The directory list: reports every mouse click and double-click, wherever it
// lands, and every key before the list handles it.
class TExplorerListView final : public QListView {
    Q_OBJECT
public:
    explicit TExplorerListView(QWidget* parent = nullptr);

signals:
    void clickedAnywhere();
    void doubleClickedAnywhere();
    void keyDown(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Set by a double-click until the release that ends it, which is no click
    // of its own: the double-click may have listed another folder already.
    bool m_endingDoubleClick = false;
};

// The job list in report style; reports every key before the list handles it.
class TJobListView final : public QTreeView {
    Q_OBJECT
public:
    explicit TJobListView(QWidget* parent = nullptr);

signals:
    void keyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
