#include "app/application.h"
#include "app/artwork.h"
#include "app/errorbox.h"
#include "app/unti_main.h"
#include "platform/console.h"
#include "version.h"

#include <QApplication>
#include <QStyleFactory>

int main(int /*argc: none are read*/, char** argv)
{
    // A start without standard streams (from some desktops) leaves their
    // numbers free; the files opened later must not take them.
    platform::guardStandardStreams();
    TApplication::Arguments arguments(argv);
    TApplication application(arguments);
    QApplication::setApplicationName(QString::fromLatin1(mossvane::kProgramName));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(artwork::programIcon());
    app::setApplicationTitleText(QString::fromLatin1(mossvane::kProgramName));

    Tfrm_UZ_main frm_UZ_main;
    frm_UZ_main.show();
    return QApplication::exec();
}
