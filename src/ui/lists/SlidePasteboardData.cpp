/*
 * Builds the pasteboard form of slide-list rows. `of` snapshots a slide's identifier, its state
 * and one media URL per base layer that has media, taken from each layer's own pasteboard record.
 * `mediaFolders` turns those URLs back into the parent folders of local files. `slideListMimeData`
 * writes one record per slide or cue mark through the pasteboard writer, then adds the slides'
 * first media URLs for other programs.
 */
#include "ui/lists/SlidePasteboardData.h"

#include "model/Composition.h"
#include "model/CueMark.h"
#include "model/EnclosingScene.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/coding/Coding.h"
#include "ui/lists/LayerPasteboardData.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>
#include <QUrl>

namespace tandrel {

// Explicit instantiation that matches the extern template declaration, so other files link to this
// single instance of the record's coding.
template struct Coding<SlidePasteboardData>;

namespace {

// The record of the scene cue a mark stands for; none when the mark's composition, scene or cue is
// gone.
std::optional<CueData> cueRecord(const CueMark& mark) {
    // Each step gives null or nullopt when the one before did, so a mark without a composition, a
    // composition without an enclosing scene, or a scene that no longer names the cue all end with
    // no record.
    auto composition = mark.composition();
    auto scene = composition ? composition->enclosingScene() : nullptr;
    auto name = scene ? scene->cueName(mark.identifier()) : std::nullopt;
    if (!name)
        return std::nullopt;
    return CueData{.identifier = mark.identifier(), .name = *name};
}

} // namespace

SlidePasteboardData SlidePasteboardData::of(Slide& slide) {
    SlidePasteboardData record{.id = slide.identifier(), .data = slide.state()};
    // Layers are taken in the order baseLayers iterates; a layer whose record has no mediaURL adds
    // nothing, so mediaURLs can be shorter than the layer count.
    for (const auto& [identifier, layer] : slide.baseLayers())
        if (auto url = LayerPasteboardData::of(*layer).mediaURL)
            record.mediaURLs.push_back(std::move(*url));
    return record;
}

std::vector<std::filesystem::path> SlidePasteboardData::mediaFolders() const {
    std::vector<std::filesystem::path> folders;
    // URL texts that do not name a local file are skipped, and folders are not merged, so two
    // files in one folder give that folder twice.
    for (const auto& text : mediaURLs)
        if (auto file = localFileOfURLText(text))
            folders.push_back(file->parent_path());
    return folders;
}

QString slidePasteboardType() {
    return pasteboardType("Slide");
}

QString cuePasteboardType() {
    return pasteboardType("Cue");
}

std::unique_ptr<QMimeData> slideListMimeData(const std::vector<std::shared_ptr<Item>>& items) {
    PasteboardWriter writer;
    QList<QUrl> urls;
    for (const auto& item : items) {
        // Items that are neither slides nor cue marks are left out of the pasteboard.
        if (auto slide = std::dynamic_pointer_cast<Slide>(item)) {
            const SlidePasteboardData record = SlidePasteboardData::of(*slide);
            writer.add(slidePasteboardType(), record, record.data.name);
            // Only the first media URL is offered to other programs; a slide without media gives
            // an empty QUrl, which has no scheme and is dropped by the check below.
            const QUrl url(record.mediaURLs.empty() ? QString()
                                                    : QString::fromStdString(record.mediaURLs.front()));
            if (url.isValid() && !url.scheme().isEmpty())
                urls.push_back(url);
        } else if (auto mark = std::dynamic_pointer_cast<CueMark>(item)) {
            if (auto cue = cueRecord(*mark))
                writer.add(cuePasteboardType(), *cue, cue->name);
        }
    }
    auto data = writer.mimeData();
    // setUrls is only called when some slide gave a URL, so a copy of cue marks alone carries just
    // the writer's records.
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

} // namespace tandrel
