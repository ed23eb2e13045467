#pragma once

#include "jobs/job_outcome.h"

#include <cstddef>
#include <string>
#include <vector>

namespace jobs {

// Number of the window's job slots: one cancel button each, and its highest
// job limit.
inline constexpr int kSlotCount = 9;

// What the job list and the runs need of the window.
class JobsView {
public:
    virtual ~JobsView() = default;

    // Around every change of the rows as a whole (adding, removing): the view
    // rebuilds once and keeps its selection and current row by caption.
    virtual void rowsAboutToChange() = 0;
    virtual void rowsChanged() = 0;
    // The after or ratio cell of a row changed.
    virtual void cellsChanged(std::size_t row) = 0;
    // A job of the row has finished, and its cells show it: what it came to.
    virtual void jobFinished(std::size_t row, const JobOutcome& outcome) = 0;
    // Positions of the selected rows, in list order.
    virtual std::vector<std::size_t> selectedRows() const = 0;
    virtual bool hasSelectedRows() const = 0;
    virtual void selectAllRows() = 0;

    virtual void setAddFileEnabled(bool enabled) = 0;
    virtual void setRemoveFileEnabled(bool enabled) = 0;
    virtual void setComprezEnabled(bool enabled) = 0;

    // Running: Comprez hidden and Abort all shown in its place; idle: the other
    // way round.
    virtual void showRunButtons(bool running) = 0;
    // The directory list, the job list, Add file(s), Remove file(s),
    // UT location, EXiT and the drive box, in this order.
    virtual void setListControlsEnabled(bool enabled) = 0;
    // slot is 1 to the controller's number of slots.
    virtual void setSlotButtonShown(int slot, bool shown) = 0;
    virtual void setSlotHint(int slot, const std::string& hint) = 0;

    virtual void setCaption(const std::string& caption) = 0;
    // The text of the program's task bar button.
    virtual void setApplicationTitle(const std::string& title) = 0;
    // The application-starting cursor for the whole program, or the default.
    virtual void setBusyCursor(bool busy) = 0;

    // The job limit's value, 1 to the controller's number of slots.
    virtual int jobLimit() const = 0;

    // A modal error box with one OK button.
    virtual void showErrorBox(const std::string& title, const std::string& text) = 0;
};

// A face without a window: no rows to select, no controls to enable, show or
// hide, no caption, title or cursor. It overrides what it does show and gives
// the job limit and the errors.
class WindowlessView : public JobsView {
public:
    void rowsAboutToChange() override {}
    void rowsChanged() override {}
    void cellsChanged(std::size_t) override {}
    void jobFinished(std::size_t, const JobOutcome&) override {}
    std::vector<std::size_t> selectedRows() const override { return {}; }
    bool hasSelectedRows() const override { return false; }
    void selectAllRows() override {}
    void setAddFileEnabled(bool) override {}
    void setRemoveFileEnabled(bool) override {}
    void setComprezEnabled(bool) override {}
    void showRunButtons(bool) override {}
    void setListControlsEnabled(bool) override {}
    void setSlotButtonShown(int, bool) override {}
    void setSlotHint(int, const std::string&) override {}
    void setCaption(const std::string&) override {}
    void setApplicationTitle(const std::string&) override {}
    void setBusyCursor(bool) override {}
};

} // namespace jobs
