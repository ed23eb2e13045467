#pragma once

#include "platform/drives.h"

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

// The drive box: the drives a user browses, each with a picture of its kind
// and its label. It reports a change only when the user chooses a drive other
// than the one it shows, and once when the window is first shown.
class TDriveComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Fills the box and shows the drive that holds path.
    void setDrives(std::vector<platform::Drive> drives, const std::string& path);
    // Root of the drive shown ("/", "/media/usb/"); empty when there is none.
    std::string currentRoot() const;

    // The one report of the drive shown, made when the window is first shown.
    void reportInitialDrive();

    static QPixmap kindPicture(platform::DriveKind kind);

    // The drives are read anew each time the list opens: a stick plugged in
    // since shows. The list stays within the screen, its right edge at the
    // box's when it is wider than the box.
    void showPopup() override;

    // Where the drives come from when the list opens; the system's unless
    // set (a test gives its own).
    void setDriveSource(std::function<std::vector<platform::Drive>()> source) { m_source = std::move(source); }

signals:
    void driveChanged(const std::string& root);

private:
    void chosen(int index);

    std::vector<platform::Drive> m_drives;
    int m_shown = -1;
    std::function<std::vector<platform::Drive>()> m_source = platform::listDrives;
};
