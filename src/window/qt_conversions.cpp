/*
 * Converts user-picked paths, core pictures and "description|patterns" filters into the forms Qt
 * and the file system take; the functions share no state.
 */
#include "window/qt_conversions.h"

#include <QFile>
#include <QStringList>

namespace zelmor {

std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QImage ToQImage(const PictureBitmap& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* in = picture.Row(y);
        // Each source pixel is three bytes read as red, green, blue; qRgb makes the pixel opaque.
        for (int x = 0; x < picture.width; ++x, in += 3) line[x] = qRgb(in[0], in[1], in[2]);
    }
    return image;
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList entries;
    // Parts are taken in pairs, so a trailing description without patterns is dropped.
    for (int k = 0; k + 1 < parts.size(); k += 2)
        entries << parts[k] + " (" + QString(parts[k + 1]).replace(';', ' ') + ")";
    return entries.join(";;");
}

}  // namespace zelmor
