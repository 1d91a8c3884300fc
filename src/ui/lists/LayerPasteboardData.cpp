/*
 * Builds the pasteboard record of a layer and writes dragged layers into MIME data as private
 * records, their names as text, and their media URLs. On the receiving side it decides where a
 * file-backed layer's media should be sought, either from its URL or within given folders. Once
 * the copy is done, adoptLayerMedia writes the resulting media name into the state.
 */
#include "ui/lists/LayerPasteboardData.h"

#include "media/MediaContainer.h"
#include "model/Layer.h"
#include "model/foundation/coding/Coding.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>
#include <QUrl>

namespace tandrel {

// The explicit instantiation matches the extern template declaration, so the coding is compiled
// once.
template struct Coding<LayerPasteboardData>;

namespace {

// Only image and video files have media that is sought and copied.
bool isFileKind(const LayerState& state) {
    return state.kind == LayerKind::imageFile || state.kind == LayerKind::videoFile;
}

} // namespace

LayerPasteboardData LayerPasteboardData::of(Layer& layer) {
    LayerPasteboardData record{.id = layer.identifier(), .data = layer.state()};
    // A local path is stored as file-URL text, and any other location keeps its string as it is.
    if (auto location = layer.mediaURL()) {
        if (const auto* file = std::get_if<std::filesystem::path>(&*location))
            record.mediaURL = localFileURLText(*file);
        else
            record.mediaURL = std::get<std::string>(*location);
    }
    return record;
}

QString layerPasteboardType() {
    return pasteboardType("Layer");
}

std::unique_ptr<QMimeData> layerMimeData(const std::vector<std::shared_ptr<Layer>>& layers) {
    PasteboardWriter writer;
    QList<QUrl> urls;
    for (const auto& layer : layers) {
        const LayerPasteboardData record = LayerPasteboardData::of(*layer);
        // Each layer adds its own record, with the layer's name as its text.
        writer.add(layerPasteboardType(), record, record.data.name);
        if (record.mediaURL) {
            const QUrl url(QString::fromStdString(*record.mediaURL));
            // Only URLs with a scheme go to the uri list, so a text without a scheme is left out.
            if (url.isValid() && !url.scheme().isEmpty())
                urls.push_back(url);
        }
    }
    auto data = writer.mimeData();
    // URLs are set only when there are some, so no empty uri list is written.
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

std::optional<MediaImports::Sought> layerMediaSought(const LayerState& state,
                                                     const std::optional<std::string>& mediaURL) {
    // Returns none for kinds that are not files, or for a file layer that names no media.
    if (!isFileKind(state) || !state.media)
        return std::nullopt;
    MediaImports::Sought sought;
    // The file named by a file URL is the place sought. The media name is kept only when it is a
    // safe single file name.
    if (auto file = mediaURL ? localFileOfURLText(*mediaURL) : std::nullopt)
        sought.places.push_back(std::move(*file));
    if (MediaName{*state.media}.isSafeFileName())
        sought.name = MediaName{*state.media};
    return sought;
}

std::optional<MediaImports::Sought>
layerMediaSoughtInFolders(const LayerState& state, const std::vector<std::filesystem::path>& folders) {
    if (!isFileKind(state) || !state.media)
        return std::nullopt;
    MediaImports::Sought sought;
    // A name that is not one file name would reach out of the folders: neither sought nor held.
    if (!MediaName{*state.media}.isSafeFileName())
        return sought;
    // One candidate per folder, in the folders' order.
    for (const auto& folder : folders)
        sought.places.push_back(folder / *state.media);
    sought.name = MediaName{*state.media};
    return sought;
}

bool adoptLayerMedia(LayerState& state, const std::optional<std::string>& taken) {
    // Kinds that are not files always succeed unchanged. A file layer without a taken name fails
    // and leaves its state as it was.
    if (!isFileKind(state))
        return true;
    if (!taken)
        return false;
    state.media = *taken;
    return true;
}

} // namespace tandrel
