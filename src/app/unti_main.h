#pragma once

#include "browser/directory_browser.h"
#include "config/settings.h"
#include "jobs/jobs_controller.h"
#include "jobs/jobs_view.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTcpSocket;
class QTimer;
class TBevel;
class TBevelPanel;
class TDriveComboBox;
class TExplorerListView;
class TGradBack;
class TJobListView;
class TRxSpinEdit;
class TSpeedButton;
class ExplorerModel;
class JobListModel;

namespace gamedir {
class FolderDialogPicker;
}

namespace jobs {
class CompletionBridge;
}

namespace update {
class VersionCheckQt;
}

// The main window: it owns the controls, the job list with its runs and the
// directory browser, and forwards the controls' events to them.
class Tfrm_UZ_main final : public QWidget,
                           private browser::BrowserView,
                           private browser::JobSink,
                           private jobs::JobsView {
    Q_OBJECT
public:
    // settingsFile: where the settings live; empty means where
    // config::settingsLocation finds them for the program's folder.
    explicit Tfrm_UZ_main(std::string settingsFile = {}, QWidget* parent = nullptr);
    ~Tfrm_UZ_main() override;

    bool isRunning() const { return m_jobs.isRunning(); }

    void setApplicationTitle(const QString& title);

    // Adds one file to the job list (see addJobFiles).
    void AddJobFile(const std::string& path);

    const jobs::JobList& jobList() const { return m_jobs.jobList(); }
    jobs::JobsController& jobsController() { return m_jobs; }
    const browser::DirectoryBrowser& directoryBrowser() const { return m_browser; }
    const std::string& settingsFile() const { return m_settings.file; }
    // The game's base directory: empty while not set, otherwise a full path
    // that ends in the separator. Set at the start from the settings file or
    // the registry, and by "UT location"; written back at the close. The
    // next run looks for the game's tool below it.
    const std::string& gameDirectory() const { return UTDir; }
    void setGameDirectory(std::string dir);
    // The picker that "UT location" opens.
    gamedir::FolderDialogPicker& folderPicker() { return *dbd_UTDir; }

    // Event handlers.
    void FormCreate();
    void FormShow();
    bool FormClose();
    void btn_ExitClick();
    void btn_UTdirClick();
    void btn_RemoveFileClick();
    void Removeallfiles1Click();
    void UseMossvanesowncompressor1Click();
    void lv_FilesChange();
    void lv_FilesInsert();
    void lv_FilesKeyDown(int key);
    void WMDropFiles(const std::vector<std::string>& paths);
    void btn_ComprezClick();
    void StartCompression();
    void se_MaxThreadsChange();
    void btn_AbortClick();
    // The click of the job button of slot 1 to 9: cancels that slot's job.
    void btn_tClick(int slot);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The job buttons of slot 1 to 9.
    std::array<TSpeedButton*, jobs::kSlotCount> SlotButtons{};

    // Controls, named as the layout names them.
    TBevelPanel* pnl_Banner = nullptr;
    TBevelPanel* pnl_Filez = nullptr;
    TBevelPanel* pnl_Ctrls = nullptr;
    TGradBack* GradBack1 = nullptr;
    TGradBack* GradBack2 = nullptr;
    TGradBack* gb_CurrentDirectory = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lbl_Version = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lbl_CurrenDir = nullptr;
    QLabel* lbl_MaxThreads = nullptr;
    // A small mark on the run button while Mossvane's own compressor is on.
    QLabel* lbl_OwnCompressor = nullptr;
    TDriveComboBox* dcb_Drive = nullptr;
    TExplorerListView* lv_FileExplorer = nullptr;
    TJobListView* lv_Files = nullptr;
    TSpeedButton* btn_AddFile = nullptr;
    TSpeedButton* btn_RemoveFile = nullptr;
    TSpeedButton* btn_Comprez = nullptr;
    TSpeedButton* btn_Abort = nullptr;
    TSpeedButton* btn_UTdir = nullptr;
    TSpeedButton* btn_Exit = nullptr;
    TRxSpinEdit* se_MaxThreads = nullptr;
    TBevel* Bevel1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TBevel* Bevel3 = nullptr;
    TBevel* Bevel4 = nullptr;
    TBevel* Bevel5 = nullptr;
    TBevel* Bevel6 = nullptr;
    TBevel* bvl_1 = nullptr;
    QMenu* pm_FileExplorer = nullptr;
    QMenu* pm_Files = nullptr;
    QAction* Addfiles1 = nullptr;
    QAction* Refreshdirectory1 = nullptr;
    QAction* Removefiles1 = nullptr;
    QAction* Removeallfiles1 = nullptr;
    // Checked: runs use Mossvane's own compressor instead of the game's tool.
    QAction* UseMossvanesowncompressor1 = nullptr;
    // The folder picker: one dialog, made at its first opening.
    std::unique_ptr<gamedir::FolderDialogPicker> dbd_UTDir;
    // The version check, its one-shot timer and its network client.
    update::VersionCheckQt* versionCheck = nullptr;
    QTimer* tmr_VerCheck = nullptr;
    QTcpSocket* cs_VerCheck = nullptr;

    // browser::BrowserView
    void showEntries(const std::vector<browser::Entry>& entries) override;
    void setCurrentDirLabel(const std::string& dir) override;
    std::vector<std::size_t> selectedEntries() const override;
    void setAddFileEnabled(bool enabled) override;
    // browser::JobSink: AddJobFile for each path; stops at the first file that
    // cannot be opened and throws "Cannot open file <path>.".
    void addJobFiles(const std::vector<std::string>& paths) override;

    // jobs::JobsView
    void rowsAboutToChange() override;
    void rowsChanged() override;
    void cellsChanged(std::size_t row) override;
    void jobFinished(std::size_t row, const jobs::JobOutcome& outcome) override;
    std::vector<std::size_t> selectedRows() const override;
    bool hasSelectedRows() const override;
    void selectAllRows() override;
    void setRemoveFileEnabled(bool enabled) override;
    void setComprezEnabled(bool enabled) override;
    void showRunButtons(bool running) override;
    void setListControlsEnabled(bool enabled) override;
    void setSlotButtonShown(int slot, bool shown) override;
    void setSlotHint(int slot, const std::string& hint) override;
    void setCaption(const std::string& caption) override;
    void setApplicationTitle(const std::string& title) override;
    void setBusyCursor(bool busy) override;
    int jobLimit() const override;
    void showErrorBox(const std::string& title, const std::string& text) override;

    void buildBanner();
    void buildCentre();
    void buildButtons();
    void buildMenus();
    std::vector<QWidget*> controlsLockedDuringRun() const;
    // Runs a handler behind the error box guard.
    template <typename Handler>
    void run(Handler&& handler);

    config::SettingsLocation m_settings;
    std::string UTDir; // see gameDirectory
    // Shared with the workers, so it outlives the window.
    std::shared_ptr<jobs::CompletionBridge> m_bridge;
    jobs::JobsController m_jobs;
    // The widget that had the focus when the current run started.
    QPointer<QWidget> m_focusBeforeRun;
    browser::DirectoryBrowser m_browser;
    ExplorerModel* m_explorerModel = nullptr;
    JobListModel* m_jobModel = nullptr;
    // The rows' selection and current row, kept by caption across a rebuild.
    std::vector<std::string> m_keptSelection;
    std::string m_keptCurrent;
    bool m_busyCursor = false;
    bool m_shown = false;
};
