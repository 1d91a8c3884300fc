/*
 * Matches names against the fixed extension list by lower-casing what follows the last dot, widens
 * the test through Qt's MIME database by extension alone, and joins the list into a file-chooser
 * filter.
 */
#include "media/StillImageKinds.h"

#include <QMimeDatabase>

#include <algorithm>
#include <cctype>

namespace tandrel {

bool isStillImageName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder, as in "a.b/c", so such a name has no
    // extension.
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return false;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(stillImageExtensions.begin(), stillImageExtensions.end(), extension) !=
           stillImageExtensions.end();
}

bool isImageTypeName(std::string_view fileName) {
    if (isStillImageName(fileName))
        return true;
    const QString name = QString::fromUtf8(fileName.data(), qsizetype(fileName.size()));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type is what the database gives when nothing matches, so it does not count as an
    // image.
    return type.isValid() && !type.isDefault() && type.name().startsWith(QLatin1String("image/"));
}

std::string stillImageNamePatterns() {
    std::string patterns;
    for (const std::string_view extension : stillImageExtensions)
        patterns += (patterns.empty() ? "*." : " *.") + std::string(extension);
    return patterns;
}

} // namespace tandrel
