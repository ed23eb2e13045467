#pragma once

#include "controls/bytes_qt.h"

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace app {

// Every modal message box of the program goes through showBox, so that tests
// can answer them without a real box (setBoxHandler). The handler and the
// title belong to the application object: these calls need it, on its
// thread, as every box does.
enum class BoxKind { Error, Question };
enum class BoxAnswer { Ok, Yes, No };

struct BoxRequest {
    BoxKind kind = BoxKind::Error;
    QString title;
    QString text;
};

using BoxHandler = std::function<BoxAnswer(const BoxRequest&)>;

// Replaces the real boxes by handler; an empty handler brings them back.
void setBoxHandler(BoxHandler handler);
// The real box shows control and direction characters as <U+XXXX> and cuts a
// line longer than 200 characters in the middle; a handler gets the text whole.
BoxAnswer showBox(QWidget* parent, const BoxRequest& request);

// The title of the program's task bar button and of its error boxes.
QString applicationTitle();
void setApplicationTitleText(const QString& title);

// The text with a full stop at its end, unless it already has one.
QString withFullStop(const QString& message);

// The framework error box: titled with the application title, error icon, one
// OK button, the message with a full stop added.
void showErrorBox(QWidget* parent, const QString& message);

// Runs an action that Qt starts (a click, a key, a drop...). A failure ends the
// action and is shown in the error box; no exception crosses the event loop.
template <typename Action>
void guarded(QWidget* parent, Action&& action) noexcept
{
    try {
        action();
    } catch (const std::exception& e) {
        showErrorBox(parent, fromBytes(e.what()));
    } catch (...) {
        showErrorBox(parent, QStringLiteral("Unexpected failure"));
    }
}

} // namespace app
