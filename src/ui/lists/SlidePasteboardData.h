#pragma once
// Dragged or copied slides and cue marks on the pasteboard. A slide travels as its identifier, its
// whole state record and the URLs of its base layers' media (so another document can take the slide
// in with its media); a cue mark travels as the record of the cue it stands for. Other programs get
// the rows' names as text and each slide's first media URL.
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/CueData.h"
#include "model/records/SlideState.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

class Item;
class Slide;

struct SlidePasteboardData {
    std::string id;
    SlideState data;
    std::vector<std::string> mediaURLs;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("id", self.id);
        v("data", self.data);
        v("mediaURLs", self.mediaURLs);
    }
    friend bool operator==(const SlidePasteboardData&, const SlidePasteboardData&) = default;

    // The record of `slide` as it is now; base layers without media add no URL.
    static SlidePasteboardData of(Slide& slide);
    // The folders that hold the record's local media files, in the record's order.
    std::vector<std::filesystem::path> mediaFolders() const;
};

// The private MIME types of slides and cues.
QString slidePasteboardType();
QString cuePasteboardType();

// The dragged or copied rows: slides as slide records, cue marks as their scene cue's record (a mark
// whose cue is gone is left out), their names as text, and the slides' first media URLs.
std::unique_ptr<QMimeData> slideListMimeData(const std::vector<std::shared_ptr<Item>>& items);

extern template struct Coding<SlidePasteboardData>;

} // namespace tandrel
