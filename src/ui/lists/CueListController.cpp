/*
 * Keeps a flat Qt list model over a scene's cues. rows_ is a copy of the scene's cue list, taken
 * again by reload whenever the scene reports a cue list change, the selected cue reports a data
 * change, or the selection or scene is set. After each reload the view's selectSelectedCueRow hook
 * runs so the outline shows selectedCue_. Deletes and drops set suspendedReloads_ while they edit
 * the scene, so the scene's notifications cannot reset the model halfway through. Drop decisions
 * go through a DropPlanner that keeps the proposed place.
 */
#include "ui/lists/CueListController.h"

#include "model/Cue.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/UndoManager.h"
#include "ui/controls/QtText.h"
#include "ui/lists/PasteboardRecords.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QMimeData>

#include <algorithm>

namespace tandrel {

CueListController::CueListController(QObject* parent) : QAbstractListModel(parent) {}

CueListController::~CueListController() = default;

void CueListController::setScene(std::shared_ptr<Scene> scene, std::shared_ptr<UndoManager> undoManager) {
    // The old observer goes before scene_ is replaced, so the previous scene can no longer trigger
    // a reload.
    cueListObserver_ = {};
    scene_ = std::move(scene);
    undoManager_ = std::move(undoManager);
    if (scene_)
        cueListObserver_ = ScopedObserver(std::string(Scene::cueListDidChangeNotification), scene_,
                                          [this](const Notification&) { reload(); });
    // Runs without a scene too, which empties the rows.
    reload();
}

void CueListController::reload() {
    // Notifications sent during a delete or drop arrive here; skipping them keeps a reset from
    // landing between the scene edit and the hand-made row removal that follows it.
    if (suspendedReloads_)
        return;
    beginResetModel();
    rows_ = scene_ ? scene_->cues() : std::vector<std::shared_ptr<Cue>>{};
    endResetModel();
    if (selectSelectedCueRow)
        selectSelectedCueRow();
}

std::optional<std::size_t> CueListController::position(const std::string& identifier) const {
    return scene_ ? scene_->indexOfCue(identifier) : std::nullopt;
}

// --- Size ---

double CueListController::outlineHeight() const {
    const std::size_t count = scene_ ? scene_->cues().size() : 0;
    // 3 cues give 3 × 29 + 20 = 107; no cues give one row's worth, 49; 8 cues already reach 8 × 29
    // + 20 = 252, so the cap starts there.
    return count >= 8 ? 252.0 : double(std::max<std::size_t>(count, 1)) * 29.0 + 20.0;
}

bool CueListController::showsEmptyNote() const {
    return scene_ && scene_->cues().empty();
}

std::optional<std::string> CueListController::quickKey(const Cue& cue) const {
    if (!scene_)
        return std::nullopt;
    const auto& cues = scene_->cues();
    // Matches by address, so only a cue object held by this scene gets a key.
    auto found =
        std::find_if(cues.begin(), cues.end(), [&](const auto& entry) { return entry.get() == &cue; });
    const auto index = found - cues.begin();
    // Index 0 gives "1", index 8 gives "9", index 9 (the tenth cue) gives (9 + 1) % 10 = "0", and
    // index 10 onward gives none.
    if (found == cues.end() || index > 9)
        return std::nullopt;
    return std::to_string((index + 1) % 10);
}

// --- Selection ---

void CueListController::setSelectedCue(std::shared_ptr<Cue> cue) {
    // The data observer is rebound only when the cue changes, but the reload below always runs so
    // the view reselects the row either way.
    if (cue != selectedCue_) {
        cueDataObserver_ = {};
        selectedCue_ = std::move(cue);
        if (selectedCue_)
            cueDataObserver_ = ScopedObserver(std::string(Cue::dataDidChangeNotification), selectedCue_.get(),
                                              [this](const Notification&) { reload(); });
    }
    reload();
}

std::shared_ptr<Cue> CueListController::cue(const QModelIndex& index) const {
    // Only top-level rows hold cues; a child index or a row past rows_ yields null.
    if (!index.isValid() || index.parent().isValid() || index.row() >= int(rows_.size()))
        return nullptr;
    return rows_[std::size_t(index.row())];
}

QModelIndex CueListController::indexOf(const Cue& cue) const {
    auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row.get() == &cue; });
    return found == rows_.end() ? QModelIndex() : index(int(found - rows_.begin()), 0);
}

// --- Commands ---

bool CueListController::performSelectedCue() {
    if (!selectedCue_)
        return false;
    // A cue deleted meanwhile has no mark to go to; the popover still closes.
    if (scene_ && position(selectedCue_->identifier()))
        scene_->goToCue(*selectedCue_);
    return true;
}

std::string CueListController::renameSelectedCue(const std::string& text) {
    // A cue no longer in the scene cannot be renamed from here.
    if (selectedCue_ && !position(selectedCue_->identifier()))
        setSelectedCue(nullptr);
    // An empty field renames nothing and gets the current name back.
    if (text.empty())
        return selectedCue_ ? selectedCue_->name() : "--";
    // An unchanged name registers no undo step.
    if (selectedCue_ && text != selectedCue_->name())
        selectedCue_->setName(text, undoManager_.get());
    return text;
}

void CueListController::deleteSelectedCue() {
    // The index is the cue's place in the scene, which rows_ mirrors since the last reload.
    auto index = selectedCue_ ? position(selectedCue_->identifier()) : std::nullopt;
    if (!index)
        return;
    if (undoManager_)
        undoManager_->setActionName("Delete Cue");
    // With reloads held, only the begin/endRemoveRows pair below tells the view about the removal,
    // so the view keeps its other rows.
    suspendedReloads_ = true;
    scene_->removeCueAt(*index, undoManager_.get());
    beginRemoveRows({}, int(*index), int(*index));
    rows_.erase(rows_.begin() + std::ptrdiff_t(*index));
    endRemoveRows();
    suspendedReloads_ = false;
    // Clearing the selection also reloads, now that reloads run again.
    setSelectedCue(nullptr);
}

// --- Drops ---

std::size_t CueListController::dropIndex(int row) const {
    const std::size_t count = scene_ ? scene_->cues().size() : 0;
    // With 5 cues, row -1 and row 7 both give 5 (the end), and row 2 gives 2.
    return row < 0 ? count : std::min(std::size_t(row), count);
}

DropOperation CueListController::dropOperation(const std::vector<CueData>& records, int row,
                                               DragSource source, Qt::KeyboardModifiers modifiers) const {
    if (!scene_)
        return DropOperation::none;
    DropPayload payload{.count = int(records.size())};
    // Only a drag from this list marks the rows it already occupies; others are only counted.
    if (source == DragSource::thisList)
        for (const auto& record : records)
            if (auto here = position(record.identifier))
                payload.rowsHere.push_back({int(*here)});
    const DropPlanner planner([](const DropPayload&, const DropPlace& proposed) { return proposed; });
    return planner.plan(DropPlace{{}, int(dropIndex(row))}, payload, modifiers, source).operation;
}

bool CueListController::drop(const std::vector<CueData>& records, int row, DragSource source,
                             Qt::KeyboardModifiers modifiers) {
    // The operation is worked out again, so the drop does what the drag showed.
    const DropOperation operation = dropOperation(records, row, source, modifiers);
    if (operation == DropOperation::none)
        return false;
    const bool copying = operation == DropOperation::copy;
    if (undoManager_)
        undoManager_->setActionName(records.size() == 1 ? (copying ? "Add Cue" : "Move Cue")
                                                        : (copying ? "Add Cues" : "Move Cues"));
    std::size_t running = dropIndex(row);
    std::shared_ptr<Cue> lastCopy;
    bool changed = false;
    suspendedReloads_ = true;
    for (const auto& record : records) {
        auto from = position(record.identifier);
        // Copies and moves both need the cue in this scene; any other record is skipped.
        if (!from)
            continue;
        if (copying) {
            lastCopy = scene_->insertCue(randomIdentifier(newItemIdentifierLength), record.name + copySuffix,
                                         running, false, undoManager_.get());
        } else {
            // Removing a cue that lies above the target shifts the target up by one. With A B C D,
            // moving A to row 3 gives to = 2 and B C A D; a drop at the end (running 4) is clamped
            // to 3, the last index.
            const std::size_t to = std::min(running - (*from < running ? 1 : 0), scene_->cues().size() - 1);
            scene_->moveCue(*from, to, undoManager_.get());
            running = to;
        }
        // Each placed cue advances the target, so the dragged cues keep their order.
        ++running;
        changed = true;
    }
    suspendedReloads_ = false;
    // Selecting the last copy reloads as well; otherwise the held-back reload happens now.
    if (lastCopy)
        setSelectedCue(lastCopy);
    else
        reload();
    return changed;
}

// --- Model ---

int CueListController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CueListController::data(const QModelIndex& index, int role) const {
    auto row = cue(index);
    if (!row)
        return {};
    if (role == Qt::DisplayRole)
        return qt(row->name());
    if (role == quickKeyRole) {
        auto key = quickKey(*row);
        return key ? QVariant(qt(*key)) : QVariant();
    }
    return {};
}

Qt::ItemFlags CueListController::flags(const QModelIndex& index) const {
    // The empty area accepts drops but holds no selectable or draggable row.
    if (!cue(index))
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList CueListController::mimeTypes() const {
    return {cuePasteboardType()};
}

std::unique_ptr<QMimeData> cueMimeData(const std::vector<std::shared_ptr<Cue>>& cues) {
    PasteboardWriter writer;
    // One record per cue with its name as text.
    for (const auto& cue : cues)
        writer.add(cuePasteboardType(), cue->data(), cue->name());
    return writer.mimeData();
}

} // namespace tandrel
