#pragma once
// A QR code of a text (libqrencode, error correction M) as a black-on-white image with the
// standard four-module quiet zone, `scale` pixels per module. A null image when it cannot be made.
#include <QImage>

#include <string>

namespace tandrel {

QImage qrCodeImage(const std::string& text, int scale);

} // namespace tandrel
