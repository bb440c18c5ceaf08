/*
 * Reads a BMP strip of user button pictures into 16 x 16 tiles and makes their pink pixels
 * transparent; the result says whether the file was missing, unreadable, too large or loaded.
 */
#include "frame/UserImages.h"

#include <QFile>

UserImages LoadUserImages(const QString& path) {
    UserImages loaded;
    QFile file(path);
    if (!file.exists()) {
        return loaded;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.result = UserImagesResult::Unreadable;
        return loaded;
    }
    if (file.size() > kMaxUserImagesBytes) {
        loaded.result = UserImagesResult::TooLarge;
        return loaded;
    }
    QImage strip;
    if (!strip.loadFromData(file.readAll(), "BMP") || strip.width() < 16 || strip.height() < 16) {
        loaded.result = UserImagesResult::Unreadable;
        return loaded;
    }
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // Only whole tiles are cut: a strip 40 pixels wide gives tiles at x 0 and 16 and drops its
    // last 8 columns, and rows below the 16th are never read.
    for (int x = 0; x + 16 <= strip.width(); x += 16) {
        QImage tile = strip.copy(x, 0, 16, 16);
        // The strip's pink stands for transparency, as in the tool bar's own bitmaps.
        for (int y = 0; y < 16; ++y) {
            auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int i = 0; i < 16; ++i) {
                if ((line[i] & 0xffffff) == 0xff00ff) {
                    line[i] = 0;
                }
            }
        }
        loaded.images.push_back(tile);
    }
    loaded.result = UserImagesResult::Loaded;
    return loaded;
}
