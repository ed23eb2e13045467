#pragma once

// The program's own pictures, drawn in code.

#include <QPixmap>

namespace artwork {

// 48x48: a screw clamp squeezing the emblem tile; the colour of the
// bottom-left pixel is transparent.
QPixmap logo();

// 67x253, opaque; its background continues the banner gradient.
QPixmap bannerPicture();

// 16x16 list pictures: 0 a file, 1 a folder, 2 the emblem tile.
QPixmap fileIcon(int index);

} // namespace artwork
