#include "app/artwork.h"

#include "controls/GradBack.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <cmath>

namespace artwork {
namespace {

// The banner's gradient: 355 rows, 255 steps, gold to gray.
constexpr int kBannerHeight = 355;
constexpr int kBannerLines = 255;
constexpr TColor kGold = 0x02CBFD;
constexpr TColor kGray = 0x808080;

QColor Plain(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QColor BannerRowColor(int row)
{
    for (int i = 0; i <= kBannerLines; ++i)
        if (row < MulDiv(i + 1, kBannerHeight, kBannerLines + 1))
            return Plain(GradientStepColor(kGold, kGray, i, kBannerLines));
    return Plain(kGray);
}

const QColor kTileDark(38, 40, 48);
const QColor kTileEdge(78, 82, 96);
const QColor kEmblemGold(255, 214, 64);
const QColor kEmblemShade(176, 124, 16);
const QColor kSteel(70, 130, 180);
const QColor kSteelLight(150, 190, 222);
const QColor kSteelDark(34, 66, 98);

// The emblem: a bold letter M on a 12-unit grid. Its upright edges lie on odd
// units, which fall on whole pixels at both sizes in use.
QPolygonF EmblemShape()
{
    return QPolygonF(
        {{1, 11}, {1, 1}, {3, 1}, {6, 5}, {9, 1}, {11, 1}, {11, 11}, {9, 11}, {9, 5}, {6, 9}, {3, 5}, {3, 11}});
}

// The logo and the emblem tile are drawn through these few strokes only, so
// that one drawing gives both the window's pixels and the desktop's SVG.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void rect(const QRectF& r, const QColor& colour) = 0;
    virtual void polygon(const QPolygonF& points, const QColor& colour) = 0;
    // One unit wide, with square ends.
    virtual void line(QPointF from, QPointF to, const QColor& colour) = 0;
    // A rounded steel bar with a highlight along its top or left side.
    virtual void bar(const QRectF& r, bool vertical) = 0;
};

class PainterCanvas final : public Canvas {
public:
    explicit PainterCanvas(QPainter& painter) : m_p(painter) { m_p.setRenderHint(QPainter::Antialiasing, true); }

    void rect(const QRectF& r, const QColor& colour) override { m_p.fillRect(r, colour); }

    void polygon(const QPolygonF& points, const QColor& colour) override
    {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(colour);
        m_p.drawPolygon(points);
    }

    void line(QPointF from, QPointF to, const QColor& colour) override
    {
        m_p.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap));
        m_p.drawLine(from, to);
    }

    void bar(const QRectF& r, bool vertical) override
    {
        QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
        g.setColorAt(0, kSteelLight);
        g.setColorAt(0.45, kSteel);
        g.setColorAt(1, kSteelDark);
        m_p.setPen(QPen(kSteelDark, 1));
        m_p.setBrush(g);
        m_p.drawRoundedRect(r, 1.5, 1.5);
    }

private:
    QPainter& m_p;
};

class SvgCanvas final : public Canvas {
public:
    void rect(const QRectF& r, const QColor& colour) override
    {
        m_body << QStringLiteral(R"(<rect x="%1" y="%2" width="%3" height="%4" fill="%5"/>)")
                      .arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()), colour.name());
    }

    void polygon(const QPolygonF& points, const QColor& colour) override
    {
        QStringList xy;
        for (const QPointF& pt : points)
            xy << n(pt.x()) + u',' + n(pt.y());
        m_body << QStringLiteral(R"(<polygon points="%1" fill="%2"/>)").arg(xy.join(u' '), colour.name());
    }

    void line(QPointF from, QPointF to, const QColor& colour) override
    {
        m_body << QStringLiteral(R"(<line x1="%1" y1="%2" x2="%3" y2="%4" stroke="%5" stroke-linecap="square"/>)")
                      .arg(n(from.x()), n(from.y()), n(to.x()), n(to.y()), colour.name());
    }

    void bar(const QRectF& r, bool vertical) override
    {
        const QString id = QStringLiteral("steel%1").arg(m_defs.size());
        const QPointF end = vertical ? r.topRight() : r.bottomLeft();
        m_defs << QStringLiteral(R"(<linearGradient id="%1" gradientUnits="userSpaceOnUse" x1="%2" y1="%3" )"
                                 R"(x2="%4" y2="%5"><stop offset="0" stop-color="%6"/>)"
                                 R"(<stop offset="0.45" stop-color="%7"/><stop offset="1" stop-color="%8"/>)"
                                 R"(</linearGradient>)")
                      .arg(id, n(r.left()), n(r.top()), n(end.x()), n(end.y()), kSteelLight.name(), kSteel.name(),
                           kSteelDark.name());
        m_body << QStringLiteral(R"svg(<rect x="%1" y="%2" width="%3" height="%4" rx="1.5" fill="url(#%5)" )svg"
                                 R"(stroke="%6"/>)")
                      .arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()), id, kSteelDark.name());
    }

    QByteArray document(int size) const
    {
        QString svg = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                     "\n"
                                     R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%1" )"
                                     R"(viewBox="0 0 %1 %1">)"
                                     "\n")
                          .arg(size);
        if (!m_defs.isEmpty())
            svg += QStringLiteral("<defs>\n") + m_defs.join(u'\n') + QStringLiteral("\n</defs>\n");
        svg += m_body.join(u'\n') + QStringLiteral("\n</svg>\n");
        return svg.toUtf8();
    }

private:
    static QString n(double v) { return QString::number(v, 'g', 6); }

    QStringList m_defs;
    QStringList m_body;
};

// A dark tile of size*size at origin with the emblem; unit is the emblem's
// grid step in pixels, inset the offset of the grid inside the tile.
void DrawTile(Canvas& c, QPointF origin, int size, double unit, double inset)
{
    const auto at = [&](double x, double y, double w, double h) {
        return QRectF(origin.x() + x, origin.y() + y, w, h);
    };
    c.rect(at(0, 0, size, size), kTileEdge);
    c.rect(at(1, 1, size - 2, size - 2), kTileDark);
    if (size >= 20) {
        // a faint bevel: light on the top-left, darker on the bottom-right
        c.rect(at(1, 1, size - 2, 1), QColor(96, 100, 116));
        c.rect(at(1, 1, 1, size - 2), QColor(96, 100, 116));
        c.rect(at(1, size - 2, size - 2, 1), QColor(22, 23, 28));
        c.rect(at(size - 2, 1, 1, size - 2), QColor(22, 23, 28));
    }
    const auto emblem = [&](double shift) {
        QPolygonF shape = EmblemShape();
        for (QPointF& pt : shape)
            pt = origin + QPointF(inset + shift, inset + shift) + pt * unit;
        return shape;
    };
    if (unit >= 1.5)
        c.polygon(emblem(1), kEmblemShade);
    c.polygon(emblem(0), kEmblemGold);
}

// The logo on a 48-unit square: frame of the clamp, its screw, and the tile
// held between pad and jaw.
void DrawLogo(Canvas& c)
{
    // top arm, spine on the right, bottom jaw
    c.bar(QRectF(37.5, 4.5, 6, 39), true);
    c.bar(QRectF(16.5, 4.5, 27, 5), false);
    c.bar(QRectF(4.5, 38.5, 39, 5), false);
    // the screw, its T handle, its thread and the pressure pad
    c.bar(QRectF(22.5, 1.5, 3, 10), true);
    c.bar(QRectF(15.5, 0.5, 17, 3), false);
    for (int y = 5; y <= 9; y += 2)
        c.line(QPointF(22.5, y + 0.5), QPointF(25.5, y - 0.5), kSteelDark);
    c.bar(QRectF(13.5, 10.5, 21, 3), false);

    DrawTile(c, QPointF(12, 14), 24, 1.5, 2.5);
    // marks of motion beside the tile
    for (int y : {20, 26, 32}) {
        const int left = y == 26 ? 6 : 7;
        c.rect(QRectF(left, y, 10 - left, 1), kSteelDark);
    }
}

// The ratio asked for, or the application's: the highest of its screens, so
// that a picture is sharp on every screen the window may move to.
qreal EffectiveRatio(qreal ratio)
{
    if (ratio > 0)
        return ratio;
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QSize DeviceSize(int w, int h, qreal ratio)
{
    return QSize(int(std::lround(w * ratio)), int(std::lround(h * ratio)));
}

QPixmap AtRatio(const QImage& img, qreal ratio)
{
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

// An aliased one-pixel pen covers the pixels right of and below its line, a
// wider one straddles it. Moving the strokes half a pixel on at a higher
// ratio keeps every outline where the one-pixel drawing has it.
class AliasedStrokes {
public:
    explicit AliasedStrokes(QPainter& p) : m_p(p)
    {
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing, false);
        if (m_p.deviceTransform().m11() > 1)
            m_p.translate(0.5, 0.5);
    }
    ~AliasedStrokes() { m_p.restore(); }
    AliasedStrokes(const AliasedStrokes&) = delete;
    AliasedStrokes& operator=(const AliasedStrokes&) = delete;

private:
    QPainter& m_p;
};

// The pen of the aliased drawings; mitred, so that at a higher ratio its
// corners stay as square as its one-pixel strokes are.
QPen PixelPen(const QColor& colour)
{
    return QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// A package: the front face with a lid seen from above and a side face,
// within the given rectangle.
void Crate(QPainter& p, const QRect& r, const QColor& colour, bool strapped = true)
{
    constexpr int depth = 5;
    const QRect front(r.left(), r.top() + depth, r.width() - depth, r.height() - depth);
    const QColor outline = colour.darker(260);
    p.setRenderHint(QPainter::Antialiasing, false);
    {
        const AliasedStrokes strokes(p);
        p.setPen(PixelPen(outline));
        p.setBrush(colour.lighter(135));
        p.drawPolygon(QPolygon({{front.left(), front.top()},
                                {front.left() + depth, r.top()},
                                {r.right(), r.top()},
                                {front.right(), front.top()}}));
        p.setBrush(colour.darker(140));
        p.drawPolygon(QPolygon({{front.right(), front.top()},
                                {r.right(), r.top()},
                                {r.right(), front.bottom() - depth},
                                {front.right(), front.bottom()}}));
        p.setBrush(colour);
        p.drawRect(front.adjusted(0, 0, -1, -1));
    }
    if (!strapped)
        return;
    const int strap = front.left() + front.width() / 2 - 2;
    p.fillRect(QRect(strap, front.top() + 1, 4, front.height() - 2), colour.darker(125));
    p.fillRect(QRect(strap + 1, front.top() + 1, 1, front.height() - 2), colour.lighter(115));
}

} // namespace

QPixmap logo(qreal ratio)
{
    ratio = EffectiveRatio(ratio);
    // The background is the gradient's colour behind the logo's middle row,
    // so antialiased edges blend into what shows through.
    QImage img(DeviceSize(48, 48, ratio), QImage::Format_RGB32);
    img.fill(BannerRowColor(8 - 2 + 24));
    QPainter p(&img);
    p.scale(ratio, ratio);
    PainterCanvas canvas(p);
    DrawLogo(canvas);
    p.end();

    // The bottom-left pixel names the transparent colour.
    const QRgb key = img.pixel(0, img.height() - 1);
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    return AtRatio(img, ratio);
}

QImage programIconImage(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(size / 48.0, size / 48.0);
    PainterCanvas canvas(p);
    DrawLogo(canvas);
    p.end();
    return img;
}

QByteArray programIconSvg()
{
    SvgCanvas canvas;
    DrawLogo(canvas);
    return canvas.document(48);
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : kProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}

QPixmap bannerPicture(qreal ratio)
{
    ratio = EffectiveRatio(ratio);
    // The picture sits at row 58 of the banner; its gradient starts at row 2.
    constexpr int rowOffset = 58 - 2;
    QImage img(DeviceSize(67, 253, ratio), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        // each band as many device rows high as the gradient behind it has
        const QRgb c = BannerRowColor(int(std::floor(y / ratio)) + rowOffset).rgb();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = c;
    }
    QPainter p(&img);
    p.scale(ratio, ratio);
    PainterCanvas steel(p);

    // A tower of loose packages, one colour per kind of game file ...
    const QColor crates[] = {QColor(64, 112, 150), QColor(150, 62, 52), QColor(92, 128, 62), QColor(110, 78, 140)};
    for (int k = 0; k < 4; ++k)
        Crate(p, QRect(k % 2 == 0 ? 9 : 15, 10 + 28 * k, 40, 20), crates[k]);

    // ... pressed down through a pair of steel jaws ...
    p.setRenderHint(QPainter::Antialiasing, true);
    steel.bar(QRectF(3.5, 126.5, 60, 6), false);
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? 6.5 : 60.5;
        const double dir = side == 0 ? 1 : -1;
        for (int k = 0; k < 3; ++k) {
            const double y = 146.5 + 10 * k;
            p.setPen(QPen(kSteelDark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({{x, y - 4}, {x + 5 * dir, y}, {x, y + 4}}));
        }
    }
    // ... and a broad arrow down to the result.
    QPolygonF arrow({{27, 136}, {40, 136}, {40, 160}, {52, 160}, {33.5, 184}, {15, 160}, {27, 160}});
    QLinearGradient arrowFill(QPointF(15, 0), QPointF(52, 0));
    arrowFill.setColorAt(0, kSteelLight);
    arrowFill.setColorAt(0.5, kSteel);
    arrowFill.setColorAt(1, kSteelDark);
    p.setPen(QPen(kSteelDark, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(arrowFill);
    p.drawPolygon(arrow.translated(0.5, 0.5));

    // One flat package that holds them all, marked UZ.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect box(6, 196, 55, 40);
    Crate(p, box, kTileDark, false);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const QPolygonF u({{0, 0}, {3, 0}, {3, 8}, {5, 8}, {5, 0}, {8, 0}, {8, 11}, {0, 11}});
    const QPolygonF z({{0, 0}, {8, 0}, {8, 3}, {3.5, 8}, {8, 8}, {8, 11}, {0, 11}, {0, 8}, {4.5, 3}, {0, 3}});
    for (const QColor& c : {kEmblemShade, kEmblemGold}) {
        const double shift = c == kEmblemShade ? 1 : 0;
        p.setBrush(c);
        p.save();
        p.translate(box.left() + 10 + shift, box.top() + 10 + shift);
        p.scale(2, 2);
        p.drawPolygon(u);
        p.translate(10, 0);
        p.drawPolygon(z);
        p.restore();
    }
    p.end();
    return AtRatio(img, ratio);
}

QPixmap fileIcon(int index, qreal ratio)
{
    ratio = EffectiveRatio(ratio);
    QImage img(DeviceSize(16, 16, ratio), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(ratio, ratio);
    switch (index) {
    case 0: {
        // a page with a folded corner and a few lines of coloured text
        {
            const AliasedStrokes strokes(p);
            const QPolygon page({{2, 0}, {10, 0}, {13, 3}, {13, 15}, {2, 15}});
            p.setPen(PixelPen(QColor(96, 96, 96)));
            p.setBrush(Qt::white);
            p.drawPolygon(page);
            p.setBrush(QColor(208, 208, 208));
            p.drawPolygon(QPolygon({{10, 0}, {10, 3}, {13, 3}}));
        }
        p.fillRect(QRect(4, 5, 6, 1), QColor(200, 40, 40));
        p.fillRect(QRect(4, 7, 7, 1), QColor(40, 90, 200));
        p.fillRect(QRect(4, 9, 5, 1), QColor(40, 150, 60));
        p.fillRect(QRect(4, 11, 7, 1), QColor(40, 90, 200));
        break;
    }
    case 1: {
        // a folder with its tab, lit from above
        {
            const AliasedStrokes strokes(p);
            p.setPen(PixelPen(QColor(150, 110, 0)));
            p.setBrush(QColor(240, 200, 60));
            p.drawPolygon(QPolygon({{0, 3}, {1, 2}, {6, 2}, {7, 3}, {7, 4}, {0, 4}}));
            p.drawRect(0, 4, 15, 10);
        }
        p.fillRect(QRect(1, 5, 14, 1), QColor(255, 236, 140));
        p.fillRect(QRect(1, 6, 14, 8), QColor(252, 216, 72));
        p.fillRect(QRect(1, 13, 14, 1), QColor(222, 172, 30));
        break;
    }
    default: {
        PainterCanvas canvas(p);
        DrawTile(canvas, QPointF(0, 0), 16, 1.0, 2.0);
        break;
    }
    }
    p.end();
    return AtRatio(img, ratio);
}

} // namespace artwork
