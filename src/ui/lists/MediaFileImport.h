#pragma once
// Copying dropped or chosen media files into a composition's media store, for the lists that make
// one row per file: the first file that cannot be copied, or a still that does not decode, stops the
// import with the reason, so that no row names a file the document lacks or a picture no screen can
// show.
//
// The main thread reads no more of a still than its header (probeStill: a few KiB however large the
// picture), which refuses what it shows cannot decode. Its pixels are decoded off the main thread,
// as its thumbnail, and the files are copied only once every still decoded: a large photograph, or
// fifty of them, never holds the window up, and a still whose pixels fail is refused then, with the
// same reason, and nothing of it is copied. The main thread copies no file's bytes either: the
// store's import worker copies them (MediaImports), and the import ends once every file is in the
// store, or with the first that could not be copied and none of them stored.
#include "model/records/SlideData_v1.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class Composition;
class MediaContainer;

// The store the composition's layers find their media in; none when it has none.
std::shared_ptr<MediaContainer> mediaContainerOf(const Composition* composition);

struct ImportedMediaFile {
    std::string name;  // the file's name without its extension
    std::string media; // the media name in the store
};

struct MediaFileImport {
    std::vector<ImportedMediaFile> files; // empty after an error
    std::optional<std::string> error;
};

// Why dropped rows (`kind`: "layer", "slide") were left out: their media could not be copied.
std::string mediaCopyFailure(const std::vector<std::string>& names, const std::string& kind);

// Calls `ended` once, on the main thread, with the outcome: before the return when it is refused at
// once (a file missing, a still's header refused), else once the decodes answered and the files
// were copied. Nothing is called after the container has gone.
void importMediaFiles(const std::vector<std::filesystem::path>& files,
                      const std::shared_ptr<MediaContainer>& container,
                      std::function<void(MediaFileImport)> ended);

// A source chosen in the media explorer, ready to become a row. A local file it names is copied
// into the store first and the record then names the copy, as rows of the file dialog do: a row
// naming a path outside the document would not travel with it. Other sources stay as chosen.
struct ChosenMediaImport {
    std::optional<SlideData_v1> record; // none after an error
    std::optional<std::string> error;
};
// `ended` as for importMediaFiles.
void importChosenMedia(SlideData_v1 record, const std::shared_ptr<MediaContainer>& container,
                       std::function<void(ChosenMediaImport)> ended);

} // namespace tandrel
