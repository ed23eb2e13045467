/*
 * Resets child-signal handling before QApplication is built, then runs each event's delivery
 * inside a guard.
 */
#include "app/application.h"

#include "app/errorbox.h"
#include "platform/process.h"

TApplication::Arguments::Arguments(char** commandLine)
{
    argv[0] = commandLine && commandLine[0] ? commandLine[0] : fallbackName;
}

TApplication::Arguments& TApplication::beforeQt(Arguments& arguments)
{
    platform::restoreDefaultChildSignal();
    return arguments;
}

// Base constructor arguments are evaluated first, so beforeQt runs ahead of Qt.
TApplication::TApplication(Arguments& arguments) : QApplication(beforeQt(arguments).argc, arguments.argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when delivery throws.
    bool handled = false;
    app::guarded(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
