#include "app/application.h"

#include "app/errorbox.h"

namespace {
char kProgramName[] = "mossvane";
}

TApplication::QtArguments& TApplication::qtArguments(char** argv)
{
    static QtArguments arguments;
    arguments.argc = 1;
    arguments.argv[0] = argv && argv[0] ? argv[0] : kProgramName;
    arguments.argv[1] = nullptr;
    return arguments;
}

TApplication::TApplication(int /*argc: none are read*/, char** argv)
    : QApplication(qtArguments(argv).argc, qtArguments(argv).argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    app::guarded(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
