#pragma once

#include <QSpinBox>

// The job limit: a one-character numeric field with arrows. Only the arrows
// and the Up and Down keys change it, one step at a time, within its range;
// a typed character is refused with a beep.
class TRxSpinEdit final : public QSpinBox {
    Q_OBJECT
public:
    explicit TRxSpinEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};
