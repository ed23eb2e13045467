#pragma once

// TGradBack: a background control that fills its area with a colour gradient
// and draws its caption centred on top.

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QPalette;
class QPainter;

// A colour is 0x00BBGGRR (red in the lowest byte), or 0x80000000 plus the
// index of a system colour.
using TColor = std::uint32_t;

inline constexpr TColor clSystemColor = 0x80000000u;
inline constexpr TColor clBtnHighlight = clSystemColor | 20u;
inline constexpr TColor clBtnShadow = clSystemColor | 16u;

enum TGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TTextStyle { tsNormal, tsRaised, tsInset };
enum TShadeType { stLight, stHeavy };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// a*b/c with a 64-bit product, rounded to nearest with halves away from zero.
// A zero divisor, or a result outside 32 bits, gives -1.
int MulDiv(int a, int b, int c);

// Step i of n between two plain colours; each component keeps only its low byte.
TColor GradientStepColor(TColor begin, TColor end, int i, int n);

// A plain colour as it stands; a system colour through the palette.
QColor ColorToQColor(TColor color, const QPalette& palette);

class TGradBack final : public QWidget {
    Q_OBJECT

public:
    explicit TGradBack(QWidget* owner = nullptr);
    ~TGradBack() override;

    TColor TxtHiliteClr() const { return FTxtHiliteClr; }
    void setTxtHiliteClr(TColor value);
    TColor TxtShadowClr() const { return FTxtShadowClr; }
    void setTxtShadowClr(TColor value);
    TColor BeginColor() const { return FBeginColor; }
    void setBeginColor(TColor value);
    TColor EndColor() const { return FEndColor; }
    void setEndColor(TColor value);
    TGradientStyle GradientStyle() const { return FGradientStyle; }
    void setGradientStyle(TGradientStyle value);
    TTextStyle TextStyle() const { return FTextStyle; }
    void setTextStyle(TTextStyle value);
    TShadeType TextShadeType() const { return FTextShadeType; }
    void setTextShadeType(TShadeType value);
    int Lines() const { return FLines; }
    void setLines(int value);

    QString Caption() const { return FCaption; }
    void setCaption(const QString& value);
    // The caption's colour; the face and size are the widget's font.
    TColor FontColor() const { return FFontColor; }
    void setFontColor(TColor value);
    TAlign Align() const { return FAlign; }
    void setAlign(TAlign value);
    bool ShowHint() const { return FShowHint; }
    void setShowHint(bool value) { FShowHint = value; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    void setPopupMenu(QMenu* menu) { FPopupMenu = menu; }

signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnMouseMove(Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Paint();
    void DrawHorizontal(QPainter& p, int w, int h);
    void DrawVertical(QPainter& p, int w, int h);
    void DrawElliptic(QPainter& p, int w, int h);
    void DrawRectangle(QPainter& p, int w, int h);
    void DrawVertCenter(QPainter& p, int w, int h);
    void DrawHorizCenter(QPainter& p, int w, int h);
    void DrawNormalText(QPainter& p, int x, int y);
    void DrawRaisedText(QPainter& p, int x, int y);
    void DrawInsetText(QPainter& p, int x, int y);
    void DrawTextCopy(QPainter& p, int x, int y, TColor color);
    void FillBand(QPainter& p, int x1, int y1, int x2, int y2, TColor color);
    void WatchParent();
    void ApplyAlign();

    template <typename T>
    void Assign(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        update();
    }

    TColor FTxtHiliteClr = clBtnHighlight;
    TColor FTxtShadowClr = clBtnShadow;
    TColor FBeginColor = 0xFF0000;
    TColor FEndColor = 0;
    TGradientStyle FGradientStyle = gsVertical;
    TTextStyle FTextStyle = tsNormal;
    TShadeType FTextShadeType = stLight;
    int FLines = 255;

    QString FCaption;
    TColor FFontColor = 0xFF00FF;
    TAlign FAlign = alClient;
    bool FShowHint = true;
    QPointer<QMenu> FPopupMenu;
    QPointer<QWidget> FWatchedParent;
    bool FPressed = false;

    // Kept from paint to paint; a style that leaves pixels unpainted shows
    // what the previous paint put there, or the window colour that a new or
    // enlarged picture is filled with.
    QImage FBuffer;
};
