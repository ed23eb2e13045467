#include "app/application.h"

#include "app/errorbox.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    app::guarded(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
