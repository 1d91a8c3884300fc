/*
 * Renders the diagnostic text with Qt into a padded RGBA image, shrinking the fixed-pitch font
 * while the measured text is wider than the output allows, and turns the image into an image
 * recipe shifted near the output's top-left corner.
 */
#include "runtime/DiagnosticLabel.h"

#include "engine/playback/QImageRecipe.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace tandrel {

namespace {

QRect boundsOf(const QString& lines, const QFont& font) {
    // Measured within a 4096-pixel square, with the line breaks kept.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignLeft, lines);
}

} // namespace

std::optional<ImageRecipe> diagnosticLabel(const std::string& text, int width, int height) {
    if (text.empty())
        return std::nullopt;
    constexpr int margin = 10, padding = 6;
    const QString lines = QString::fromStdString(text);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QRect bounds = boundsOf(lines, font);
    const int room = width - 2 * (margin + padding);
    for (int pixels = QFontInfo(font).pixelSize(); bounds.width() > room && pixels > 1;) {
        // Each step scales by room over width and drops at least one pixel; e.g. 16 px, room 1888
        // and width 2360 give 12 px. At 1 px the loop stops even if the text is still too wide.
        pixels = std::max(1, std::min(pixels - 1, pixels * room / bounds.width()));
        font.setPixelSize(pixels);
        bounds = boundsOf(lines, font);
    }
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
    // The vertical shift puts the image's top edge 10 pixels below the top of an output whose
    // origin is the bottom left.
    return recipe->transformed(Transform2D::translation(margin, height - margin - image.height()));
}

} // namespace tandrel
