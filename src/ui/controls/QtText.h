#pragma once
// The model's texts (UTF-8) as Qt shows them.
#include <QString>

#include <string_view>

namespace tandrel {

inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace tandrel
