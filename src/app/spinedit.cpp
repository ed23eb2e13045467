/*
 * Narrows a spin box to stepping: each key is taken as a step, passed on or refused, and the other
 * ways into the text are closed.
 */
#include "app/spinedit.h"

#include "config/settings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

TRxSpinEdit::TRxSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setRange(config::kMinJobLimit, config::kMaxJobLimit);
    setSingleStep(1);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    setKeyboardTracking(false);
    // One character is enough only while the upper limit has a single digit.
    lineEdit()->setMaxLength(1);
    setAcceptDrops(false);
    lineEdit()->setAcceptDrops(false);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
}

void TRxSpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: QSpinBox::keyPressEvent(event); return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    // Tab, Escape and Return can carry text of their own, so they have to leave here: the check
    // below would beep at them. Ignoring the event offers it to the parent widget.
    case Qt::Key_Enter: event->ignore(); return;
    default: break;
    }
    // Anything that would edit the text (typing, deleting, pasting, page
    // steps) is refused.
    if (!event->text().isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut)) {
        QApplication::beep();
        event->accept();
        return;
    }
    event->ignore();
}

void TRxSpinEdit::wheelEvent(QWheelEvent* event)
{
    // The value stays as it is, and the wheel event goes on to the parent.
    event->ignore();
}

void TRxSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void TRxSpinEdit::dropEvent(QDropEvent* event)
{
    event->ignore();
}

void TRxSpinEdit::inputMethodEvent(QInputMethodEvent* event)
{
    QApplication::beep();
    event->ignore();
}
