#pragma once

#include <QToolButton>

// A flat push button: no frame until the mouse is over it, then a raised
// edge (sunken while pressed). Its face and text keep their colours on hover,
// so light text on the gradient behind it stays readable. A disabled caption
// is gray with a light embossed shadow, which shows on any part of the gradient.
class TSpeedButton final : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
