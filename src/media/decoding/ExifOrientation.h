#pragma once
// The orientation tag that PNG (its eXIf chunk) and WebP (its EXIF chunk) carry as JPEG and TIFF
// do, which Qt's readers of those two formats do not apply.

#include <QImage>

class QIODevice;

namespace tandrel {

// The EXIF orientation (1 to 8) of the PNG or WebP file `device` reads from its start; 1 when it
// carries none or is of another kind. Reads only chunk headers up to the tag's chunk.
int containerExifOrientation(QIODevice& device);

// `image` as shown under the EXIF orientation: mirrored or flipped first, then turned.
QImage orientedImage(QImage image, int orientation);

} // namespace tandrel
