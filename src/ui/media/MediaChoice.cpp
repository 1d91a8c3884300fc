/*
 * Turns an explorer choice into a version-1 layer record. Every kind goes through
 * chosenLayerRecord, which sets the shared defaults; URLs and files first get their layer kind
 * from the path's suffix, its file name and whether the URL is local.
 */
#include "ui/media/MediaChoice.h"

#include "media/StillImageKinds.h"
#include "media/server/MimeTypes.h"
#include "model/foundation/Identifiers.h"

#include <QFileInfo>

namespace tandrel::MediaChoice {

namespace {

SlideData_v1 chosenLayerRecord(LayerKind kind, std::string name, std::string media) {
    SlideData_v1 record;
    record._kind = kind;
    // A new random identifier on each call, so choosing the same source twice gives two records
    // with different identifiers.
    record.identifier = randomIdentifier(7);
    record.name = std::move(name);
    record.mediaIdentifier = std::move(media);
    record.scalingMode = "fit";
    record.loop = true;
    return record;
}

LayerKind layerKindForUrl(const QUrl& url) {
    // Playlist suffixes are checked before anything else; e.g. "show.M3U8" lowercases to "m3u8"
    // and is a stream without the file-name checks.
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    if (suffix == "m3u8" || suffix == "m3u")
        return LayerKind::videoStream;
    const std::string fileName = url.fileName().toStdString();
    if (isImageTypeName(fileName))
        return LayerKind::imageFile;
    if (contentTypeForFileName(fileName).starts_with("video/"))
        return LayerKind::videoFile;
    // A name none of the checks recognise falls through to here: a local file becomes a video
    // file, a network URL a stream.
    return url.isLocalFile() ? LayerKind::videoFile : LayerKind::videoStream;
}

} // namespace

SlideData_v1 ndiRecord(const std::string& sourceName) {
    return chosenLayerRecord(LayerKind::videoNDI, sourceName, sourceName);
}

SlideData_v1 captureRecord(const std::string& deviceName, const std::string& params) {
    return chosenLayerRecord(LayerKind::videoCapture, deviceName, params);
}

SlideData_v1 urlRecord(const QUrl& url) {
    QString name = QFileInfo(url.path()).completeBaseName();
    // A URL whose path has no base name, such as a bare host address, is named after the host.
    if (name.isEmpty())
        name = url.host();
    return chosenLayerRecord(layerKindForUrl(url), name.toStdString(),
                             url.toString(QUrl::FullyEncoded).toStdString());
}

SlideData_v1 fileRecord(const QString& path) {
    // The local path becomes a file URL, so the record's media is that URL's encoded form, not the
    // plain path.
    return urlRecord(QUrl::fromLocalFile(path));
}

} // namespace tandrel::MediaChoice
