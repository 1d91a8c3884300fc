#pragma once
// A picture with detail in every part, so that a part left out of a decode shows, and its JPEG
// bytes: most of them in the picture's data, so that a cut falls there.
// Header only: its users link Qt Gui, the support library does not.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace tandrel::testing {

inline QImage detailedPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(150 + (x * 7 + y * 3) % 100, (x * y) % 60, (x + y) % 60));
    return picture;
}

// Empty when the writer fails.
inline QByteArray jpegBytes(const QImage& picture, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(picture) ? bytes : QByteArray();
}

} // namespace tandrel::testing
