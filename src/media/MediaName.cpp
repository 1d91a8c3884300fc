#include "media/MediaName.h"

#include <QString>

namespace tandrel {

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > maximumFileNameBytes || name == "." || name == "..")
        return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    // Invalid UTF-8 would not survive the round trip through the path and URL layers unchanged.
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QByteArray back = text.toUtf8();
    return std::string_view(back.constData(), static_cast<std::size_t>(back.size())) == name;
}

bool MediaName::isSafeFileName() const {
    return tandrel::isSafeFileName(rawValue);
}

} // namespace tandrel
