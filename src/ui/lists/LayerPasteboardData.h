#pragma once
// A dragged layer on the pasteboard: its identifier, its state record as committed, and where its
// media could be read when it was dragged (the file in the source document's media store, or a
// stream's URL), so that another document can take the layer in with its media.
#include "media/MediaImports.h"
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/LayerState.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

class Layer;
class MediaContainer;

struct LayerPasteboardData {
    std::string id;
    LayerState data;
    std::optional<std::string> mediaURL;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("id", self.id);
        v("data", self.data);
        v("mediaURL", self.mediaURL);
    }
    friend bool operator==(const LayerPasteboardData&, const LayerPasteboardData&) = default;

    // The record of `layer` as it is now.
    static LayerPasteboardData of(Layer& layer);
};

// The private MIME type of layers.
QString layerPasteboardType();

// The dragged layers: their records, their names as text, and their media URLs.
std::unique_ptr<QMimeData> layerMimeData(const std::vector<std::shared_ptr<Layer>>& layers);

// Another document's layer record brings its media in two steps, so that the file is sought and
// copied off the main thread in between (MediaImports), where a share that stops answering holds
// no window: first where its file is sought, then the record renamed after the copy. Only video
// and image files are sought; a stream keeps its URL and is never read as a local file. None for a
// record that brings no file.
// Its file is the one its file URL names (`mediaURL`).
std::optional<MediaImports::Sought> layerMediaSought(const LayerState& state,
                                                     const std::optional<std::string>& mediaURL);
// Its file is its media name's in the first of `folders` that holds one.
std::optional<MediaImports::Sought>
layerMediaSoughtInFolders(const LayerState& state, const std::vector<std::filesystem::path>& folders);
// Has the record name the media it takes (`taken`: its copy's name, or its own that the store holds;
// none when the store holds neither). True when it names media the store holds (or names no file).
bool adoptLayerMedia(LayerState& state, const std::optional<std::string>& taken);

extern template struct Coding<LayerPasteboardData>;

} // namespace tandrel
