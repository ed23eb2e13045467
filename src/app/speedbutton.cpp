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
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::ButtonText));
    painter.setFont(font());
    const QRect face = isDown() ? rect().translated(1, 1) : rect();
    painter.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, text());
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
