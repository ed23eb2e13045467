#include "app/application.h"

#include "app/errorbox.h"
#include "platform/process.h"

namespace {
char kProgramName[] = "mossvane";
}

TApplication::QtArguments& TApplication::beforeQt(char** argv)
{
    platform::restoreDefaultChildSignal();
    static QtArguments arguments;
    arguments.argc = 1;
    arguments.argv[0] = argv && argv[0] ? argv[0] : kProgramName;
    arguments.argv[1] = nullptr;
    return arguments;
}

TApplication::TApplication(int /*argc: none are read*/, char** argv)
    : QApplication(beforeQt(argv).argc, beforeQt(argv).argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    app::guarded(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
