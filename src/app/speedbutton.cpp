#include "app/speedbutton.h"

#include <QEnterEvent>
#include <QPainter>
#include <qdrawutil.h>

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    if (enabled && (underMouse() || isDown()))
        qDrawShadePanel(&painter, rect(), palette(), isDown(), 1);
    painter.setFont(font());
    const QRect face = isDown() ? rect().translated(1, 1) : rect();
    constexpr int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!enabled) {
        // Embossed, as the desktop draws a disabled caption: a light copy one
        // pixel down and right, so the gray text shows on any background.
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Light));
        painter.drawText(face.translated(1, 1), flags, text());
    }
    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(face, flags, text());
}

void TSpeedButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    update();
}

void TSpeedButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    update();
}
