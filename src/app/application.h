#pragma once

#include <QApplication>

// The application object. Every event passes its notify, which is the last
// guard: a failure that escaped a handler is shown in the error box instead of
// crossing the event loop.
class TApplication final : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
