#pragma once
// The pictures of lists, buttons and inspectors, keyed by their symbol names ("play.fill",
// "thermometer.high", "battery-27-charging", ...) and drawn from SVGs shipped with the program, so no
// icon theme is needed. Symbols are tinted with the colour asked for (the palette's text colour by
// default); the test-pattern pictures keep their own colours. A name the program does not ship
// draws an empty picture.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <string_view>

namespace tandrel {

// Whether the program ships a picture of that name.
bool hasSymbol(std::string_view name);

// The picture at `size` (device-independent pixels) for a screen of `devicePixelRatio`; drawn once
// per name, size, tint and ratio.
QPixmap symbolPixmap(std::string_view name, QSize size, const QColor& tint, qreal devicePixelRatio = 1.0);

// The picture as an icon at the usual list and button sizes, tinted with `tint` (invalid: the
// application palette's text colour).
QIcon symbolIcon(std::string_view name, const QColor& tint = {});
// The same, drawn in `selectedTint` on a selected row (where the tint may be the selection's colour).
QIcon symbolIcon(std::string_view name, const QColor& tint, const QColor& selectedTint);

} // namespace tandrel
