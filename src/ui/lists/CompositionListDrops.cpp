/*
 * Picks from a drag's URLs the local files whose name extensions mark them as movies or images,
 * without opening them. URLs that are not local files are skipped, and the dropped order is kept.
 */
#include "ui/lists/CompositionListDrops.h"

#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace tandrel {

namespace {

// By its name alone: the file is neither opened nor looked at.
bool isMovieOrImage(const QString& file) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    // Ancestor types count too, so a type that derives from a video or image type passes.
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
        if (isMovieOrImage(file))
            files.emplace_back(file.toStdString());
    }
    return files;
}

} // namespace tandrel
