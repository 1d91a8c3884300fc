#pragma once
// A dragged layer on the pasteboard: its identifier, its state record as committed, and where its
// media could be read when it was dragged (the file in the source document's media store, or a
// stream's URL), so that another document can take the layer in with its media.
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

// Another document's layer record brings its media in two steps, so that the copy runs off the main
// thread in between (MediaImports): first the local file to copy, then the record renamed after
// the copy. Only video and image files named by a file URL are copied; a stream keeps its URL and
// is never read as a local file.
std::optional<std::filesystem::path> layerMediaFile(const LayerState& state,
                                                    const std::optional<std::string>& mediaURL);
// The file of the record's media name in the first of `folders` that holds it.
std::optional<std::filesystem::path>
layerMediaFileInFolders(const LayerState& state, const std::vector<std::filesystem::path>& folders);
// Has the record name its copy (`copied`; none when there was no file or its copy failed, and the
// record keeps its media name). True when the record names media `container` holds afterwards (or
// names no file at all).
bool adoptLayerMedia(LayerState& state, const std::optional<std::string>& copied,
                     const MediaContainer& container);

extern template struct Coding<LayerPasteboardData>;

} // namespace tandrel
