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

bool importLayerMedia(LayerState& state, const std::optional<std::string>& mediaURL,
                      MediaContainer& container) {
    if (!isFileKind(state))
        return true;
    if (auto file = mediaURL ? localFileOfURLText(*mediaURL) : std::nullopt) {
        try {
            state.media = container.importFile(*file).rawValue;
            return true;
        } catch (const std::filesystem::filesystem_error&) {
            // The record keeps its media name; whether this document holds that file decides.
        }
    }
    return holdsMedia(state, container);
}

bool importLayerMediaFromFolders(LayerState& state, const std::vector<std::filesystem::path>& folders,
                                 MediaContainer& container) {
    if (!isFileKind(state) || !state.media)
        return true;
    if (!MediaName{*state.media}.isSafeFileName())
        return false;
    for (const auto& folder : folders) {
        const auto file = folder / *state.media;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            return importLayerMedia(state, localFileURLText(file), container);
    }
    return importLayerMedia(state, std::nullopt, container);
}

} // namespace tandrel
