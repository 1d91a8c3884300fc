/*
 * Decodes image files with Qt, turning each image by its stored orientation and converting it to
 * renderedImageFormat. Thumbnails ask the decoder for a size whose longer side is at most the
 * bound, then scale down anything that still comes out larger.
 */
#include "media/ImageDecoding.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace tandrel {

namespace {

QString qtPath(const std::filesystem::path& file) {
    return QFile::decodeName(file.c_str());
}

std::optional<QImage> read(QImageReader& reader) {
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(renderedImageFormat);
}

} // namespace

QSize sizeFitting(QSize size, int maximumSide) {
    const int longer = std::max(size.width(), size.height());
    // Sizes already within bounds come back unchanged, as do empty or invalid ones whose longer
    // side is zero or less.
    if (longer <= maximumSide || longer <= 0)
        return size;
    auto scale = [&](int side) {
        // Rounds to the nearest pixel in 64 bits, so side × maximumSide × 2 cannot overflow. For
        // example, 4000×3000 at 1000 gives (8,000,000+4000)/8000 = 1000 and (6,000,000+4000)/8000
        // = 750. A side that rounds to 0 is kept at 1.
        const qint64 rounded =
            (static_cast<qint64>(side) * maximumSide * 2 + longer) / (2 * static_cast<qint64>(longer));
        return std::max(1, static_cast<int>(rounded));
    };
    return {scale(size.width()), scale(size.height())};
}

std::optional<QImage> decodeImageFile(const std::filesystem::path& file) {
    QImageReader reader(qtPath(file));
    reader.setAutoTransform(true);
    return read(reader);
}

std::optional<QImage> imageFileThumbnail(const std::filesystem::path& file, int maximumSide) {
    QImageReader reader(qtPath(file));
    reader.setAutoTransform(true);
    // The size as stored; the orientation turns the scaled image afterwards, which keeps the
    // longer side within bounds either way. Decoders that can decode smaller (JPEG) do so.
    const QSize stored = reader.size();
    if (stored.isValid())
        reader.setScaledSize(sizeFitting(stored, maximumSide));
    auto image = read(reader);
    if (!image)
        return std::nullopt;
    // Reached when the stored size was unknown or the decoder ignored the scaled size.
    if (std::max(image->width(), image->height()) > maximumSide)
        *image = image->scaled(sizeFitting(image->size(), maximumSide), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    return image;
}

} // namespace tandrel
