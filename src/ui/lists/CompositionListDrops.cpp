#include "ui/lists/CompositionListDrops.h"

#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace tandrel {

namespace {

bool isMovieOrImage(const QString& file) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    for (const QString& name : QStringList{type.name()} + type.allAncestors())
        if (name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

} // namespace

std::vector<std::filesystem::path> droppedMediaFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QString file = url.toLocalFile();
        std::error_code error;
        if (std::filesystem::is_regular_file(file.toStdString(), error) && isMovieOrImage(file))
            files.emplace_back(file.toStdString());
    }
    return files;
}

} // namespace tandrel
