/*
 * Checks the drawn pictures by their pixels: sizes, transparency and colours, and that a drawing
 * for a higher pixel ratio keeps its shape. Image() brings a pixmap to one pixel format before it
 * is read, and BannerRow() works out the gradient colour that the banner's picture has to blend
 * into. Comparisons between ratios set the logical pixel (x, y) against the device pixel (2x, 2y),
 * with a small allowance for edges. The program icon is held against the logo, and its SVG text is
 * parsed as XML.
 */
#include "app/artwork.h"
#include "controls/GradBack.h"

#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

QImage Image(const QPixmap& pm)
{
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colour of row y of the banner's gradient (355 rows, 255 steps).
QRgb BannerRow(int y)
{
    // Finds the step whose band holds row y. 256 steps share 355 rows, so a band is one or two
    // rows high: step 13 begins at 13 * 355 / 256 = 18 and step 14 at 19, so row 18 takes step 13.
    for (int i = 0; i <= 255; ++i)
        if (MulDiv(i, 355, 256) <= y && y < MulDiv(i + 1, 355, 256)) {
            const TColor c = GradientStepColor(0x02CBFD, 0x808080, i, 255);
            // A TColor holds red in its low byte and blue in its third, the reverse of QRgb:
            // 0x02CBFD is red FD, green CB, blue 02.
            return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        }
    // Reached only for a row outside 0 to 354. Its alpha is 0, so it cannot equal an opaque pixel.
    return 0;
}

} // namespace

TEST(Artwork, Sizes)
{
    EXPECT_EQ(artwork::logo().size(), QSize(48, 48));
    EXPECT_EQ(artwork::bannerPicture().size(), QSize(67, 253));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(artwork::fileIcon(i).size(), QSize(16, 16)) << "icon " << i;
}

TEST(Artwork, LogoBackgroundIsTransparentAroundAnOpaqueTile)
{
    const QPixmap pm = artwork::logo();
    ASSERT_TRUE(pm.hasAlpha());
    const QImage img = Image(pm);
    EXPECT_EQ(qAlpha(img.pixel(0, 47)), 0);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(24, 26)), 255);
    // the clamp's jaw under the tile is opaque too
    EXPECT_EQ(qAlpha(img.pixel(24, 41)), 255);
}

TEST(Artwork, BannerPictureContinuesTheGradient)
{
    const QImage img = Image(artwork::bannerPicture());
    for (int y = 0; y < img.height(); ++y)
        EXPECT_EQ(qAlpha(img.pixel(0, y)), 255) << "row " << y;
    // The picture stands at row 58 of the banner, whose gradient starts at row 2.
    for (int y : {0, 1, 5, 100, 200, 252})
        for (int x : {0, 66})
            EXPECT_EQ(img.pixel(x, y), BannerRow(y + 56)) << "row " << y << " column " << x;
    // The picture's first and last rows must differ in colour, or a flat fill would pass the loop
    // above.
    EXPECT_NE(BannerRow(56), BannerRow(56 + 252));
}

TEST(Artwork, IconsDiffer)
{
    const QImage icons[] = {Image(artwork::fileIcon(0)), Image(artwork::fileIcon(1)), Image(artwork::fileIcon(2))};
    EXPECT_NE(icons[0], icons[1]);
    EXPECT_NE(icons[0], icons[2]);
    EXPECT_NE(icons[1], icons[2]);
    // The emblem icon is a dark, opaque tile.
    EXPECT_EQ(qAlpha(icons[2].pixel(0, 0)), 255);
    EXPECT_LT(qGray(icons[2].pixel(1, 8)), 80);
}

namespace {

struct PictureCase {
    const char* name;
    // A plain function pointer; the table's lambdas capture nothing, so they convert to it, and
    // they fix the icon's index.
    QPixmap (*draw)(qreal ratio);
    QSize logical;
};

const PictureCase kPictures[] = {
    {"logo", [](qreal r) { return artwork::logo(r); }, {48, 48}},
    {"banner", [](qreal r) { return artwork::bannerPicture(r); }, {67, 253}},
    {"file", [](qreal r) { return artwork::fileIcon(0, r); }, {16, 16}},
    {"folder", [](qreal r) { return artwork::fileIcon(1, r); }, {16, 16}},
    {"emblem", [](qreal r) { return artwork::fileIcon(2, r); }, {16, 16}},
};

} // namespace

TEST(Artwork, DrawnForTheRatioAskedFor)
{
    for (const PictureCase& c : kPictures)
        for (qreal ratio : {1.0, 2.0, 1.5}) {
            const QPixmap pm = c.draw(ratio);
            EXPECT_EQ(pm.devicePixelRatio(), ratio) << c.name << " at " << ratio;
            EXPECT_EQ(pm.deviceIndependentSize().toSize(), c.logical) << c.name << " at " << ratio;
            // Sizes round to whole device pixels: at 1.5 the banner's 67 x 253 gives 100.5 x
            // 379.5, so 101 x 380 is expected. Dividing back gives about 67.3 x 253.3, which
            // rounds to the logical size again.
            EXPECT_EQ(pm.size(), (QSizeF(c.logical) * ratio).toSize()) << c.name << " at " << ratio;
        }
}

TEST(Artwork, PixelPicturesAtTwiceKeepEveryPixelInPlace)
{
    // The file and the folder are aliased drawings: at 2x each of their pixels
    // becomes a 2x2 block of the same colour. Only the few pixels of their
    // slanted edges may differ, which 2x draws finer; outlines moved by half a
    // pixel or cut corners would differ all along.
    for (int index : {0, 1}) {
        const QImage one = Image(artwork::fileIcon(index, 1));
        const QImage two = Image(artwork::fileIcon(index, 2));
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                    if (two.pixel(2 * x + d.x(), 2 * y + d.y()) != one.pixel(x, y)) {
                        ++differing;
                        // Leaves the loop over the 2x2 block, so a logical pixel counts once
                        // however many of its four device pixels differ.
                        break;
                    }
        EXPECT_LE(differing, 6) << "icon " << index;
    }
}

TEST(Artwork, BannerPictureBandsAreTwiceAsTallAtTwice)
{
    const QImage img = Image(artwork::bannerPicture(2));
    // Device rows 2k and 2k + 1 share logical row k: rows 0 and 1 both take gradient row 56, and
    // the last, 505, takes 252 + 56 = 308.
    for (int y = 0; y < img.height(); ++y)
        ASSERT_EQ(img.pixel(0, y), BannerRow(y / 2 + 56)) << "device row " << y;
}

TEST(Artwork, LogoAtTwiceIsSharperButTheSameShape)
{
    const QImage one = Image(artwork::logo(1));
    const QImage two = Image(artwork::logo(2));
    EXPECT_EQ(qAlpha(two.pixel(0, 95)), 0);
    EXPECT_EQ(qAlpha(two.pixel(95, 95)), 0);
    EXPECT_EQ(qAlpha(two.pixel(48, 52)), 255);
    // Inside the tile and the bars the two agree; only edges may differ.
    int differing = 0;
    // Compares only whether a pixel is fully clear, not its colour, and samples the top left
    // device pixel of each 2x2 block. The limit is 2304 / 20 = 115, so at most 114 may differ.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if ((qAlpha(one.pixel(x, y)) == 0) != (qAlpha(two.pixel(2 * x, 2 * y)) == 0))
                ++differing;
    EXPECT_LT(differing, 48 * 48 / 20);
}

TEST(Artwork, ProgramIconIsTheLogoOnAClearBackground)
{
    const QImage logo = Image(artwork::logo(1));
    const QImage icon = artwork::programIconImage(48).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(48, 48));
    int opaque = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QRgb i = icon.pixel(x, y);
            // Half-clear edge pixels are left out, as their blend may differ between the two
            // drawings.
            if (qAlpha(i) == 255) {
                ++opaque;
                EXPECT_EQ(logo.pixel(x, y), i) << "pixel " << x << "," << y;
            } else if (qAlpha(i) == 0) {
                EXPECT_EQ(qAlpha(logo.pixel(x, y)), 0) << "pixel " << x << "," << y;
            }
        }
    // More than 768 of the 2304 pixels must be opaque; a blank icon would otherwise pass the loop.
    EXPECT_GT(opaque, 48 * 48 / 3);

    const QIcon windowIcon = artwork::programIcon();
    for (int size : artwork::kProgramIconSizes)
        EXPECT_TRUE(windowIcon.availableSizes().contains(QSize(size, size))) << size;
}

TEST(Artwork, ProgramIconSvgIsWellFormedAndSelfContained)
{
    QXmlStreamReader xml(artwork::programIconSvg());
    QStringList defined;
    QStringList used;
    int polygons = 0;
    // atEnd() also turns true on a parse error, so malformed text ends the loop and is reported by
    // hasError() below.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"svg") {
            EXPECT_EQ(a.value("viewBox"), u"0 0 48 48");
            EXPECT_EQ(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
        }
        // Ids and references are gathered first and matched after the loop, so a fill may come
        // before the gradient it names.
        if (a.hasAttribute("id"))
            defined << a.value("id").toString();
        const QString fill = a.value("fill").toString();
        // Cuts the five characters of "url(#" and the closing bracket: "url(#a)" has 7 characters,
        // so mid(5, 1) leaves "a".
        if (fill.startsWith(u"url(#"))
            used << fill.mid(5, fill.size() - 6);
        if (xml.name() == u"polygon")
            ++polygons;
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    // six steel bars, each with its own gradient
    EXPECT_EQ(used.size(), 6);
    for (const QString& id : used)
        EXPECT_TRUE(defined.contains(id)) << id.toStdString();
    // the emblem and its shade
    EXPECT_EQ(polygons, 2);
}
