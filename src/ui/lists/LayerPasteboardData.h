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

// Brings the media of a layer record from another document into `container`, renaming the record's
// media after the copy. Only video and image files named by a file URL are copied; a stream keeps
// its URL and is never read as a local file; a file that cannot be copied leaves the record as it
// was. True when the record names media `container` holds afterwards (or names no file at all).
bool importLayerMedia(LayerState& state, const std::optional<std::string>& mediaURL,
                      MediaContainer& container);
// The same from the first of `folders` that holds the record's media file.
bool importLayerMediaFromFolders(LayerState& state, const std::vector<std::filesystem::path>& folders,
                                 MediaContainer& container);

extern template struct Coding<LayerPasteboardData>;

} // namespace tandrel
