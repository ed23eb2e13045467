#include "controls/GradBack.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t divisor = c;
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(divisor) / 2) / std::llabs(divisor);
    const std::int64_t result = (product < 0) != (divisor < 0) ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}

TColor GradientStepColor(TColor begin, TColor end, int i, int n)
{
    TColor color = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int from = int((begin >> shift) & 0xFF);
        const int to = int((end >> shift) & 0xFF);
        const int component = from + MulDiv(i, to - from, n);
        color |= TColor(component & 0xFF) << shift;
    }
    return color;
}

namespace {

QColor PlainColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The system colour indices of the platform the colour values come from,
// mapped to the nearest palette role.
QColor SystemColor(unsigned index, const QPalette& pal)
{
    switch (index) {
    case 0: return pal.color(QPalette::Button);                          // scroll bar
    case 1: return pal.color(QPalette::Dark);                            // desktop
    case 2: return pal.color(QPalette::Highlight);                       // active caption
    case 3: return pal.color(QPalette::Mid);                             // inactive caption
    case 4: return pal.color(QPalette::Window);                          // menu
    case 5: return pal.color(QPalette::Base);                            // window
    case 6: return pal.color(QPalette::Shadow);                          // window frame
    case 7: return pal.color(QPalette::WindowText);                      // menu text
    case 8: return pal.color(QPalette::Text);                            // window text
    case 9: return pal.color(QPalette::HighlightedText);                 // caption text
    case 10:                                                             // active border
    case 11: return pal.color(QPalette::Button);                         // inactive border
    case 12: return pal.color(QPalette::Mid);                            // application workspace
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);                         // button face
    case 16: return pal.color(QPalette::Dark);                           // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);       // gray text
    case 18: return pal.color(QPalette::ButtonText);
    case 19: return pal.color(QPalette::Disabled, QPalette::WindowText); // inactive caption text
    case 20: return pal.color(QPalette::Light);                          // button highlight
    case 21: return pal.color(QPalette::Shadow);                         // dark 3-D shadow
    case 22: return pal.color(QPalette::Midlight);                       // 3-D light
    case 23: return pal.color(QPalette::ToolTipText);
    case 24: return pal.color(QPalette::ToolTipBase);
    case 26: return pal.color(QPalette::Link);                           // hot-tracked item
    case 27: return pal.color(QPalette::Highlight);
    case 28: return pal.color(QPalette::Mid);
    case 29: return pal.color(QPalette::Highlight);                      // menu highlight
    case 30: return pal.color(QPalette::Window);                         // menu bar
    default: return QColor(Qt::black);
    }
}

} // namespace

QColor ColorToQColor(TColor color, const QPalette& palette)
{
    if (color & clSystemColor)
        return SystemColor(color & 0xFFFFFF, palette);
    return PlainColor(color);
}

TGradBack::TGradBack(QWidget* owner)
    : QWidget(owner)
{
    // Opaque, never erased: the whole area comes from FBuffer in one copy.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    resize(75, 25);
    WatchParent();
    ApplyAlign();
}

TGradBack::~TGradBack() = default;

void TGradBack::setTxtHiliteClr(TColor value) { Assign(FTxtHiliteClr, value); }
void TGradBack::setTxtShadowClr(TColor value) { Assign(FTxtShadowClr, value); }
void TGradBack::setBeginColor(TColor value) { Assign(FBeginColor, value); }
void TGradBack::setEndColor(TColor value) { Assign(FEndColor, value); }
void TGradBack::setGradientStyle(TGradientStyle value) { Assign(FGradientStyle, value); }
void TGradBack::setTextStyle(TTextStyle value) { Assign(FTextStyle, value); }
void TGradBack::setTextShadeType(TShadeType value) { Assign(FTextShadeType, value); }
void TGradBack::setLines(int value) { Assign(FLines, value); }
void TGradBack::setCaption(const QString& value) { Assign(FCaption, value); }
void TGradBack::setFontColor(TColor value) { Assign(FFontColor, value); }

void TGradBack::setAlign(TAlign value)
{
    if (FAlign == value)
        return;
    FAlign = value;
    ApplyAlign();
}

void TGradBack::WatchParent()
{
    if (FWatchedParent == parentWidget())
        return;
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
    FWatchedParent = parentWidget();
    if (FWatchedParent)
        FWatchedParent->installEventFilter(this);
}

void TGradBack::ApplyAlign()
{
    QWidget* parent = parentWidget();
    if (!parent || FAlign == alNone)
        return;
    const QRect area = parent->contentsRect();
    switch (FAlign) {
    case alTop: setGeometry(area.left(), area.top(), area.width(), height()); break;
    case alBottom: setGeometry(area.left(), area.bottom() + 1 - height(), area.width(), height()); break;
    case alLeft: setGeometry(area.left(), area.top(), width(), area.height()); break;
    case alRight: setGeometry(area.right() + 1 - width(), area.top(), width(), area.height()); break;
    case alClient: setGeometry(area); break;
    case alNone: break;
    }
}

bool TGradBack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWatchedParent && (event->type() == QEvent::Resize || event->type() == QEvent::ContentsRectChange))
        ApplyAlign();
    return QWidget::eventFilter(watched, event);
}

bool TGradBack::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        WatchParent();
        ApplyAlign();
        break;
    case QEvent::ToolTip:
        if (!FShowHint)
            return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TGradBack::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FPressed = true;
    emit OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TGradBack::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        FPressed = false;
    emit OnMouseUp(event->button(), event->modifiers(), event->position().toPoint());
    if (click)
        emit OnClick();
}

void TGradBack::mouseMoveEvent(QMouseEvent* event)
{
    emit OnMouseMove(event->modifiers(), event->position().toPoint());
}

void TGradBack::contextMenuEvent(QContextMenuEvent* event)
{
    if (FPopupMenu)
        FPopupMenu->popup(event->globalPos());
    else
        event->ignore();
}

void TGradBack::paintEvent(QPaintEvent*)
{
    Paint();
    if (FBuffer.isNull())
        return;
    QPainter screen(this);
    screen.setCompositionMode(QPainter::CompositionMode_Source);
    screen.drawImage(0, 0, FBuffer);
}

void TGradBack::Paint()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    // Resizing keeps the old pixels at the top left; new ones start black.
    if (FBuffer.size() != QSize(w, h))
        FBuffer = FBuffer.isNull() ? QImage(w, h, QImage::Format_RGB32) : FBuffer.copy(0, 0, w, h);
    if (FBuffer.isNull())
        return;

    QPainter p(&FBuffer);
    p.setFont(font());
    p.setPen(Qt::SolidLine);
    p.setCompositionMode(QPainter::CompositionMode_Source);

    switch (FGradientStyle) {
    case gsHorizontal: DrawHorizontal(p, w, h); break;
    case gsVertical: DrawVertical(p, w, h); break;
    case gsElliptic: DrawElliptic(p, w, h); break;
    case gsRectangle: DrawRectangle(p, w, h); break;
    case gsVertCenter: DrawVertCenter(p, w, h); break;
    case gsHorizCenter: DrawHorizCenter(p, w, h); break;
    }

    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QFontMetrics metrics(p.font());
    const int x = (w - metrics.horizontalAdvance(FCaption)) / 2;
    const int y = (h - metrics.height()) / 2;
    switch (FTextStyle) {
    case tsNormal: DrawNormalText(p, x, y); break;
    case tsRaised: DrawRaisedText(p, x, y); break;
    case tsInset: DrawInsetText(p, x, y); break;
    }
}

// Fills the band between two edges given in either order, right and bottom
// edges exclusive; the centre styles hand over their lower band reversed.
void TGradBack::FillBand(QPainter& p, int x1, int y1, int x2, int y2, TColor color)
{
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    p.fillRect(QRect(left, top, std::max(x1, x2) - left, std::max(y1, y2) - top), PlainColor(color));
}

void TGradBack::DrawHorizontal(QPainter& p, int w, int h)
{
    if (FLines < 0)
        return;
    for (int i = 0; i <= FLines; ++i) {
        const int x1 = MulDiv(i, w, FLines);
        const int x2 = MulDiv(i + 1, w, FLines);
        if (x2 > x1)
            FillBand(p, x1, 0, x2, h, GradientStepColor(FBeginColor, FEndColor, i, FLines));
    }
}

void TGradBack::DrawVertical(QPainter& p, int w, int h)
{
    if (FLines < 0)
        return;
    for (int i = 0; i <= FLines; ++i) {
        const int y1 = MulDiv(i, h, FLines + 1);
        const int y2 = MulDiv(i + 1, h, FLines + 1);
        if (y2 > y1)
            FillBand(p, 0, y1, w, y2, GradientStepColor(FBeginColor, FEndColor, i, FLines));
    }
}

void TGradBack::DrawElliptic(QPainter& p, int w, int h)
{
    p.setPen(Qt::NoPen);
    const int half = FLines / 2;
    // Half 0 would make the step infinite; it is left without a gradient.
    if (half > 0) {
        double left = 0 - w / 4.0;
        double right = w + w / 4.0;
        double top = 0 - h / 4.0;
        double bottom = h + h / 4.0;
        const double stepX = (w / 4.0 + w / 2.0) / half;
        const double stepY = (h / 4.0 + h / 2.0) / half;
        for (int i = 0; i <= half; ++i) {
            left += stepX;
            right -= stepX;
            top += stepY;
            bottom -= stepY;
            p.setBrush(PlainColor(GradientStepColor(FBeginColor, FEndColor, i, half)));
            const int l = int(std::trunc(left));
            const int t = int(std::trunc(top));
            const int r = int(std::trunc(right));
            const int b = int(std::trunc(bottom));
            // The last box comes in reverse order; it is drawn around the centre.
            p.drawEllipse(QRect(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t)));
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::SolidLine);
}

void TGradBack::DrawRectangle(QPainter& p, int w, int h)
{
    p.setPen(Qt::NoPen);
    const int half = FLines / 2;
    if (half > 0) {
        double left = 0;
        double right = w;
        double top = 0;
        double bottom = h;
        const double stepX = (w / 2.0) / half;
        const double stepY = (h / 2.0) / half;
        for (int i = 1; i <= half; ++i) {
            left += stepX;
            right -= stepX;
            top += stepY;
            bottom -= stepY;
            const int l = int(std::trunc(left));
            const int t = int(std::trunc(top));
            const int r = int(std::trunc(right));
            const int b = int(std::trunc(bottom));
            if (r > l && b > t)
                p.fillRect(QRect(l, t, r - l, b - t), PlainColor(GradientStepColor(FBeginColor, FEndColor, i, half)));
        }
    }
    p.setPen(Qt::SolidLine);
}

void TGradBack::DrawVertCenter(QPainter& p, int w, int h)
{
    const int half = h / 2;
    if (half < 0)
        return;
    for (int i = 0; i <= half; ++i) {
        const TColor color = GradientStepColor(FBeginColor, FEndColor, i, half);
        FillBand(p, 0, MulDiv(i, half, half), w, MulDiv(i + 1, half, half), color);
        FillBand(p, 0, h - MulDiv(i, half, half), w, h - MulDiv(i + 1, half, half), color);
    }
}

void TGradBack::DrawHorizCenter(QPainter& p, int w, int h)
{
    const int half = w / 2;
    if (half < 0)
        return;
    for (int i = 0; i <= half; ++i) {
        const TColor color = GradientStepColor(FBeginColor, FEndColor, i, half);
        FillBand(p, MulDiv(i, half, half), 0, MulDiv(i + 1, half, half), h, color);
        FillBand(p, w - MulDiv(i, half, half), 0, w - MulDiv(i + 1, half, half), h, color);
    }
}

void TGradBack::DrawTextCopy(QPainter& p, int x, int y, TColor color)
{
    p.setPen(ColorToQColor(color, palette()));
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), FCaption);
}

void TGradBack::DrawNormalText(QPainter& p, int x, int y)
{
    DrawTextCopy(p, x, y, FFontColor);
}

void TGradBack::DrawRaisedText(QPainter& p, int x, int y)
{
    DrawTextCopy(p, x - 1, y - 1, FTxtHiliteClr);
    if (FTextShadeType == stHeavy)
        DrawTextCopy(p, x + 1, y + 1, FTxtShadowClr);
    DrawTextCopy(p, x, y, FFontColor);
}

void TGradBack::DrawInsetText(QPainter& p, int x, int y)
{
    if (FTextShadeType == stHeavy)
        DrawTextCopy(p, x - 1, y - 1, FTxtShadowClr);
    DrawTextCopy(p, x + 1, y + 1, FTxtHiliteClr);
    DrawTextCopy(p, x, y, FFontColor);
}
