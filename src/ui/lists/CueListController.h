#pragma once
// What the cue list popover does, free of widgets: its rows are the scene's cues in show order, each
// with the digit key that performs it; it sizes the list by the number of cues, keeps the selected
// cue across reloads, performs, renames and deletes it, and moves or copies dragged cues. Edits
// suspend reloads while they update the rows one by one. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "model/records/CueData.h"
#include "ui/lists/DropPlanner.h"

#include <QAbstractListModel>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class Cue;
class Scene;
class UndoManager;

class CueListController final : public QAbstractListModel {
public:
    enum Role { quickKeyRole = Qt::UserRole + 1 };
    static constexpr const char* copySuffix = " copy";

    explicit CueListController(QObject* parent = nullptr);
    ~CueListController() override;

    // The scene whose cues show, and the undo manager its edits register with; none: no rows.
    void setScene(std::shared_ptr<Scene> scene, std::shared_ptr<UndoManager> undoManager);
    const std::shared_ptr<Scene>& scene() const { return scene_; }
    // Asked after every reload: the view selects the selected cue's row (or none).
    std::function<void()> selectSelectedCueRow;

    // --- Size ---
    // The list's height in logical pixels: 29 per cue (at least one) and 20 more, at most 252.
    double outlineHeight() const;
    // The empty-list note shows only for a scene without cues.
    bool showsEmptyNote() const;
    // "1" to "9" for the first nine cues, "0" for the tenth, none after and for unlisted cues.
    std::optional<std::string> quickKey(const Cue& cue) const;

    // --- Selection ---
    const std::shared_ptr<Cue>& selectedCue() const { return selectedCue_; }
    void setSelectedCue(std::shared_ptr<Cue> cue);
    std::shared_ptr<Cue> cue(const QModelIndex& index) const;
    QModelIndex indexOf(const Cue& cue) const;

    // --- Commands ---
    // Sends the show to the selected cue; true when the popover should close (it always does when
    // a cue is selected).
    bool performSelectedCue();
    // Renames the selected cue; the text the name field shows afterwards (the name again for an
    // empty text, "--" without a selected cue).
    std::string renameSelectedCue(const std::string& text);
    // Removes the selected cue in one step "Delete Cue"; it is no longer selected afterwards.
    void deleteSelectedCue();

    // --- Drops ---
    // The cue index a drop proposed at `row` lands at (-1: the end).
    std::size_t dropIndex(int row) const;
    DropOperation dropOperation(const std::vector<CueData>& records, int row, DragSource source,
                                Qt::KeyboardModifiers modifiers) const;
    // Moves ("Move Cue", "Move Cues") or copies ("Add Cue", "Add Cues": "<name> copy" under a new
    // identifier, the last copy selected) the dragged cues of this scene; cues it lacks are skipped.
    bool drop(const std::vector<CueData>& records, int row, DragSource source,
              Qt::KeyboardModifiers modifiers);

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    void reload();
    std::optional<std::size_t> position(const std::string& identifier) const;

    std::shared_ptr<Scene> scene_;
    std::shared_ptr<UndoManager> undoManager_;
    std::vector<std::shared_ptr<Cue>> rows_;
    std::shared_ptr<Cue> selectedCue_;
    bool suspendedReloads_ = false;
    ScopedObserver cueListObserver_;
    ScopedObserver cueDataObserver_;
};

// The dragged cues: their records under the cue type and their names as text.
std::unique_ptr<QMimeData> cueMimeData(const std::vector<std::shared_ptr<Cue>>& cues);

} // namespace tandrel
