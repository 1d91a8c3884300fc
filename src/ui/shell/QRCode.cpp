/*
 * Renders text as a QR code: the white image is sized for the code plus its quiet zone, and each
 * dark module becomes a scale-by-scale black square.
 */
#include "ui/shell/QRCode.h"

#include <qrencode.h>

#include <memory>

namespace tandrel {

QImage qrCodeImage(const std::string& text, int scale) {
    if (text.empty() || scale < 1)
        return {};
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                    QRcode_free);
    if (!code)
        return {};
    constexpr int quietZone = 4;
    // A 21-module code at scale 4 gives 29 modules, a 116-pixel square.
    const int modules = code->width + 2 * quietZone;
    QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of each byte marks a dark module.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                auto* line = image.scanLine((y + quietZone) * scale + dy);
                std::fill_n(line + (x + quietZone) * scale, scale, 0);
            }
        }
    return image;
}

} // namespace tandrel
