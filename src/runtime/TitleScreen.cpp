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
    if ((title.empty() && identification.empty()) || width <= 0 || height <= 0)
        return black;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font = painter.font();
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

} // namespace tandrel
