#pragma once

#include "gamedir/folder_picker.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <functional>

class QFileSystemModel;
class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace gamedir {

// The modal folder dialog of "UT location": a tree of the file system's
// folders that judges every folder the user highlights. The file system's
// model, with its watcher and its reading thread, exists only while the
// dialog is open; OK's state and the status text hold from one opening to
// the next, until the handler runs again.
class FolderDialog final : public QDialog, public FolderDialogView, public FolderPicker {
    Q_OBJECT

public:
    explicit FolderDialog(QWidget* parent = nullptr);

    // FolderPicker
    void setInitialSelection(const std::string& path) override;
    bool execute() override;
    std::string selection() const override;

    // FolderDialogView
    void setOkEnabled(bool enabled) override;
    void setStatusText(const std::string& text) override;

    // Highlights the initial selection, or nothing when it does not exist.
    // execute() does this before it runs the dialog; call it yourself before
    // open().
    void prepareOpening();

    // Highlights the folder as the user would. False when it does not exist.
    bool selectPath(const QString& path);
    // The highlighted folder's path in native form, empty when none is.
    QString highlightedPath() const;

    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QTreeView* folderTree() const { return m_tree; }
    QString titleText() const;
    QString statusText() const;

public slots:
    void accept() override;

private:
    QString pathOf(const QModelIndex& index) const;
    void highlightedChanged(const QModelIndex& current);
    void makeModel();
    void dropModel();

    QLabel* m_title = nullptr;
    QTreeView* m_tree = nullptr;
    QFileSystemModel* m_model = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QString m_initialSelection;
    QString m_selection;
    // The folder highlighted by selectPath, kept in view while the model
    // loads the folders around it.
    QPersistentModelIndex m_scrollTarget;
};

// The folder picker that the main window owns: one dialog, made at the first
// opening and kept for the next ones.
class FolderDialogPicker final : public FolderPicker {
public:
    explicit FolderDialogPicker(QWidget* owner);

    void setInitialSelection(const std::string& path) override;
    bool execute() override;
    std::string selection() const override;

    // The dialog while it is open, else nullptr.
    FolderDialog* openDialog() const { return m_open ? m_dialog.data() : nullptr; }
    // Called with the dialog each time it opens.
    void setOnOpen(std::function<void(FolderDialog&)> onOpen) { m_onOpen = std::move(onOpen); }

private:
    QWidget* m_owner;
    std::string m_initialSelection;
    QPointer<FolderDialog> m_dialog;
    bool m_open = false;
    std::function<void(FolderDialog&)> m_onOpen;
};

} // namespace gamedir
