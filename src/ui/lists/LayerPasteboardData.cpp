#include "ui/lists/LayerPasteboardData.h"

#include "media/MediaContainer.h"
#include "model/Layer.h"
#include "model/foundation/coding/Coding.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>
#include <QUrl>

namespace tandrel {

template struct Coding<LayerPasteboardData>;

namespace {

bool isFileKind(const LayerState& state) {
    return state.kind == LayerKind::imageFile || state.kind == LayerKind::videoFile;
}

bool holdsMedia(const LayerState& state, const MediaContainer& container) {
    if (!state.media || !MediaName{*state.media}.isSafeFileName())
        return false;
    auto file = container.url(MediaName{*state.media});
    std::error_code error;
    return file && std::filesystem::is_regular_file(*file, error);
}

} // namespace

LayerPasteboardData LayerPasteboardData::of(Layer& layer) {
    LayerPasteboardData record{.id = layer.identifier(), .data = layer.state()};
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
        writer.add(layerPasteboardType(), record, record.data.name);
        if (record.mediaURL) {
            const QUrl url(QString::fromStdString(*record.mediaURL));
            if (url.isValid() && !url.scheme().isEmpty())
                urls.push_back(url);
        }
    }
    auto data = writer.mimeData();
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

std::optional<std::filesystem::path> layerMediaFile(const LayerState& state,
                                                    const std::optional<std::string>& mediaURL) {
    if (!isFileKind(state) || !mediaURL)
        return std::nullopt;
    return localFileOfURLText(*mediaURL);
}

std::optional<std::filesystem::path>
layerMediaFileInFolders(const LayerState& state, const std::vector<std::filesystem::path>& folders) {
    if (!isFileKind(state) || !state.media || !MediaName{*state.media}.isSafeFileName())
        return std::nullopt;
    for (const auto& folder : folders) {
        const auto file = folder / *state.media;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            return file;
    }
    return std::nullopt;
}

bool adoptLayerMedia(LayerState& state, const std::optional<std::string>& copied,
                     const MediaContainer& container) {
    if (!isFileKind(state))
        return true;
    if (copied) {
        state.media = *copied;
        return true;
    }
    return holdsMedia(state, container);
}

} // namespace tandrel
