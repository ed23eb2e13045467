/*
 * Stands in for the two sides that a DirectoryBrowser talks to, the file list and the job list, so
 * that tests can drive it over a real folder without a window. The browser pushes entries and the
 * label into the view, which records them. A test then picks rows by caption, calls one of the
 * browser's handlers and reads back what view and sink received. Selected rows are indices into
 * the list shown last, so a folder has to be listed before anything is selected.
 */
#pragma once

#include "browser/directory_browser.h"
#include "platform/error.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class FakeView final : public browser::BrowserView {
public:
    void showEntries(const std::vector<browser::Entry>& entries) override
    {
        shown = entries;
        ++showCount;
        // The indices belong to the list just replaced and could point at other entries in the new
        // one.
        selection.clear();
    }
    void setCurrentDirLabel(const std::string& dir) override { label = dir; }
    std::vector<std::size_t> selectedEntries() const override { return selection; }
    void setAddFileEnabled(bool enabled) override
    {
        addFileEnabled = enabled;
        ++enableCount;
    }

    // Selects the entries with these captions, in list order.
    void select(const std::vector<std::string>& captions)
    {
        selection.clear();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (std::find(captions.begin(), captions.end(), shown[i].caption) != captions.end())
                selection.push_back(i);
        }
        // A failed ASSERT leaves only this method; the calling test runs on.
        ASSERT_EQ(selection.size(), captions.size()) << "not every caption is listed";
    }

    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (const browser::Entry& entry : shown)
            out.push_back(entry.caption);
        return out;
    }

    std::optional<int> pictureOf(const std::string& caption) const
    {
        for (const browser::Entry& entry : shown) {
            if (entry.caption == caption)
                return entry.picture;
        }
        return std::nullopt;
    }

    std::vector<browser::Entry> shown;
    int showCount = 0;
    std::string label;
    std::vector<std::size_t> selection;
    // Empty until the browser first sets it, so "never set" differs from "disabled".
    std::optional<bool> addFileEnabled;
    int enableCount = 0;
};

class FakeSink final : public browser::JobSink {
public:
    void addJobFiles(const std::vector<std::string>& paths) override
    {
        // Recorded before the throw, so a test can still see the paths of a failing call.
        calls.push_back(paths);
        if (failing && std::find(paths.begin(), paths.end(), *failing) != paths.end())
            throw platform::AppError("Cannot open file " + *failing + ".");
    }

    std::vector<std::vector<std::string>> calls;
    std::optional<std::string> failing;
};

// A browser over fake list and job views, in a temporary folder.
class DirectoryBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { m_startDir = std::filesystem::current_path(); }
    // Listing changes the process's directory; the temporary folder goes away.
    void TearDown() override { std::filesystem::current_path(m_startDir); }

    testsupport::TempDir m_tmp;
    FakeView m_view;
    FakeSink m_sink;
    // Declared after view and sink, which must exist when it is built from them.
    browser::DirectoryBrowser m_browser{m_view, m_sink};

private:
    std::filesystem::path m_startDir;
};
