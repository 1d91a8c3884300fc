#include "runtime/DiagnosticLabel.h"

#include "engine/playback/QImageRecipe.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace tandrel {

std::optional<ImageRecipe> diagnosticLabel(const std::string& text, int height) {
    if (text.empty())
        return std::nullopt;
    constexpr int margin = 10, padding = 6;
    const QString lines = QString::fromStdString(text);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignLeft, lines);
    QImage image(bounds.width() + 2 * padding, bounds.height() + 2 * padding,
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(24, 24, 48, 200)); // premultiplied: a translucent dark blue
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(padding, padding, bounds.width(), bounds.height()), Qt::AlignLeft, lines);
    painter.end();
    auto recipe = imageRecipe(image);
    if (!recipe)
        return std::nullopt;
    return recipe->transformed(Transform2D::translation(margin, height - margin - image.height()));
}

} // namespace tandrel
