// The main window on a screen scaled by 2, as QT_SCALE_FACTOR=2 gives: the
// layout keeps its sizes in logical pixels, and the pictures and gradients
// are drawn for the screen's pixels.
#include "app/drivebox.h"
#include "app/errorbox.h"
#include "app/listviews.h"
#include "app/unti_main.h"
#include "app/window_controls.h"
#include "controls/GradBack.h"
#include "gamedir/game_directory.h"
#include "support/tempdir.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace windowcontrols;

namespace {

QRgb StepColour(TColor begin, TColor end, int i, int n)
{
    const TColor c = GradientStepColor(begin, end, i, n);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The colour at logical position p of a 255-step gold-to-gray gradient
// `length` pixels long, vertical (one band more than steps) or horizontal.
QRgb GradientAt(int p, int length, bool vertical)
{
    const int bands = vertical ? 256 : 255;
    for (int i = 0; i <= 255; ++i)
        if (MulDiv(i, length, bands) <= p && p < MulDiv(i + 1, length, bands))
            return StepColour(0x02CBFD, 0x808080, i, 255);
    return 0;
}

class ScaledWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2 did not reach the screen";
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_temp.path() + "no-prefix"));
        app::setBoxHandler([](const app::BoxRequest&) { return app::BoxAnswer::Ok; });
        m_window = std::make_unique<Tfrm_UZ_main>(m_temp.path() + "Mossvane.ini");
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        m_window.reset();
        app::setBoxHandler({});
    }

    testsupport::TempDir m_temp;
    std::unique_ptr<Tfrm_UZ_main> m_window;
};

TEST_F(ScaledWindow, LayoutKeepsItsLogicalSizes)
{
    Tfrm_UZ_main& w = *m_window;
    EXPECT_EQ(w.devicePixelRatio(), 2.0);
    EXPECT_EQ(w.size(), QSize(593, 359));
    EXPECT_EQ(Image1(w)->geometry(), QRect(12, 8, 48, 48));
    EXPECT_EQ(Image2(w)->geometry(), QRect(3, 58, 67, 253));
    EXPECT_EQ(GradBack2(w)->geometry(), QRect(2, 2, 69, 355));
}

TEST_F(ScaledWindow, PicturesAreDrawnForTheScreensPixels)
{
    Tfrm_UZ_main& w = *m_window;
    for (const QLabel* image : {Image1(w), Image2(w)}) {
        const QPixmap pm = image->pixmap();
        EXPECT_EQ(pm.devicePixelRatio(), 2.0) << image->objectName().toStdString();
        EXPECT_EQ(pm.size(), image->size() * 2) << image->objectName().toStdString();
    }
    // The program's folder is listed at start; every entry has a picture.
    const QAbstractItemModel* model = lv_FileExplorer(w)->model();
    ASSERT_GT(model->rowCount(), 0);
    const QPixmap picture = model->data(model->index(0, 0), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), QSize(32, 32));

    // So does each drive of the drive box.
    ASSERT_GT(dcb_Drive(w)->count(), 0);
    const QIcon drive = dcb_Drive(w)->itemIcon(0);
    const QPixmap drawn = drive.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(drawn.size(), QSize(32, 32));
    EXPECT_EQ(drive.availableSizes().value(0), QSize(32, 32)) << "drawn at 32, not blown up from 16";
}

TEST_F(ScaledWindow, GradientBandsAreTwiceAsTall)
{
    Tfrm_UZ_main& w = *m_window;
    const QImage banner = GradBack2(w)->grab().toImage();
    ASSERT_EQ(banner.size(), QSize(138, 710));
    for (int y = 0; y < banner.height(); ++y)
        ASSERT_EQ(banner.pixel(0, y), GradientAt(y / 2, 355, true)) << "device row " << y;

    const QImage bar = gb_CurrentDirectory(w)->grab().toImage();
    ASSERT_EQ(bar.size(), QSize(866, 38));
    for (int x = 0; x < bar.width(); ++x)
        ASSERT_EQ(bar.pixel(x, 37), GradientAt(x / 2, 433, false)) << "device column " << x;
}

TEST(ScaledGradBack, CaptionIsDrawnForTheScreensPixels)
{
    TGradBack back;
    back.resize(120, 30);
    back.setBeginColor(0xFFFFFF);
    back.setEndColor(0xFFFFFF);
    back.setFontColor(0x000000);
    back.setCaption(QStringLiteral("Mossvane"));
    const QImage img = back.grab().toImage();
    ASSERT_EQ(img.size(), QSize(240, 60));
    // A picture drawn at one pixel per unit and blown up is made of uniform
    // 2x2 blocks; text drawn for the screen has finer detail than that.
    int finer = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QRgb c = img.pixel(x, y);
            if (img.pixel(x + 1, y) != c || img.pixel(x, y + 1) != c || img.pixel(x + 1, y + 1) != c)
                ++finer;
        }
    EXPECT_GT(finer, 10);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
