#pragma once
// What the media explorer sheet shows and does, without widgets: the table's group rows (recent
// sources, capture devices, the NDI sources the finder sees), which rows may be selected, and the
// choices, each handed to the slide loader as a layer record and then remembered as a recent.
// Main thread only.

#include "ui/media/MediaChoice.h"
#include "ui/media/MediaRecents.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class CaptureDeviceList;
class NdiFinder;
class UserDefaults;

struct MediaExplorerRow {
    enum class Kind { header, item, footer };
    enum class Section { recents, capture, ndi };
    Kind kind = Kind::item;
    Section section = Section::recents;
    // For items: the source the row chooses.
    std::optional<MediaResource> resource;

    friend bool operator==(const MediaExplorerRow&, const MediaExplorerRow&) = default;
};

// The row's texts: a header's title, an item's main and detail texts, the NDI footer's notice.
struct MediaExplorerRowText {
    std::string main;
    std::string detail;
};
MediaExplorerRowText rowText(const MediaExplorerRow& row);

struct MediaExplorerState {
    std::vector<MediaExplorerRow> rows;
    // Only item rows can be selected.
    std::optional<std::size_t> selectedRow;
    bool chooseEnabled = false;
};

class MediaExplorerPresenter {
public:
    using SlideLoader = std::function<void(const SlideData_v1&)>;
    enum class UrlOutcome { opened, invalid };

    MediaExplorerPresenter(UserDefaults& defaults, CaptureDeviceList& captureDevices,
                           SlideLoader slideLoader);
    ~MediaExplorerPresenter();

    const MediaExplorerState& state() const { return state_; }

    // While the sheet shows, a finder looks for NDI sources; `poll` asks it again (every 0.5 s)
    // and answers whether the rows changed.
    void startFindingSources(std::unique_ptr<NdiFinder> finder);
    void stopFindingSources();
    bool poll();
    // The capture devices are read again (after the list changed).
    void refreshCaptureDevices();

    // False, selecting nothing, for rows that are not items.
    bool select(std::optional<std::size_t> row);
    // Chooses the selected item; false when nothing was chosen.
    bool chooseSelection();
    // A typed or recent URL: only the network protocols the players stream from.
    UrlOutcome openUrlString(const std::string& text);
    // A file chosen in the file dialog: never a recent.
    void openFile(const std::string& path);

private:
    void choose(const MediaResource& resource);
    void rebuildRows();

    SlideLoader slideLoader_;
    MediaRecents recents_;
    CaptureDeviceList& captureDevices_;
    std::vector<CaptureResource> captureRows_;
    std::unique_ptr<NdiFinder> finder_;
    MediaExplorerState state_;
};

} // namespace tandrel
