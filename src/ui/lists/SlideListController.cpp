/*
 * Keeps the slide list's rows and the compositor's selection in step with the composition, and
 * runs the list's edit commands as named undo steps. setCompositor drops the old observers and
 * follows the new compositor's played composition. It then observes selection changes, slide-list
 * changes of every composition, and the enclosing scene's cue list, before reloading. Slide
 * insertions all go through landSlide, which clamps the index and can select the new slide.
 * Imports fix a LandingPlace first and compute each file's index from it as the file lands. Cue
 * marks need a Scene, and addCue creates a cue before marking it.
 */
#include "ui/lists/SlideListController.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Item.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/UndoManager.h"
#include "model/records/CueMarkState.h"
#include "model/records/SlideData_v1.h"
#include "model/records/SlideState.h"
#include "ui/lists/LandingPlace.h"
#include "ui/lists/MediaFileImport.h"
#include "ui/lists/MediaFileKind.h"
#include "ui/lists/SlideListCompositor.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

// Each new record gets a fresh random identifier, fit scaling and looping.
SlideData_v1 slideRecord(LayerKind kind, std::string name, std::optional<std::string> media) {
    SlideData_v1 record;
    record._kind = kind;
    record.identifier = randomIdentifier(newItemIdentifierLength);
    record.name = std::move(name);
    record.mediaIdentifier = std::move(media);
    record.scalingMode = "fit";
    record.loop = true;
    return record;
}

// The undo action name follows the kind of item removed; any other item is named "Delete Item".
const char* deleteActionName(const Item& item) {
    if (dynamic_cast<const CueMark*>(&item))
        return "Delete Cue Mark";
    if (dynamic_cast<const Slide*>(&item))
        return "Delete Slide";
    return "Delete Item";
}

// The first slide at or after `position` among the items, else the last slide; none without one.
std::shared_ptr<Slide> slideFrom(const Composition& composition, std::size_t position) {
    // Example: for items [slide A, cue mark, slide B] and position 1, A is skipped, the mark is
    // not a slide, and B is returned; position 3 passes every item and falls back to the last
    // slide, B.
    std::size_t index = 0;
    for (const auto& [identifier, item] : composition.items())
        if (index++ >= position)
            if (auto slide = std::dynamic_pointer_cast<Slide>(item))
                return slide;
    const auto& slides = composition.slides();
    return slides.empty() ? nullptr : slides.back();
}

} // namespace

SlideListController::SlideListController(SlideListModel& model) : model_(model) {}

SlideListController::~SlideListController() = default;

// --- Binding ---

std::shared_ptr<LayerListCompositor> SlideListController::followedCompositor() const {
    return compositor_;
}

void SlideListController::setCompositor(std::shared_ptr<SlideListCompositor> compositor) {
    // The old observers are cleared first so no notification from the previous compositor arrives
    // during rebinding.
    currentItemObserver_ = {};
    slideListObserver_ = {};
    cueListObserver_ = {};
    compositor_ = std::move(compositor);
    // The composition is set before observing, because scene() below depends on it.
    setComposition(compositor_ ? compositor_->playedComposition() : nullptr);
    if (compositor_) {
        currentItemObserver_ = selectOn(SlideListCompositor::currentItemDidChangeNotification,
                                        compositor_->notificationSender());
        // Any composition's: a drop into another document may have taken an item of this one.
        slideListObserver_ = reloadOn(Composition::slideListDidChangeNotification, nullptr);
        // The cue list is observed only when the composition lies in a Scene.
        if (auto owner = scene())
            cueListObserver_ = reloadOn(Scene::cueListDidChangeNotification, owner);
    }
    // Reloads in every case, including when the compositor was cleared.
    reload();
}

std::shared_ptr<Scene> SlideListController::scene() const {
    return composition() ? std::dynamic_pointer_cast<Scene>(composition()->enclosingScene()) : nullptr;
}

void SlideListController::reloadRows() {
    model_.reload(composition());
}

bool SlideListController::rowsInStep() const {
    // The rows count as in step only when the model shows this very composition and reports itself
    // in step.
    return model_.composition() == composition() && model_.isInStep();
}

std::vector<std::shared_ptr<Layer>> SlideListController::rowLayers() const {
    std::vector<std::shared_ptr<Layer>> layers;
    for (const auto& item : model_.items())
        if (auto* slide = dynamic_cast<Slide*>(item.get()))
            for (const auto& [identifier, layer] : slide->baseLayers())
                layers.push_back(layer);
    return layers;
}

void SlideListController::layerRowDidChange(const Layer& layer) {
    // A base layer draws on its slide's row.
    if (auto slide = layer.slide())
        model_.itemDidChange(*slide);
}

bool SlideListController::selectionDidChange(const SlideListItems& selected) {
    // Returns false when the change was not passed on, either because selection isn't taken or
    // because there is no compositor.
    if (!takesSelection() || !compositor_)
        return false;
    compositor_->setSelectedItems(selected);
    return true;
}

void SlideListController::selectItems(SlideListItems items) {
    if (compositor_)
        compositor_->setSelectedItems(std::move(items));
}

// --- Commands ---

CommandState SlideListController::validate(SlideListCommand command, const SlideListItems& actedOn,
                                           const std::string& cueIdentifier) const {
    switch (command) {
    case SlideListCommand::deleteItems:
        // Deleting needs a composition and at least one item acted on.
        return {.enabled = composition() && !actedOn.empty()};
    case SlideListCommand::addExistingCue: {
        if (!composition())
            return {.enabled = false};
        const bool marked = composition()->cueMark(cueIdentifier) != nullptr;
        // An existing cue is offered only while this composition has no mark for it; once marked,
        // it is both disabled and hidden.
        return {.enabled = !marked, .visible = !marked};
    }
    case SlideListCommand::addCue:
        return {.enabled = scene() != nullptr};
    default:
        return {.enabled = composition() != nullptr};
    }
}

std::size_t SlideListController::insertionIndex(const std::shared_ptr<Item>& selectedRowItem) const {
    auto slide = std::dynamic_pointer_cast<Slide>(selectedRowItem);
    auto index = slide && composition() ? composition()->indexOfItem(*slide) : std::nullopt;
    // A new slide goes right after the selected slide; with a non-slide or nothing selected it
    // goes to the top.
    return index ? *index + 1 : 0;
}

std::size_t SlideListController::cueMarkIndex(const std::shared_ptr<Item>& selectedRowItem) const {
    auto index =
        selectedRowItem && composition() ? composition()->indexOfItem(*selectedRowItem) : std::nullopt;
    if (!index)
        return 0;
    // A mark goes after a selected mark but before a selected slide. Example: a slide at index 2
    // gives 2 and pushes the slide down, while a mark at 2 gives 3.
    return std::dynamic_pointer_cast<CueMark>(selectedRowItem) ? *index + 1 : *index;
}

std::shared_ptr<Slide> SlideListController::insertSlide(const SlideData_v1& record, std::size_t index) {
    return landSlide(record, index, true);
}

std::shared_ptr<Slide> SlideListController::landSlide(const SlideData_v1& record, std::size_t index,
                                                      bool select) {
    if (!composition())
        return nullptr;
    auto undo = namedUndoStep(addSlideActionName);
    // An index past the end appends.
    index = std::min(index, composition()->items().size());
    auto slide = composition()->insertSlide(randomIdentifier(newItemIdentifierLength), record.upgraded(),
                                            index, undo.get());
    if (slide && select)
        selectItems({slide});
    return slide;
}

std::string SlideListController::nextCueName() const {
    auto owner = scene();
    if (!owner)
        return {};
    const auto& cues = owner->cues();
    // Counting starts at the number of cues plus one and steps past taken names: with cues "Cue 3"
    // and "Cue 4" it tries 3 and 4 and returns "Cue 5". The loop ends because the list is finite.
    for (std::size_t number = cues.size() + 1;; ++number) {
        std::string name = "Cue " + std::to_string(number);
        if (std::none_of(cues.begin(), cues.end(), [&](const auto& cue) { return cue->name() == name; }))
            return name;
    }
}

std::shared_ptr<CueMark> SlideListController::addCue(const std::shared_ptr<Item>& selectedRowItem) {
    auto owner = scene();
    if (!owner)
        return nullptr;
    auto undo = namedUndoStep(addCueActionName);
    // The new cue is appended to the scene's cue list, and addCueMark opens its own named undo
    // step for the mark.
    auto cue = owner->insertCue(randomIdentifier(newItemIdentifierLength), nextCueName(),
                                owner->cues().size(), true, undo.get());
    return cue ? addCueMark(cue->identifier(), selectedRowItem) : nullptr;
}

std::shared_ptr<CueMark> SlideListController::addCueMark(const std::string& cueIdentifier,
                                                         const std::shared_ptr<Item>& selectedRowItem) {
    auto owner = scene();
    auto cue = owner ? owner->cue(cueIdentifier) : nullptr;
    // A non-null cue implies a scene and therefore a composition, since scene() derives from it; a
    // cue already marked here yields none.
    if (!cue || composition()->cueMark(cueIdentifier))
        return nullptr;
    auto undo = namedUndoStep(addCueActionName);
    auto mark = composition()->insertCueMark(cue->identifier(), CueMarkState{.name = cue->name()},
                                             cueMarkIndex(selectedRowItem), undo.get());
    if (mark)
        selectItems({mark});
    return mark;
}

void SlideListController::deleteItems(const SlideListItems& actedOn) {
    if (actedOn.empty() || !composition())
        return;
    auto undo = undoManager();
    // Only the slide that plays going away moves the screens (the group keeps its slide while the
    // list changes around it); the document's undo puts them back, and its redo moves them again.
    const auto playing = compositor_ ? compositor_->currentSlide() : nullptr;
    // The playing slide is noted before anything is removed, because afterwards it can no longer
    // be found among the items.
    const bool playingGoes = playing && std::find(actedOn.begin(), actedOn.end(), playing) != actedOn.end();
    std::optional<std::size_t> topmost;
    editRowByRow([&] {
        for (auto item = actedOn.rbegin(); item != actedOn.rend(); ++item) {
            // Each item's position is looked up just before its removal, and items no longer in
            // the composition are skipped.
            auto position = composition()->indexOfItem(**item);
            if (!position)
                continue;
            if (undo)
                undo->setActionName(deleteActionName(**item));
            composition()->removeItem(*position, undo.get());
            const QModelIndex row = model_.indexOf(**item);
            if (row.isValid())
                model_.removeItemRow(std::size_t(row.row()));
            // Tracks the lowest position removed, which is where the surviving items closed the
            // gap.
            topmost = topmost ? std::min(*topmost, *position) : *position;
        }
    });
    if (playingGoes)
        compositor_->showSlide(slideFrom(*composition(), topmost.value_or(composition()->items().size())));
}

SlideImportResult SlideListController::importFiles(const std::vector<std::filesystem::path>& files,
                                                   std::size_t index) {
    auto answer = answerTo(importDidEnd);
    // The landing place is fixed before any file is read; without a composition a default place is
    // used.
    const auto place = composition() ? LandingPlace::at(composition()->items(), index) : LandingPlace();
    importEachFile(
        files,
        [this, answer, place](const ImportedMediaFile& file, std::size_t offset, bool quiet) {
            // Each file lands offset places after the landing place's current index, and the
            // importer's quiet flag is passed as landSlide's select argument.
            answer->add(landSlide(mediaRecord(file.name, file.media),
                                  place.indexIn(composition()->items()) + offset, quiet));
        },
        endOf(answer));
    return answer->answer();
}

SlideImportResult SlideListController::insertChosenSource(const SlideData_v1& record, std::size_t index) {
    if (!composition())
        return {};
    auto answer = answerTo(importDidEnd);
    const LandingPlace place = LandingPlace::at(composition()->items(), index);
    importChosenSource(
        record,
        [this, answer, place](const SlideData_v1& chosen, bool quiet) {
            // The chosen record lands at the landing place's current index among the items.
            answer->add(landSlide(chosen, place.indexIn(composition()->items()), quiet));
        },
        endOf(answer));
    return answer->answer();
}

SlideData_v1 SlideListController::blankRecord() {
    // A blank slide has a kind and a name but no media.
    return slideRecord(LayerKind::blank, "Blank", std::nullopt);
}

SlideData_v1 SlideListController::captureRecord() {
    // "F": the front camera, as capture sources name it.
    return slideRecord(LayerKind::videoCapture, "Camera", "F");
}

SlideData_v1 SlideListController::mediaRecord(const std::string& name, const std::string& mediaName) {
    return slideRecord(layerKindForMediaName(mediaName), name, mediaName);
}

} // namespace tandrel
