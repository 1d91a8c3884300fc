#pragma once
// A picture of one colour, encoded as PNG bytes: what a test's HTTP server serves as a still.
// Header only: its users link Qt Gui, the support library does not.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <string>

namespace tandrel::testing {

inline std::string pngPicture(const QColor& colour, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace tandrel::testing
