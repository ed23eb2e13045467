#include "app/artwork.h"

#include "controls/GradBack.h"

#include <QBitmap>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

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
    return QPolygonF({{1, 11}, {1, 1}, {3, 1}, {6, 5}, {9, 1}, {11, 1}, {11, 11},
                      {9, 11}, {9, 5}, {6, 9}, {3, 5}, {3, 11}});
}

// A dark tile of size*size at origin with the emblem; unit is the emblem's
// grid step in pixels, inset the offset of the grid inside the tile.
void DrawTile(QPainter& p, QPointF origin, int size, double unit, double inset)
{
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, size, size), kTileEdge);
    p.fillRect(QRect(1, 1, size - 2, size - 2), kTileDark);
    if (size >= 20) {
        // a faint bevel: light on the top-left, darker on the bottom-right
        p.fillRect(QRect(1, 1, size - 2, 1), QColor(96, 100, 116));
        p.fillRect(QRect(1, 1, 1, size - 2), QColor(96, 100, 116));
        p.fillRect(QRect(1, size - 2, size - 2, 1), QColor(22, 23, 28));
        p.fillRect(QRect(size - 2, 1, 1, size - 2), QColor(22, 23, 28));
    }
    p.translate(inset, inset);
    p.scale(unit, unit);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    if (unit >= 1.5) {
        p.setBrush(kEmblemShade);
        p.drawPolygon(EmblemShape().translated(1 / unit, 1 / unit));
    }
    p.setBrush(kEmblemGold);
    p.drawPolygon(EmblemShape());
    p.restore();
}

// A rounded steel bar with a highlight along its top or left side.
void SteelBar(QPainter& p, const QRectF& r, bool vertical)
{
    QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, kSteelLight);
    g.setColorAt(0.45, kSteel);
    g.setColorAt(1, kSteelDark);
    p.setPen(QPen(kSteelDark, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 1.5, 1.5);
}

// A package: the front face with a lid seen from above and a side face,
// within the given rectangle.
void Crate(QPainter& p, const QRect& r, const QColor& colour, bool strapped = true)
{
    constexpr int depth = 5;
    const QRect front(r.left(), r.top() + depth, r.width() - depth, r.height() - depth);
    const QColor outline = colour.darker(260);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(outline);
    p.setBrush(colour.lighter(135));
    p.drawPolygon(QPolygon({{front.left(), front.top()}, {front.left() + depth, r.top()},
                            {r.right(), r.top()}, {front.right(), front.top()}}));
    p.setBrush(colour.darker(140));
    p.drawPolygon(QPolygon({{front.right(), front.top()}, {r.right(), r.top()},
                            {r.right(), front.bottom() - depth}, {front.right(), front.bottom()}}));
    p.setBrush(colour);
    p.drawRect(front.adjusted(0, 0, -1, -1));
    if (!strapped)
        return;
    const int strap = front.left() + front.width() / 2 - 2;
    p.fillRect(QRect(strap, front.top() + 1, 4, front.height() - 2), colour.darker(125));
    p.fillRect(QRect(strap + 1, front.top() + 1, 1, front.height() - 2), colour.lighter(115));
}

} // namespace

QPixmap logo()
{
    // The background is the gradient's colour behind the logo's middle row,
    // so antialiased edges blend into what shows through.
    const QColor background = BannerRowColor(8 - 2 + 24);
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    // frame of the clamp: top arm, spine on the right, bottom jaw
    SteelBar(p, QRectF(37.5, 4.5, 6, 39), true);
    SteelBar(p, QRectF(16.5, 4.5, 27, 5), false);
    SteelBar(p, QRectF(4.5, 38.5, 39, 5), false);
    // the screw, its T handle and the pressure pad
    SteelBar(p, QRectF(22.5, 1.5, 3, 10), true);
    SteelBar(p, QRectF(15.5, 0.5, 17, 3), false);
    p.setPen(QPen(kSteelDark, 1));
    for (int y = 5; y <= 9; y += 2)
        p.drawLine(QPointF(22.5, y + 0.5), QPointF(25.5, y - 0.5));
    SteelBar(p, QRectF(13.5, 10.5, 21, 3), false);

    // the tile, held between pad and jaw
    DrawTile(p, QPointF(12, 14), 24, 1.5, 2.5);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kSteelDark, 1));
    for (int y : {20, 26, 32})
        p.drawLine(7 + (y == 26 ? -1 : 0), y, 9, y);
    p.end();

    // The bottom-left pixel names the transparent colour.
    const QColor key = img.pixelColor(0, 47);
    QPixmap pm = QPixmap::fromImage(img);
    pm.setMask(QBitmap::fromImage(img.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    return pm;
}

QPixmap bannerPicture()
{
    constexpr int w = 67, h = 253;
    // The picture sits at row 58 of the banner; its gradient starts at row 2.
    constexpr int rowOffset = 58 - 2;
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb c = BannerRowColor(y + rowOffset).rgb();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = c;
    }
    QPainter p(&img);

    // A tower of loose packages, one colour per kind of game file ...
    const QColor crates[] = {QColor(64, 112, 150), QColor(150, 62, 52), QColor(92, 128, 62), QColor(110, 78, 140)};
    for (int k = 0; k < 4; ++k)
        Crate(p, QRect(k % 2 == 0 ? 9 : 15, 10 + 28 * k, 40, 20), crates[k]);

    // ... pressed down through a pair of steel jaws ...
    p.setRenderHint(QPainter::Antialiasing, true);
    SteelBar(p, QRectF(3.5, 126.5, 60, 6), false);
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
    return QPixmap::fromImage(img);
}

QPixmap fileIcon(int index)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    switch (index) {
    case 0: {
        // a page with a folded corner and a few lines of coloured text
        const QPolygon page({{2, 0}, {10, 0}, {13, 3}, {13, 15}, {2, 15}});
        p.setPen(QColor(96, 96, 96));
        p.setBrush(Qt::white);
        p.drawPolygon(page);
        p.setBrush(QColor(208, 208, 208));
        p.drawPolygon(QPolygon({{10, 0}, {10, 3}, {13, 3}}));
        p.fillRect(QRect(4, 5, 6, 1), QColor(200, 40, 40));
        p.fillRect(QRect(4, 7, 7, 1), QColor(40, 90, 200));
        p.fillRect(QRect(4, 9, 5, 1), QColor(40, 150, 60));
        p.fillRect(QRect(4, 11, 7, 1), QColor(40, 90, 200));
        break;
    }
    case 1: {
        // a folder with its tab, lit from above
        const QColor edge(150, 110, 0);
        p.setPen(edge);
        p.setBrush(QColor(240, 200, 60));
        p.drawPolygon(QPolygon({{0, 3}, {1, 2}, {6, 2}, {7, 3}, {7, 4}, {0, 4}}));
        p.drawRect(0, 4, 15, 10);
        p.fillRect(QRect(1, 5, 14, 1), QColor(255, 236, 140));
        p.fillRect(QRect(1, 6, 14, 8), QColor(252, 216, 72));
        p.fillRect(QRect(1, 13, 14, 1), QColor(222, 172, 30));
        break;
    }
    default:
        DrawTile(p, QPointF(0, 0), 16, 1.0, 2.0);
        break;
    }
    p.end();
    return QPixmap::fromImage(img);
}

} // namespace artwork
