#include "app/artwork.h"
#include "controls/GradBack.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage Image(const QPixmap& pm)
{
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colour of row y of the banner's gradient (355 rows, 255 steps).
QRgb BannerRow(int y)
{
    for (int i = 0; i <= 255; ++i)
        if (MulDiv(i, 355, 256) <= y && y < MulDiv(i + 1, 355, 256)) {
            const TColor c = GradientStepColor(0x02CBFD, 0x808080, i, 255);
            return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        }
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
