/*
 * Keeps the media explorer's rows and selection without widgets. Rows are rebuilt from three
 * sources: the recents, the capture rows read from the device list, and the names the NDI finder
 * currently reports. The finder exists only between startFindingSources and stopFindingSources.
 * Choosing turns a resource into a layer record, hands it to the slide loader, then records it as
 * recent and rebuilds the rows, so the recents section can change after every choice.
 */
#include "ui/media/MediaExplorerPresenter.h"

#include "engine/capture/CaptureSource.h"
#include "engine/capture/NdiFinder.h"
#include "ui/media/UrlValidator.h"

namespace tandrel {

MediaExplorerRowText rowText(const MediaExplorerRow& row) {
    using Row = MediaExplorerRow;
    // Header titles depend only on the section.
    if (row.kind == Row::Kind::header) {
        switch (row.section) {
        case Row::Section::recents:
            return {"Recent", ""};
        case Row::Section::capture:
            return {"Capture Devices", ""};
        case Row::Section::ndi:
            return {"NDI Sources", ""};
        }
    }
    if (row.kind == Row::Kind::footer)
        return {"NDI\u00AE is a registered trademark of NewTek, Inc.", ""};
    // NDI items show "NDI" only in the recents section, where kinds are mixed; capture items show
    // their params and URLs always show "URL". Item rows carry a resource, which the dereference
    // below relies on.
    const bool recent = row.section == Row::Section::recents;
    return std::visit(
        [recent](const auto& source) -> MediaExplorerRowText {
            using T = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<T, NdiResource>)
                return {source.sourceName, recent ? "NDI" : ""};
            else if constexpr (std::is_same_v<T, CaptureResource>)
                return {source.deviceName, source.params};
            else
                return {source.url, "URL"};
        },
        *row.resource);
}

MediaExplorerPresenter::MediaExplorerPresenter(UserDefaults& defaults, CaptureDeviceList& captureDevices,
                                               SlideLoader slideLoader)
    : slideLoader_(std::move(slideLoader)), recents_(defaults), captureDevices_(captureDevices) {
    // Reading the devices here fills the capture section before the first state is read.
    refreshCaptureDevices();
}

MediaExplorerPresenter::~MediaExplorerPresenter() = default;

void MediaExplorerPresenter::startFindingSources(std::unique_ptr<NdiFinder> finder) {
    finder_ = std::move(finder);
    // poll only rebuilds when the finder reports a change, so the rebuild here makes sure the NDI
    // section reflects the new finder either way.
    poll();
    rebuildRows();
}

void MediaExplorerPresenter::stopFindingSources() {
    // The rows keep the last listed sources until the next rebuild; dropping the finder only stops
    // later polls.
    finder_.reset();
}

bool MediaExplorerPresenter::poll() {
    // With no finder, or no change reported by updateSources, the rows stay as they are and false
    // tells the caller not to redraw.
    if (!finder_ || !finder_->updateSources())
        return false;
    rebuildRows();
    return true;
}

void MediaExplorerPresenter::refreshCaptureDevices() {
    const std::vector<CaptureDevice> devices = captureDevices_.devices();
    // The params are paired with the devices by index.
    const std::vector<std::string> params = availableInputs(devices);
    captureRows_.clear();
    for (std::size_t i = 0; i < devices.size(); ++i)
        captureRows_.push_back(CaptureResource{devices[i].name, params[i]});
    rebuildRows();
}

void MediaExplorerPresenter::rebuildRows() {
    using Row = MediaExplorerRow;
    // The selected row is copied by value before the rows are replaced, so it can be found again
    // below.
    std::optional<Row> selected;
    if (state_.selectedRow)
        selected = state_.rows[*state_.selectedRow];

    std::vector<Row> rows;
    // An empty section adds no header; e.g. two recents with no devices and no sources give three
    // rows: a header and two items.
    auto addSection = [&rows](Row::Section section, const auto& resources, bool footer) {
        if (resources.empty())
            return;
        rows.push_back({Row::Kind::header, section, std::nullopt});
        for (const auto& resource : resources)
            rows.push_back({Row::Kind::item, section, MediaResource(resource)});
        if (footer)
            rows.push_back({Row::Kind::footer, section, std::nullopt});
    };
    addSection(Row::Section::recents, recents_.items(), false);
    addSection(Row::Section::capture, captureRows_, false);
    std::vector<NdiResource> sources;
    if (finder_)
        for (const std::string& name : finder_->sourceNames())
            sources.push_back(NdiResource{name});
    // The footer carries the NDI notice, shown only below sources.
    addSection(Row::Section::ndi, sources, true);

    state_.rows = std::move(rows);
    // The selection follows its row: the same source in the same section, if still listed.
    state_.selectedRow.reset();
    // Rows compare by kind, section and resource, so a source listed in recents and in another
    // section stays selected in the section it was picked in; the first equal row wins.
    if (selected)
        for (std::size_t i = 0; i < state_.rows.size() && !state_.selectedRow; ++i)
            if (state_.rows[i] == *selected)
                state_.selectedRow = i;
    // When the selected row vanished, the selection and Choose are cleared together.
    state_.chooseEnabled = state_.selectedRow.has_value();
}

bool MediaExplorerPresenter::select(std::optional<std::size_t> row) {
    // Out-of-range indices, headers and footers all clear the selection rather than keep the old
    // one.
    const bool selectable =
        row && *row < state_.rows.size() && state_.rows[*row].kind == MediaExplorerRow::Kind::item;
    state_.selectedRow = selectable ? row : std::nullopt;
    state_.chooseEnabled = selectable;
    return selectable;
}

bool MediaExplorerPresenter::chooseSelection() {
    if (!state_.selectedRow)
        return false;
    const MediaResource resource = *state_.rows[*state_.selectedRow].resource;
    // A URL row is validated again, as typed text would be; an invalid one returns false without
    // choosing anything.
    if (const auto* url = std::get_if<UrlResource>(&resource))
        return openUrlString(url->url) == UrlOutcome::opened;
    choose(resource);
    return true;
}

MediaExplorerPresenter::UrlOutcome MediaExplorerPresenter::openUrlString(const std::string& text) {
    const std::optional<QUrl> url = UrlValidator::networkUrl(QString::fromStdString(text));
    if (!url)
        return UrlOutcome::invalid;
    // The validated URL is stored in its encoded form, so the recents keep that form rather than
    // the typed text.
    choose(UrlResource{url->toString(QUrl::FullyEncoded).toStdString()});
    return UrlOutcome::opened;
}

void MediaExplorerPresenter::openFile(const std::string& path) {
    // Files skip choose, so they never enter the recents and the rows are not rebuilt.
    if (slideLoader_)
        slideLoader_(MediaChoice::fileRecord(QString::fromStdString(path)));
}

void MediaExplorerPresenter::choose(const MediaResource& resource) {
    SlideData_v1 record = std::visit(
        [](const auto& chosen) {
            using T = std::decay_t<decltype(chosen)>;
            if constexpr (std::is_same_v<T, NdiResource>)
                return MediaChoice::ndiRecord(chosen.sourceName);
            else if constexpr (std::is_same_v<T, CaptureResource>)
                return MediaChoice::captureRecord(chosen.deviceName, chosen.params);
            else
                return MediaChoice::urlRecord(QUrl(QString::fromStdString(chosen.url)));
        },
        resource);
    // The record goes first; the recents change after the choice is made.
    if (slideLoader_)
        slideLoader_(record);
    // The resource, not the record, is remembered, so a later choice from recents builds a fresh
    // record with a new identifier.
    recents_.add(resource);
    rebuildRows();
}

} // namespace tandrel
