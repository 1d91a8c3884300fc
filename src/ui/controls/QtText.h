#pragma once
// The model's texts (UTF-8) as Qt shows them.
#include <QString>

#include <string_view>

namespace tandrel {

inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A model text (a name the operator typed) as the title of a menu item or button, where '&' would
// mark the next character as its shortcut: shown as typed.
inline QString qtTitle(std::string_view text) {
    return qt(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace tandrel
