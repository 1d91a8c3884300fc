/*
 * Renders named symbols as tinted pixmaps and icons from SVG files under the ":/symbols/" Qt
 * resource, registering that resource on first use. A battery name is parsed into a level and a
 * charging flag and drawn as the "battery" outline plus a fill and a bolt; any other name draws
 * its SVG when the resource exists. Unless the name is one of the two test patterns, every painted
 * pixel is then recoloured with the tint. symbolPixmap caches each drawing in QPixmapCache, and
 * symbolIcon gathers pixmaps at several sizes and ratios.
 */
#include "ui/controls/SymbolIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <charconv>
#include <optional>
#include <string>

// The pictures are compiled into this static library; naming their initialiser keeps the linker
// from dropping them.
static void registerSymbolResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this wrapper sits at file
    // scope.
    Q_INIT_RESOURCE(symbols);
}

namespace tandrel {

namespace {

// A level's fill is level / 28 of the full width.
constexpr int batteryLevels = 28; // "battery-0" (empty) to "battery-28" (full)

struct BatteryName {
    int level;
    bool charging;
};

// "battery-<level>" or "battery-<level>-charging", the level within 0...28.
std::optional<BatteryName> parseBatteryName(std::string_view name) {
    constexpr std::string_view prefix = "battery-", chargingSuffix = "-charging";
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    // "battery-27-charging" loses its prefix to give "27-charging", then its suffix to give "27"
    // with charging set.
    const bool charging = name.ends_with(chargingSuffix);
    if (charging)
        name.remove_suffix(chargingSuffix.size());
    int level = -1;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), level);
    // from_chars must consume the whole rest, so "battery-27x", "battery-" and "battery-29" are
    // rejected and fall back to the SVG lookup; a bare "battery" lacks the prefix and draws as a
    // plain SVG.
    if (error != std::errc() || end != name.data() + name.size() || level < 0 || level > batteryLevels)
        return std::nullopt;
    return BatteryName{level, charging};
}

QString symbolResource(std::string_view name) {
    // A function-local static runs the registration once, on the first lookup of any symbol.
    static const bool registered = (registerSymbolResources(), true);
    (void)registered;
    return QStringLiteral(":/symbols/") + QString::fromUtf8(name.data(), qsizetype(name.size())) +
           QStringLiteral(".svg");
}

// Test patterns show their colours; everything else is a one-colour template.
bool keepsOwnColours(std::string_view name) {
    return name == "TargetColor" || name == "TargetGrayscale";
}

void drawSvg(QPainter& painter, const QString& resource, const QRectF& bounds) {
    QSvgRenderer renderer(resource);
    renderer.render(&painter, bounds);
}

// The battery outline filled to its level, with a bolt cut out while charging (in 24-unit symbol
// coordinates, scaled to `bounds`).
void drawBattery(QPainter& painter, BatteryName battery, const QRectF& bounds) {
    drawSvg(painter, symbolResource("battery"), bounds);
    painter.save();
    painter.translate(bounds.topLeft());
    painter.scale(bounds.width() / 24.0, bounds.height() / 24.0);
    const double fullWidth = 13.8;
    // Multiplying by fullWidth first keeps the division in floating point: level 14 fills 13.8 *
    // 14 / 28 = 6.9 units, from x 4.1 to 11.0.
    painter.fillRect(QRectF(4.1, 9.1, fullWidth * battery.level / batteryLevels, 5.8), Qt::black);
    if (battery.charging) {
        QPainterPath bolt;
        bolt.moveTo(12.2, 5.6);
        bolt.lineTo(7.6, 12.6);
        bolt.lineTo(10.9, 12.6);
        bolt.lineTo(9.8, 18.4);
        bolt.lineTo(14.4, 11.4);
        bolt.lineTo(11.1, 11.4);
        bolt.closeSubpath();
        // Clear mode erases a 1.6-unit band along the bolt's outline, through the fill and the
        // outline beneath; the bolt is then filled normally, so it stands apart from the fill by a
        // transparent gap.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.strokePath(bolt, QPen(Qt::black, 1.6));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillPath(bolt, Qt::black);
    }
    painter.restore();
}

QPixmap drawSymbol(std::string_view name, QSize size, const QColor& tint, qreal devicePixelRatio) {
    // The image is sized in device pixels (16 x 16 at ratio 2 gives 32 x 32); setting the ratio
    // keeps painter coordinates in device-independent units, which is why `bounds` uses `size`.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    // Battery names are checked first, so a resource file named like "battery-5" is never drawn.
    if (auto battery = parseBatteryName(name))
        drawBattery(painter, *battery, bounds);
    else if (QFile::exists(symbolResource(name)))
        drawSvg(painter, symbolResource(name), bounds);
    // An unknown name has drawn nothing, so the fill below leaves the image fully transparent.
    if (!keepsOwnColours(name)) {
        // SourceIn keeps each pixel's alpha and replaces its colour with the tint, so antialiased
        // edges survive and the tint's own alpha multiplies in.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(bounds, tint);
    }
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

QColor textColour() {
    return QGuiApplication::palette().color(QPalette::Text);
}

} // namespace

bool hasSymbol(std::string_view name) {
    return parseBatteryName(name) || QFile::exists(symbolResource(name));
}

QPixmap symbolPixmap(std::string_view name, QSize size, const QColor& tint, qreal devicePixelRatio) {
    // The key holds the tint's full rgba, so tints that differ only in alpha are cached apart.
    const QString key = QStringLiteral("symbol:%1:%2x%3:%4:%5")
                            .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint.rgba())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    // QPixmapCache may evict entries; a missing one is simply drawn again and reinserted.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = drawSymbol(name, size, tint, devicePixelRatio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon symbolIcon(std::string_view name, const QColor& tint) {
    return symbolIcon(name, tint, tint);
}

QIcon symbolIcon(std::string_view name, const QColor& tint, const QColor& selectedTint) {
    // An invalid tint is resolved to the palette's text colour at call time, so an icon keeps that
    // colour if the palette later changes.
    const QColor colour = tint.isValid() ? tint : textColour();
    const QColor selected = selectedTint.isValid() ? selectedTint : textColour();
    QIcon icon;
    // Four sizes at ratios 1 and 2 give eight normal pixmaps, plus eight selected ones when the
    // tints differ.
    for (int side : {16, 20, 24, 32})
        for (qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(symbolPixmap(name, QSize(side, side), colour, ratio));
            if (selected != colour)
                icon.addPixmap(symbolPixmap(name, QSize(side, side), selected, ratio), QIcon::Selected);
        }
    return icon;
}

} // namespace tandrel
