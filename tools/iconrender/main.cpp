// mossvane-iconrender: writes the program's icon, the drawing the window
// shows, as an icon theme tree for the desktop:
//   <folder>/hicolor/<n>x<n>/apps/mossvane.png for each size
//   <folder>/hicolor/scalable/apps/mossvane.svg
// or, with --ico, as one Windows icon file that holds every size.
#include "app/artwork.h"

#include <QBuffer>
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

// An .ico file: a directory of every size, each image stored as PNG, which
// Windows reads since Vista.
QByteArray icoFile()
{
    QList<QByteArray> images;
    for (int size : artwork::kProgramIconSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!artwork::programIconImage(size).save(&buffer, "PNG"))
            return {};
        images.append(png);
    }
    QByteArray ico;
    auto put16 = [&ico](int value) {
        ico.append(static_cast<char>(value & 0xff));
        ico.append(static_cast<char>((value >> 8) & 0xff));
    };
    auto put32 = [&put16](qsizetype value) {
        put16(static_cast<int>(value & 0xffff));
        put16(static_cast<int>((value >> 16) & 0xffff));
    };
    put16(0); // reserved
    put16(1); // an icon, not a cursor
    put16(static_cast<int>(images.size()));
    qsizetype offset = 6 + 16 * images.size();
    int index = 0;
    for (int size : artwork::kProgramIconSizes) {
        const QByteArray& png = images[index++];
        const int side = size >= 256 ? 0 : size; // 0 stands for 256
        ico.append(static_cast<char>(side));
        ico.append(static_cast<char>(side));
        ico.append('\0'); // no palette
        ico.append('\0');
        put16(1);  // colour planes
        put16(32); // bits per pixel
        put32(png.size());
        put32(offset);
        offset += png.size();
    }
    for (const QByteArray& png : images)
        ico.append(png);
    return ico;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen; a build machine has none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--ico") {
        const QByteArray ico = icoFile();
        if (ico.isEmpty() || !writeFile(QFile::decodeName(argv[2]), ico)) {
            std::fprintf(stderr, "mossvane-iconrender: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: mossvane-iconrender <folder> | --ico <file>\n");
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
