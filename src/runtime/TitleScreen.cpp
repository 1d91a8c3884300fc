/*
 * Paints the title screen and the countdown panel with Qt into premultiplied RGBA images and turns
 * them into image recipes. A plain black or clear recipe stands in when there is nothing to paint
 * or the conversion fails.
 */
#include "runtime/TitleScreen.h"

#include "engine/playback/QImageRecipe.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace tandrel {

ImageRecipe titleScreen(const std::string& title, const std::string& identification, int width, int height) {
    const ImageRecipe black =
        ImageRecipe::constantColor(Color::black()).cropped(Rect{0, 0, double(width), double(height)});
    // With no text or no area, this returns the black recipe of that size without painting
    // anything.
    if ((title.empty() && identification.empty()) || width <= 0 || height <= 0)
        return black;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font = painter.font();
    // The title is a twentieth of the height, at least 12 px: 54 px on a 1080-pixel picture. The
    // name is a tenth, 108 px, centred in the top third.
    font.setPixelSize(std::max(12, height / 20));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromStdString(title));
    font.setPixelSize(std::max(16, height / 10));
    painter.setFont(font);
    painter.drawText(QRect(0, 0, width, height / 3), Qt::AlignCenter, QString::fromStdString(identification));
    painter.end();
    return imageRecipe(image).value_or(black);
}

ImageRecipe countdownPanel(const std::string& text, const CountdownSymbolLook& look, int width) {
    constexpr int side = 120, margin = 20;
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 40, 40, 220));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(image.rect(), 16, 16);
    QFont font = painter.font();
    // Text longer than one byte is drawn at 32 px, and a single character at 64 px.
    font.setPixelSize(text.size() > 1 ? 32 : 64);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setOpacity(look.opacity);
    // Translate, scale, translate back: this scales about the box's centre (60, 60) rather than
    // its corner.
    painter.translate(side / 2.0, side / 2.0);
    painter.scale(look.scale, look.scale);
    painter.translate(-side / 2.0, -side / 2.0);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromStdString(text));
    painter.end();
    const ImageRecipe panel =
        imageRecipe(image).value_or(ImageRecipe::constantColor(Color::clear()).cropped(Rect{}));
    // The 120-pixel box is offset to x = width − 140, y = 20, which is 1780 across on a 1920-pixel
    // picture.
    return panel.transformed(Transform2D::translation(width - margin - side, margin));
}

} // namespace tandrel
