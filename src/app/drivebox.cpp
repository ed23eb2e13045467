/*
 * Fills a combo box with drives and reports the root of the one the user picks. setDrives replaces
 * m_drives and m_shown together, and currentRoot looks one up by the other, so the two must stay
 * in step. Opening the list fetches the drives again before it appears; a pick then reaches
 * chosen, which emits driveChanged.
 */
#include "app/drivebox.h"

#include "controls/bytes_qt.h"
#include "platform/filesystem.h"

#include <QAbstractItemView>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(16, 16));
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // Qt emits activated for a user's pick only, not for setCurrentIndex, and also when the same
    // entry is picked again; chosen filters that case out.
    connect(this, &QComboBox::activated, this, &TDriveComboBox::chosen);
}

void TDriveComboBox::setDrives(std::vector<platform::Drive> drives, const std::string& path)
{
    // Refilling moves the current index several times; blocked signals keep listeners from seeing
    // those steps.
    const QSignalBlocker blocker(this);
    clear();
    m_drives = std::move(drives);
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const platform::Drive& d : m_drives) {
        QString text = fromBytes(d.name);
        if (!d.label.empty())
            text += QStringLiteral(" [%1]").arg(fromBytes(d.label));
        addItem(QIcon(kindPicture(d.kind)), text);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // The box itself is narrow; its list opens as wide as the longest entry.
    view()->setMinimumWidth(widest + 48);
    // With no drives the index is -1, which shows an empty box and makes currentRoot return an
    // empty string.
    m_shown = m_drives.empty() ? -1 : static_cast<int>(platform::driveIndexOf(m_drives, path));
    setCurrentIndex(m_shown);
}

void TDriveComboBox::showPopup()
{
    // Copied before setDrives replaces the list it is read from.
    const std::string shown = currentRoot();
    setDrives(m_source(), shown.empty() ? platform::currentDirectory() : shown);
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    // Should the list have no window of its own, the move below would shift the whole program
    // window.
    if (popup == window())
        return;
    QRect frame = popup->geometry();
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    if (frame.width() > box.width())
        frame.moveRight(box.right());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (frame.right() > area.right())
            frame.moveRight(area.right());
        // The left edge is checked last and wins. A list 400 wide whose right edge is at 299
        // starts at -100; on a screen starting at 0 it moves to 0 and ends at 399.
        if (frame.left() < area.left())
            frame.moveLeft(area.left());
    }
    popup->move(frame.topLeft());
}

std::string TDriveComboBox::currentRoot() const
{
    return m_shown >= 0 ? m_drives[static_cast<std::size_t>(m_shown)].root : std::string();
}

void TDriveComboBox::reportInitialDrive()
{
    if (m_shown >= 0)
        emit driveChanged(currentRoot());
}

void TDriveComboBox::chosen(int index)
{
    if (index < 0 || index == m_shown)
        return;
    m_shown = index;
    emit driveChanged(currentRoot());
}

QPixmap TDriveComboBox::kindPicture(platform::DriveKind kind)
{
    // Drawn for the screen's pixels, so the pictures stay sharp when it is scaled.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // At ratio 1.5 this is 24x24 real pixels; with the ratio set on the pixmap, the drawing below
    // still works in 16x16 units.
    QPixmap pm(QSize(16, 16) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body(170, 170, 170), edge(70, 70, 70);
    switch (kind) {
    case platform::DriveKind::Fixed:
    case platform::DriveKind::RamDisk: {
        p.setPen(edge);
        p.setBrush(kind == platform::DriveKind::Fixed ? body : QColor(120, 180, 120));
        // The half coordinates centre the one-unit pen on a pixel: an edge at 1.5 covers 1 to 2,
        // so it stays crisp at ratio 1.
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 200, 40));
        p.drawRect(QRectF(11, 9, 2, 1.5));
        if (kind == platform::DriveKind::RamDisk) {
            p.setBrush(edge);
            for (int x = 3; x < 12; x += 3)
                p.drawRect(QRectF(x, 12, 1.5, 2.5));
        }
        break;
    }
    case platform::DriveKind::Removable:
        p.setPen(edge);
        p.setBrush(QColor(60, 90, 160));
        p.drawRect(QRectF(4.5, 1.5, 7, 13));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(QRectF(6.5, 1.5, 3, 3));
        break;
    case platform::DriveKind::CdRom:
        p.setPen(edge);
        p.setBrush(QColor(210, 215, 235));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case platform::DriveKind::Network: {
        p.setPen(edge);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 5), 1, 1);
        p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
        p.drawLine(QPointF(3, 13.5), QPointF(13, 13.5));
        break;
    }
    }
    return pm;
}
