#include "controls/GradBack.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPalette>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr TColor kGold = 0x02CBFD;
constexpr TColor kGray = 0x808080;

QRgb Rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}
QRgb Rgb(TColor c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::string Show(QRgb c)
{
    return "(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + ")";
}

QImage Render(TGradBack& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::unique_ptr<TGradBack> Banner(int w, int h, TGradientStyle style)
{
    auto g = std::make_unique<TGradBack>();
    g->resize(w, h);
    g->setGradientStyle(style);
    g->setBeginColor(kGold);
    g->setEndColor(kGray);
    g->setLines(255);
    return g;
}

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {-1, -1, 2, 1},
        {1, 1, -2, -1},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {-7, 1, 2, -4},
        {-5, 3, -2, 8},
        {5, 1, 4, 1},
        {3, 1, 4, 1},
        {-3, 1, 4, -1},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {128, 355, 256, 178},
        {128, -125, 255, -63},
        {254, 433, 255, 431},
        {7, 0, 3, 0},
        // the product needs 64 bits
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, 2, 2, INT_MAX},
        {INT_MIN, 3, 3, INT_MIN},
        // zero divisor
        {5, 5, 0, -1},
        {0, 5, 0, -1},
        {-5, 5, 0, -1},
        // a result beyond 32 bits is refused the same way
        {1 << 30, 4, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(GradientStepColor, ComponentsStepAndKeepTheLowByte)
{
    struct Case {
        TColor begin, end;
        int i, n;
        TColor expected;
    };
    const Case cases[] = {
        {kGold, kGray, 0, 255, kGold},
        {kGold, kGray, 1, 255, kGold},
        {kGold, kGray, 128, 255, 0x41A5BE}, // (190,165,65)
        {kGold, kGray, 253, 255, 0x7F8181}, // (129,129,127)
        {kGold, kGray, 254, 255, kGray},
        {kGold, kGray, 255, 255, kGray},
        {0xFF0000, 0x000000, 1, 2, 0x7F0000}, // -127.5 rounds to -128
        {0x000000, 0x0000FF, 1, 2, 0x000080}, // 127.5 rounds to 128
        {0x000000, 0x0000FF, 2, 1, 0x0000FE}, // 510 keeps its low byte
        {0x000000, 0x000000, 0, 0, 0xFFFFFF}, // a zero count steps each component by -1
        // the system-colour flag is ignored: only the three low bytes count
        {0x80000014, 0x80000014, 3, 7, 0x000014},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientStepColor(c.begin, c.end, c.i, c.n), c.expected) << "step " << c.i << " of " << c.n;
}

TEST(TGradBack, CreationValues)
{
    TGradBack g;
    EXPECT_EQ(g.TxtHiliteClr(), 0x80000014u);
    EXPECT_EQ(g.TxtShadowClr(), 0x80000010u);
    EXPECT_EQ(g.BeginColor(), 0xFF0000u);
    EXPECT_EQ(g.EndColor(), 0u);
    EXPECT_EQ(g.GradientStyle(), gsVertical);
    EXPECT_EQ(g.TextStyle(), tsNormal);
    EXPECT_EQ(g.TextShadeType(), stLight);
    EXPECT_EQ(g.Lines(), 255);
    EXPECT_EQ(g.Caption(), QString());
    EXPECT_EQ(g.FontColor(), 0xFF00FFu);
    EXPECT_EQ(g.Align(), alClient);
    EXPECT_EQ(g.size(), QSize(75, 25));
    EXPECT_TRUE(g.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(g.testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_FALSE(g.autoFillBackground());
}

TEST(TGradBack, ClientAlignFillsTheParentInsideItsFrame)
{
    QFrame panel;
    panel.setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel.setLineWidth(2);
    panel.resize(73, 359);
    auto* g = new TGradBack(&panel);
    EXPECT_EQ(g->geometry(), QRect(2, 2, 69, 355));
    panel.show();
    panel.resize(87, 359);
    EXPECT_EQ(g->geometry(), QRect(2, 2, 83, 355));

    g->setAlign(alTop);
    g->resize(g->width(), 19);
    panel.resize(100, 200);
    EXPECT_EQ(g->geometry(), QRect(2, 2, 96, 19));

    g->setAlign(alNone);
    g->setGeometry(5, 6, 7, 8);
    panel.resize(120, 220);
    EXPECT_EQ(g->geometry(), QRect(5, 6, 7, 8));
}

TEST(TGradBack, VerticalBackgroundOfTheBanner)
{
    auto g = Banner(69, 355, gsVertical);
    const QImage img = Render(*g);
    ASSERT_EQ(img.size(), QSize(69, 355));

    struct Row {
        int y;
        QRgb expected;
    };
    const Row rows[] = {
        {0, Rgb(253, 203, 2)},    {1, Rgb(253, 203, 2)},     {2, Rgb(253, 203, 2)},
        {178, Rgb(190, 165, 65)}, {354, Rgb(128, 128, 128)},
    };
    for (const Row& r : rows)
        for (int x : {0, 34, 68})
            EXPECT_EQ(Show(img.pixel(x, r.y)), Show(r.expected)) << "row " << r.y << " column " << x;

    // Band edges divide the height by Lines + 1; every band lies inside.
    int oneRow = 0, twoRows = 0;
    for (int i = 0; i <= 255; ++i) {
        const int top = MulDiv(i, 355, 256);
        const int bottom = MulDiv(i + 1, 355, 256);
        oneRow += bottom - top == 1;
        twoRows += bottom - top == 2;
        for (int y = top; y < bottom; ++y)
            ASSERT_EQ(Show(img.pixel(40, y)), Show(Rgb(GradientStepColor(kGold, kGray, i, 255)))) << "row " << y;
    }
    EXPECT_EQ(oneRow, 157);
    EXPECT_EQ(twoRows, 99);
    EXPECT_EQ(MulDiv(128, 355, 256), 178);
    EXPECT_EQ(MulDiv(256, 355, 256), 355);
}

TEST(TGradBack, HorizontalStripOfTheDirectoryBar)
{
    auto g = Banner(433, 19, gsHorizontal);
    const QImage img = Render(*g);
    ASSERT_EQ(img.size(), QSize(433, 19));

    struct Column {
        int x;
        QRgb expected;
    };
    const Column columns[] = {
        {0, Rgb(253, 203, 2)},
        {430, Rgb(129, 129, 127)}, // step 253: the column before band 254
        {431, Rgb(128, 128, 128)},
        {432, Rgb(128, 128, 128)},
    };
    for (const Column& c : columns)
        for (int y : {0, 9, 18})
            EXPECT_EQ(Show(img.pixel(c.x, y)), Show(c.expected)) << "column " << c.x << " row " << y;

    // Band edges divide the width by Lines: band 254 ends at the right edge.
    EXPECT_EQ(MulDiv(254, 433, 255), 431);
    EXPECT_EQ(MulDiv(255, 433, 255), 433);
    for (int i = 0; i < 255; ++i)
        for (int x = MulDiv(i, 433, 255); x < MulDiv(i + 1, 433, 255); ++x)
            ASSERT_EQ(Show(img.pixel(x, 5)), Show(Rgb(GradientStepColor(kGold, kGray, i, 255)))) << "column " << x;
}

TEST(TGradBack, NegativeLinesLeaveTheBandStylesWithoutAGradient)
{
    auto g = Banner(60, 40, gsVertical);
    const QImage before = Render(*g);
    for (TGradientStyle style : {gsHorizontal, gsVertical}) {
        g->setGradientStyle(style);
        g->setLines(-1);
        g->setBeginColor(0x00FF00);
        // Nothing draws over what the previous paint left.
        EXPECT_EQ(Render(*g), before) << "style " << style;
        g->setLines(255);
        g->setBeginColor(kGold);
    }
}

TEST(TGradBack, CentreStylesIgnoreLines)
{
    for (TGradientStyle style : {gsVertCenter, gsHorizCenter}) {
        auto g = Banner(40, 30, style);
        g->setBeginColor(0x000000);
        g->setEndColor(0xF0F0F0);
        const QImage a = Render(*g);
        g->setLines(3);
        EXPECT_EQ(Render(*g), a) << "style " << style;

        // One step per pixel from each edge to the middle.
        const int span = style == gsVertCenter ? 30 : 40;
        const int half = span / 2;
        auto at = [&](int i) { return style == gsVertCenter ? a.pixel(7, i) : a.pixel(i, 7); };
        EXPECT_EQ(Show(at(0)), Show(Rgb(0, 0, 0)));
        EXPECT_EQ(Show(at(span - 1)), Show(Rgb(0, 0, 0)));
        EXPECT_EQ(Show(at(3)), Show(Rgb(GradientStepColor(0, 0xF0F0F0, 3, half))));
        EXPECT_EQ(Show(at(span - 1 - 3)), Show(Rgb(GradientStepColor(0, 0xF0F0F0, 3, half))));
        EXPECT_EQ(Show(at(half)), Show(Rgb(0xF0F0F0)));
    }
}

TEST(TGradBack, RectangleKeepsTheOuterFrameOfThePreviousPaint)
{
    auto g = Banner(100, 60, gsVertical);
    g->setBeginColor(0x0000FF);
    g->setEndColor(0x0000FF);
    Render(*g);
    g->setGradientStyle(gsRectangle);
    g->setBeginColor(0x000000);
    g->setEndColor(0xFEFEFE);
    g->setLines(10); // half 5: steps of 10 columns and 6 rows
    const QImage img = Render(*g);
    EXPECT_EQ(Show(img.pixel(0, 0)), Show(Rgb(255, 0, 0)));
    EXPECT_EQ(Show(img.pixel(9, 30)), Show(Rgb(255, 0, 0)));
    EXPECT_EQ(Show(img.pixel(50, 5)), Show(Rgb(255, 0, 0)));
    EXPECT_EQ(Show(img.pixel(10, 30)), Show(Rgb(GradientStepColor(0, 0xFEFEFE, 1, 5))));
    // The last step is empty: the centre shows step half - 1.
    EXPECT_EQ(Show(img.pixel(50, 30)), Show(Rgb(GradientStepColor(0, 0xFEFEFE, 4, 5))));
}

// Lines 8 on 100 x 80: half 4, steps of 18.75 columns and 15 rows from a box
// a quarter beyond each edge. Shrunk before each ellipse the boxes run
// x -6..106, 12..87, 31..68, an empty one at 50 and, last, 31..68 reversed in
// the end colour. Drawing before shrinking, or stepping by Lines instead of
// half, puts other colours at these pixels.
TEST(TGradBack, EllipticShrinksTheBoxByHalfOfLinesBeforeEachStep)
{
    constexpr TColor kBegin = 0x0000FF, kEnd = 0xFF0000;
    TGradBack g;
    g.resize(100, 80);
    g.setGradientStyle(gsElliptic);
    g.setBeginColor(kBegin);
    g.setEndColor(kEnd);
    g.setLines(8);
    const QImage img = Render(g);
    const auto step = [&](int i) { return Show(Rgb(GradientStepColor(kBegin, kEnd, i, 4))); };
    // Outside the first ellipse: the picture's first content.
    EXPECT_EQ(Show(img.pixel(0, 0)), Show(g.palette().color(QPalette::Window).rgb()));
    EXPECT_EQ(Show(img.pixel(5, 40)), step(0));
    EXPECT_EQ(Show(img.pixel(50, 2)), step(0));
    EXPECT_EQ(Show(img.pixel(20, 40)), step(1));
    EXPECT_EQ(Show(img.pixel(50, 18)), step(1));
    // The third box is drawn again, reversed, in the end colour.
    EXPECT_EQ(Show(img.pixel(50, 40)), step(4));
    EXPECT_EQ(Show(img.pixel(36, 40)), step(4));
}

// The band loops once ran past INT_MAX; every style now paints whatever Lines
// holds, jumping over the steps that fall between two pixels.
TEST(TGradBack, EveryStylePaintsWithTheLargestLines)
{
    for (TGradientStyle style : {gsHorizontal, gsVertical, gsElliptic, gsRectangle}) {
        SCOPED_TRACE(style);
        TGradBack g;
        g.resize(64, 48);
        g.setGradientStyle(style);
        g.setBeginColor(0x000000);
        g.setEndColor(0xFFFFFF);
        g.setLines(INT_MAX);
        const QImage img = Render(g);
        switch (style) {
        case gsHorizontal:
        case gsVertical: {
            // The bands before it are empty, so a pixel shows the last band
            // that starts there, the one whose far edge rounds past it: step
            // (at + 1/2) / span of the whole, and the gray rises evenly.
            const int span = style == gsHorizontal ? 64 : 48;
            for (int at = 0; at < span; ++at) {
                const QRgb c = style == gsHorizontal ? img.pixel(at, 24) : img.pixel(32, at);
                ASSERT_NEAR(qRed(c), 255.0 * (at + 0.5) / span, 1.0) << "at " << at;
                ASSERT_EQ(qRed(c), qBlue(c)) << "at " << at;
            }
            break;
        }
        case gsElliptic:
        case gsRectangle: {
            // Past the steps the control sums one by one, the boxes are
            // computed directly. With far more steps than pixels either way
            // gives the same boxes, so the picture matches one of 120,000
            // steps but for the last gray level; an ellipse's rim may fall a
            // pixel either way, which is one ring's step of gray.
            TGradBack reference;
            reference.resize(64, 48);
            reference.setGradientStyle(style);
            reference.setBeginColor(0x000000);
            reference.setEndColor(0xFFFFFF);
            reference.setLines(120000);
            const QImage expected = Render(reference);
            const int tolerance = style == gsRectangle ? 1 : 8;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_NEAR(qRed(img.pixel(x, y)), qRed(expected.pixel(x, y)), tolerance) << x << "," << y;
            EXPECT_LT(qRed(img.pixel(32, 2)), qRed(img.pixel(32, 20)));
            break;
        }
        default: break;
        }
    }
}

// The picture a paint starts from is defined: the window colour, where a new
// or enlarged picture has no earlier paint to show.
TEST(TGradBack, NewPixelsStartInTheWindowColour)
{
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(palette);
    auto* g = new TGradBack(&parent);
    g->setAlign(alNone);
    g->setGradientStyle(gsRectangle);
    g->setLines(10);
    g->setBeginColor(0x000000);
    g->setEndColor(0xFEFEFE);
    g->resize(40, 30);
    const QImage first = Render(*g);
    EXPECT_EQ(Show(first.pixel(0, 0)), Show(Rgb(10, 200, 30)));
    EXPECT_EQ(Show(first.pixel(39, 29)), Show(Rgb(10, 200, 30)));
    // The frame of step 1 at the old size stays; the enlarged frame is new.
    g->resize(80, 60);
    const QImage larger = Render(*g);
    EXPECT_EQ(Show(larger.pixel(79, 59)), Show(Rgb(10, 200, 30)));
    EXPECT_EQ(Show(larger.pixel(70, 2)), Show(Rgb(10, 200, 30)));
    EXPECT_EQ(Show(larger.pixel(5, 5)), Show(first.pixel(5, 5)));
}

TEST(TGradBack, CaptionCopiesByTextStyle)
{
    constexpr TColor kFont = 0x0000FF, kHilite = 0x00FF00, kShadow = 0xFF0000;
    struct Case {
        TTextStyle style;
        TShadeType shade;
        int hiliteOffset; // 0: no copy
        int shadowOffset;
    };
    const Case cases[] = {
        {tsNormal, stLight, 0, 0},   {tsNormal, stHeavy, 0, 0}, {tsRaised, stLight, -1, 0},
        {tsRaised, stHeavy, -1, +1}, {tsInset, stLight, +1, 0}, {tsInset, stHeavy, +1, -1},
    };
    auto bounds = [](const QImage& img, QRgb c) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == c)
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    for (const Case& c : cases) {
        TGradBack g;
        g.resize(60, 30);
        QFont f("DejaVu Sans");
        f.setPixelSize(16);
        f.setStyleStrategy(QFont::NoAntialias);
        g.setFont(f);
        g.setBeginColor(0);
        g.setEndColor(0);
        g.setFontColor(kFont);
        g.setTxtHiliteClr(kHilite);
        g.setTxtShadowClr(kShadow);
        g.setTextStyle(c.style);
        g.setTextShadeType(c.shade);
        g.setCaption("HH");
        const QImage img = Render(g);
        const QRect font = bounds(img, Rgb(kFont));
        const QRect hilite = bounds(img, Rgb(kHilite));
        const QRect shadow = bounds(img, Rgb(kShadow));
        ASSERT_FALSE(font.isEmpty());
        // The font copy is centred.
        EXPECT_NEAR(font.center().x(), 30, 2);
        EXPECT_NEAR(font.center().y(), 15, 3);
        auto check = [&](const QRect& copy, int offset, const char* what) {
            if (offset == 0) {
                EXPECT_TRUE(copy.isEmpty()) << what << " style " << c.style << " shade " << c.shade;
            } else if (offset < 0) {
                EXPECT_EQ(copy.topLeft(), font.topLeft() - QPoint(1, 1)) << what << " style " << c.style;
            } else {
                EXPECT_EQ(copy.bottomRight(), font.bottomRight() + QPoint(1, 1)) << what << " style " << c.style;
            }
        };
        check(hilite, c.hiliteOffset, "highlight");
        check(shadow, c.shadowOffset, "shadow");
    }
}

TEST(TGradBack, SystemTextColoursResolveThroughThePalette)
{
    QPalette pal;
    pal.setColor(QPalette::Light, QColor(1, 2, 3));
    pal.setColor(QPalette::Dark, QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(clBtnHighlight, pal), QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clBtnShadow, pal), QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(0x02CBFD, pal), QColor(253, 203, 2));

    TGradBack g;
    g.resize(40, 20);
    g.setPalette(pal);
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    f.setStyleStrategy(QFont::NoAntialias);
    g.setFont(f);
    g.setBeginColor(0xFFFFFF);
    g.setEndColor(0xFFFFFF);
    g.setTextStyle(tsRaised);
    g.setTextShadeType(stHeavy);
    g.setCaption("H");
    const QImage img = Render(g);
    bool light = false, dark = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            light |= img.pixel(x, y) == qRgb(1, 2, 3);
            dark |= img.pixel(x, y) == qRgb(4, 5, 6);
        }
    EXPECT_TRUE(light);
    EXPECT_TRUE(dark);
}

TEST(TGradBack, RepaintsOnlyWhenAPropertyChanges)
{
    // A marker beside the control in the same window: once its own repaint
    // has arrived, any repaint that the control asked for has arrived too.
    QWidget window;
    window.resize(100, 30);
    auto* g = new TGradBack(&window);
    g->setAlign(alNone);
    g->setGeometry(0, 0, 50, 30);
    auto* marker = new QWidget(&window);
    marker->setGeometry(60, 0, 20, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter paints, markerPaints;
    g->installEventFilter(&paints);
    marker->installEventFilter(&markerPaints);
    auto settle = [&] {
        markerPaints.paints = 0;
        marker->update();
        return QTest::qWaitFor([&] { return markerPaints.paints > 0; });
    };

    struct Setter {
        const char* name;
        std::function<void()> same, other;
    };
    const std::vector<Setter> setters = {
        {"TxtHiliteClr", [&] { g->setTxtHiliteClr(0x80000014); }, [&] { g->setTxtHiliteClr(0x123456); }},
        {"TxtShadowClr", [&] { g->setTxtShadowClr(0x80000010); }, [&] { g->setTxtShadowClr(0x654321); }},
        {"BeginColor", [&] { g->setBeginColor(0xFF0000); }, [&] { g->setBeginColor(0x02CBFD); }},
        {"EndColor", [&] { g->setEndColor(0); }, [&] { g->setEndColor(0x808080); }},
        {"GradientStyle", [&] { g->setGradientStyle(gsVertical); }, [&] { g->setGradientStyle(gsHorizontal); }},
        {"TextStyle", [&] { g->setTextStyle(tsNormal); }, [&] { g->setTextStyle(tsInset); }},
        {"TextShadeType", [&] { g->setTextShadeType(stLight); }, [&] { g->setTextShadeType(stHeavy); }},
        {"Lines", [&] { g->setLines(255); }, [&] { g->setLines(16); }},
        {"Caption", [&] { g->setCaption(QString()); }, [&] { g->setCaption("x"); }},
        {"FontColor", [&] { g->setFontColor(0xFF00FF); }, [&] { g->setFontColor(0x00FF00); }},
    };
    for (const Setter& s : setters) {
        ASSERT_TRUE(settle());
        paints.paints = 0;
        s.same();
        ASSERT_TRUE(settle());
        EXPECT_EQ(paints.paints, 0) << s.name << " set to its current value";
        s.other();
        ASSERT_TRUE(settle());
        EXPECT_EQ(paints.paints, 1) << s.name << " set to a new value";
    }
}
