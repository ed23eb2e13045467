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
    // What Qt sees of the command line: the program's name alone. QApplication
    // keeps references to it for its whole life, so it lives beside the
    // application object, in main.
    struct Arguments {
        explicit Arguments(char** commandLine);
        // argv may point into the object itself.
        Arguments(const Arguments&) = delete;
        Arguments& operator=(const Arguments&) = delete;
        int argc = 1;
        char* argv[2] = {nullptr, nullptr};
        // The name Qt is given when the system gave none.
        char fallbackName[9] = "mossvane";
    };

    explicit TApplication(Arguments& arguments);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // What must be in place before Qt, which may start threads: the default
    // handling of a child's end (a launcher may have set it to ignore, and
    // the tools' exit codes would be lost).
    static Arguments& beforeQt(Arguments& arguments);
};
