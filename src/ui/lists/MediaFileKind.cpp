/*
 * Maps a media file name to a layer kind: names without an extension play as video, still-image
 * names become image files, a fixed table of video and playlist extensions answers next, and the
 * MIME database, matched by extension only, decides the rest, defaulting to video.
 */
#include "ui/lists/MediaFileKind.h"

#include "media/StillImageKinds.h"
#include "ui/controls/QtText.h"

#include <QMimeDatabase>

#include <array>
#include <utility>

namespace tandrel {

namespace {

constexpr std::array<std::pair<std::string_view, LayerKind>, 13> knownExtensions{{
    {"mov", LayerKind::videoFile},
    {"mp4", LayerKind::videoFile},
    {"m4v", LayerKind::videoFile},
    {"mkv", LayerKind::videoFile},
    {"webm", LayerKind::videoFile},
    {"avi", LayerKind::videoFile},
    {"mpg", LayerKind::videoFile},
    {"mpeg", LayerKind::videoFile},
    {"ts", LayerKind::videoFile},
    {"mxf", LayerKind::videoFile},
    {"m3u8", LayerKind::videoStream},
    {"m3u", LayerKind::videoStream},
    {"pls", LayerKind::videoStream},
}};

bool isPlaylist(const QMimeType& type) {
    // The type and all its ancestors are checked, so a subtype of a playlist type counts as a
    // playlist.
    for (const QString& name : QStringList{type.name()} + type.allAncestors())
        if (name.contains(QLatin1String("mpegurl")) || name.contains(QLatin1String("playlist")) ||
            name == QLatin1String("audio/x-scpls"))
            return true;
    return false;
}

LayerKind kindFromMimeDatabase(const QString& fileName) {
    // MatchExtension keeps the lookup to the name, so no file is opened.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return LayerKind::videoFile;
    if (type.name().startsWith(QLatin1String("video/")) || type.inherits(QStringLiteral("video/mp4")))
        return LayerKind::videoFile;
    if (isPlaylist(type))
        return LayerKind::videoStream;
    if (isImageTypeName(fileName.toStdString()))
        return LayerKind::imageFile;
    return LayerKind::videoFile;
}

} // namespace

LayerKind layerKindForMediaName(std::string_view mediaName) {
    const QString name = qt(mediaName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A slash after the last dot means the dot lies in a folder name, as in "clips.v2/intro", so
    // the file itself has no extension.
    if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return LayerKind::videoFile;
    if (isStillImageName(mediaName))
        return LayerKind::imageFile;
    // Lowercased so that "CLIP.MOV" matches "mov".
    const QByteArray extension = name.mid(dot + 1).toLower().toUtf8();
    for (const auto& [known, kind] : knownExtensions)
        if (extension == QByteArray(known.data(), qsizetype(known.size())))
            return kind;
    return kindFromMimeDatabase(name);
}

} // namespace tandrel
