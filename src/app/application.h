#pragma once

#include <QApplication>

// The application object. Every event passes its notify, which is the last
// guard: a failure that escaped a handler is shown in the error box instead of
// crossing the event loop.
//
// The program reads no arguments, and neither does Qt: only the program's
// name reaches QApplication, so options such as -reverse or -style cannot
// change the window. The platform still comes from QT_QPA_PLATFORM.
class TApplication final : public QApplication {
    Q_OBJECT
public:
    TApplication(int argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // QApplication keeps references to these for its whole life.
    struct QtArguments {
        int argc = 1;
        char* argv[2] = {nullptr, nullptr};
    };
    // What must be in place before Qt, which may start threads: the default
    // handling of a child's end (a launcher may have set it to ignore, and
    // the tools' exit codes would be lost), and the arguments Qt sees.
    static QtArguments& beforeQt(char** argv);
};
