/*
 * Two border widgets, painted from one-pixel white and grey lines: light on the top or left edge
 * reads as raised, the swapped pair as lowered. Each widget keeps only the choice made at
 * construction and repaints entirely from it.
 */
#include "app/bevels.h"

#include <QPainter>

namespace {

const QColor kHighlight(255, 255, 255);
const QColor kShadow(128, 128, 128);

// Top and left edges in one colour, bottom and right in the other.
void frame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

TBevelPanel::TBevelPanel(bool bevelled, QWidget* parent) : QWidget(parent), m_bevelled(bevelled) {}

void TBevelPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!m_bevelled)
        return;
    frame(p, rect(), kHighlight, kShadow);
    // One pixel further in with the colours swapped: in a panel 100 wide the outer frame runs from
    // x 0 to 99, this one from 1 to 98.
    frame(p, rect().adjusted(1, 1, -1, -1), kShadow, kHighlight);
}

TBevel::TBevel(Style style, QWidget* parent) : QWidget(parent), m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool raised = m_style == Style::Raised;
    p.setPen(raised ? kHighlight : kShadow);
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(raised ? kShadow : kHighlight);
    p.drawLine(0, 1, width() - 1, 1);
}
