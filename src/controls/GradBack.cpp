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
#include <utility>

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

// MulDiv for counters past the range of int; the divisor is positive and the
// result fits, as the band edges of a control's size do.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c)
{
    const std::int64_t product = a * b;
    const std::int64_t magnitude = (std::llabs(product) + c / 2) / c;
    return product < 0 ? -magnitude : magnitude;
}

// Calls fill(i, from, to) for each band i of 0..count whose edges
// MulDiv(i, size, divisor) and MulDiv(i + 1, size, divisor) differ, in order.
// With more bands than pixels most are empty; a search jumps over them, so a
// paint costs at most a few steps per pixel whatever the count.
template <typename Fill>
void ForEachBand(std::int64_t count, std::int64_t size, std::int64_t divisor, Fill fill)
{
    if (divisor <= 0)
        return;
    std::int64_t i = 0;
    while (i <= count) {
        const std::int64_t from = MulDiv64(i, size, divisor);
        const std::int64_t to = MulDiv64(i + 1, size, divisor);
        if (to > from) {
            fill(i, int(from), int(to));
            ++i;
            continue;
        }
        // The edges grow with i: find the first later band that ends past from.
        std::int64_t low = i + 1;
        std::int64_t high = count + 1;
        while (low < high) {
            const std::int64_t mid = low + (high - low) / 2;
            if (MulDiv64(mid + 1, size, divisor) > from)
                high = mid;
            else
                low = mid + 1;
        }
        i = low;
    }
}

struct Box {
    int left, top, right, bottom;
    bool operator==(const Box&) const = default;
};

// The boxes of the elliptic and rectangle styles: step i (first..last) has
// each edge moved i - first + 1 steps inwards from its start. A box equal to
// the next one is covered by it and not drawn. Up to kExactSteps the edges
// are summed step by step, as the control always drew them; past that the
// boxes are far below a pixel apart, so they are computed directly and the
// steps that change no box are jumped over.
constexpr int kExactSteps = 1 << 16;

template <typename Draw>
void ForEachBox(int first, int last, double left, double top, double right, double bottom, double stepX, double stepY,
                Draw draw)
{
    const auto boxOf = [](double l, double t, double r, double b) {
        return Box{int(std::trunc(l)), int(std::trunc(t)), int(std::trunc(r)), int(std::trunc(b))};
    };
    if (last - first < kExactSteps) {
        Box pending{};
        for (int i = first; i <= last; ++i) {
            left += stepX;
            right -= stepX;
            top += stepY;
            bottom -= stepY;
            const Box box = boxOf(left, top, right, bottom);
            if (i > first && box != pending)
                draw(i - 1, pending);
            pending = box;
        }
        if (last >= first)
            draw(last, pending);
        return;
    }
    const auto boxAt = [&](std::int64_t moves) {
        const double k = double(moves);
        return boxOf(left + k * stepX, top + k * stepY, right - k * stepX, bottom - k * stepY);
    };
    const std::int64_t steps = std::int64_t(last) - first + 1;
    std::int64_t moves = 1;
    while (moves <= steps) {
        const Box box = boxAt(moves);
        // The edges only move inwards, so once a box differs all later ones do.
        std::int64_t low = moves + 1;
        std::int64_t high = steps + 1;
        while (low < high) {
            const std::int64_t mid = low + (high - low) / 2;
            if (boxAt(mid) != box)
                high = mid;
            else
                low = mid + 1;
        }
        draw(int(first + low - 2), box);
        moves = low;
    }
}

// The system colour indices of the platform the colour values come from,
// mapped to the nearest palette role.
QColor SystemColor(unsigned index, const QPalette& pal)
{
    switch (index) {
    case 0: return pal.color(QPalette::Button);          // scroll bar
    case 1: return pal.color(QPalette::Dark);            // desktop
    case 2: return pal.color(QPalette::Highlight);       // active caption
    case 3: return pal.color(QPalette::Mid);             // inactive caption
    case 4: return pal.color(QPalette::Window);          // menu
    case 5: return pal.color(QPalette::Base);            // window
    case 6: return pal.color(QPalette::Shadow);          // window frame
    case 7: return pal.color(QPalette::WindowText);      // menu text
    case 8: return pal.color(QPalette::Text);            // window text
    case 9: return pal.color(QPalette::HighlightedText); // caption text
    case 10:                                             // active border
    case 11: return pal.color(QPalette::Button);         // inactive border
    case 12: return pal.color(QPalette::Mid);            // application workspace
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);                   // button face
    case 16: return pal.color(QPalette::Dark);                     // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text); // gray text
    case 18: return pal.color(QPalette::ButtonText);
    case 19: return pal.color(QPalette::Disabled, QPalette::WindowText); // inactive caption text
    case 20: return pal.color(QPalette::Light);                          // button highlight
    case 21: return pal.color(QPalette::Shadow);                         // dark 3-D shadow
    case 22: return pal.color(QPalette::Midlight);                       // 3-D light
    case 23: return pal.color(QPalette::ToolTipText);
    case 24: return pal.color(QPalette::ToolTipBase);
    case 26: return pal.color(QPalette::Link); // hot-tracked item
    case 27: return pal.color(QPalette::Highlight);
    case 28: return pal.color(QPalette::Mid);
    case 29: return pal.color(QPalette::Highlight); // menu highlight
    case 30: return pal.color(QPalette::Window);    // menu bar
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

TGradBack::TGradBack(QWidget* owner) : QWidget(owner)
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

void TGradBack::setTxtHiliteClr(TColor value)
{
    Assign(FTxtHiliteClr, value);
}
void TGradBack::setTxtShadowClr(TColor value)
{
    Assign(FTxtShadowClr, value);
}
void TGradBack::setBeginColor(TColor value)
{
    Assign(FBeginColor, value);
}
void TGradBack::setEndColor(TColor value)
{
    Assign(FEndColor, value);
}
void TGradBack::setGradientStyle(TGradientStyle value)
{
    Assign(FGradientStyle, value);
}
void TGradBack::setTextStyle(TTextStyle value)
{
    Assign(FTextStyle, value);
}
void TGradBack::setTextShadeType(TShadeType value)
{
    Assign(FTextShadeType, value);
}
void TGradBack::setLines(int value)
{
    Assign(FLines, value);
}
void TGradBack::setCaption(const QString& value)
{
    Assign(FCaption, value);
}
void TGradBack::setFontColor(TColor value)
{
    Assign(FFontColor, value);
}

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
    default: break;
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
    // Resizing keeps the old pixels at the top left. New ones, which a style
    // may leave unpainted, are filled once with the window colour that would
    // show behind a control that is not opaque.
    // The picture has the screen's pixels, so that on a scaled screen the
    // caption stays sharp; the bands are laid out in the control's own units.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(w, h) * ratio).toSize();
    if (FBuffer.size() != pixels || FBuffer.devicePixelRatio() != ratio) {
        QImage sized(pixels, QImage::Format_RGB32);
        if (sized.isNull())
            return;
        sized.setDevicePixelRatio(ratio);
        sized.fill(palette().color(QPalette::Window));
        if (!FBuffer.isNull()) {
            QPainter copy(&sized);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(0, 0, FBuffer);
        }
        FBuffer = std::move(sized);
    }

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
    ForEachBand(FLines, w, FLines, [&](std::int64_t i, int x1, int x2) {
        FillBand(p, x1, 0, x2, h, GradientStepColor(FBeginColor, FEndColor, int(i), FLines));
    });
}

void TGradBack::DrawVertical(QPainter& p, int w, int h)
{
    if (FLines < 0)
        return;
    ForEachBand(FLines, h, std::int64_t(FLines) + 1, [&](std::int64_t i, int y1, int y2) {
        FillBand(p, 0, y1, w, y2, GradientStepColor(FBeginColor, FEndColor, int(i), FLines));
    });
}

void TGradBack::DrawElliptic(QPainter& p, int w, int h)
{
    p.setPen(Qt::NoPen);
    const int half = FLines / 2;
    // Half 0 would make the step infinite; it is left without a gradient.
    if (half > 0) {
        const double stepX = (w / 4.0 + w / 2.0) / half;
        const double stepY = (h / 4.0 + h / 2.0) / half;
        ForEachBox(0, half, 0 - w / 4.0, 0 - h / 4.0, w + w / 4.0, h + h / 4.0, stepX, stepY,
                   [&](int i, const Box& box) {
                       p.setBrush(PlainColor(GradientStepColor(FBeginColor, FEndColor, i, half)));
                       // The last box comes in reverse order; it is drawn around the centre.
                       p.drawEllipse(QRect(std::min(box.left, box.right), std::min(box.top, box.bottom),
                                           std::abs(box.right - box.left), std::abs(box.bottom - box.top)));
                   });
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::SolidLine);
}

void TGradBack::DrawRectangle(QPainter& p, int w, int h)
{
    p.setPen(Qt::NoPen);
    const int half = FLines / 2;
    if (half > 0) {
        const double stepX = (w / 2.0) / half;
        const double stepY = (h / 2.0) / half;
        ForEachBox(1, half, 0, 0, w, h, stepX, stepY, [&](int i, const Box& box) {
            if (box.right > box.left && box.bottom > box.top)
                p.fillRect(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top),
                           PlainColor(GradientStepColor(FBeginColor, FEndColor, i, half)));
        });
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
