#pragma once

// The program's own pictures, drawn in code. Each is drawn for a device pixel
// ratio (0: the application's), so that it stays sharp on a scaled screen;
// its logical size is the one given here.

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace artwork {

// 48x48: a screw clamp squeezing the emblem tile; the colour of the
// bottom-left pixel is transparent.
QPixmap logo(qreal ratio = 0);

// 67x253, opaque; its background continues the banner gradient.
QPixmap bannerPicture(qreal ratio = 0);

// 16x16 list pictures: 0 a file, 1 a folder, 2 the emblem tile.
QPixmap fileIcon(int index, qreal ratio = 0);

// The program's icon: the logo's drawing on a transparent background, at
// the sizes a desktop asks for, and the same drawing as SVG.
inline constexpr int kProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
QImage programIconImage(int size);
QIcon programIcon();
QByteArray programIconSvg();

} // namespace artwork
