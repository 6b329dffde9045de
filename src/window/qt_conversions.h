#pragma once
// Conversions between the core's values and Qt's, shared by the window's pages.
#include <QImage>
#include <QString>

#include <filesystem>

#include "common/picture_bitmap.h"

namespace zelmor {

// A path the user picked, in the file system's own encoding.
[[nodiscard]] std::filesystem::path LocalPath(const QString& path);

// The picture as an opaque 32-bit image.
[[nodiscard]] QImage ToQImage(const PictureBitmap& picture);

// A "description|patterns|..." filter ("bmp,jpg|*.bmp;*.jpg") in Qt's form
// ("bmp,jpg (*.bmp *.jpg)"); empty stays empty (every file shown).
[[nodiscard]] QString QtFileFilter(const QString& filter);

}  // namespace zelmor
