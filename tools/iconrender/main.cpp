// mossvane-iconrender: writes the program's icon, the drawing the window
// shows, as an icon theme tree for the desktop:
//   <folder>/hicolor/<n>x<n>/apps/mossvane.png for each size
//   <folder>/hicolor/scalable/apps/mossvane.svg
#include "app/artwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

bool makeFolder(const QString& path)
{
    if (QDir().mkpath(path))
        return true;
    std::fprintf(stderr, "mossvane-iconrender: cannot create %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen; a build machine has none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mossvane-iconrender <folder>\n");
        return 2;
    }
    const QString root = QFile::decodeName(argv[1]) + QStringLiteral("/hicolor/");

    for (int size : artwork::kProgramIconSizes) {
        const QString folder = root + QStringLiteral("%1x%1/apps/").arg(size);
        if (!makeFolder(folder))
            return 1;
        if (!artwork::programIconImage(size).save(folder + QStringLiteral("mossvane.png"), "PNG")) {
            std::fprintf(stderr, "mossvane-iconrender: cannot write %smossvane.png\n", qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = root + QStringLiteral("scalable/apps/");
    if (!makeFolder(scalable))
        return 1;
    if (!writeFile(scalable + QStringLiteral("mossvane.svg"), artwork::programIconSvg())) {
        std::fprintf(stderr, "mossvane-iconrender: cannot write %smossvane.svg\n", qPrintable(scalable));
        return 1;
    }
    return 0;
}
