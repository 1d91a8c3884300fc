#pragma once
// The five panes of the document window. Each finds its document and compositor through its window
// and refreshes itself when they change; the lists' fuller behaviour (editing, drag and drop, their
// own cells) plugs into these panes.
#include "model/foundation/ScopedObserver.h"
#include "ui/window/SceneDocumentController.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStandardItem;
class QStandardItemModel;

namespace tandrel {

class ListOutlineView;
class PlayerItem;

// A titled list pane around an outline view.
class OutlinePane : public DocumentPane {
public:
    OutlinePane(const QString& title, const QString& name, QWidget* parent = nullptr);
    ListOutlineView* outlineView() const { return outline_; }
    QStandardItemModel* model() const { return model_; }

protected:
    ListOutlineView* outline_;
    QStandardItemModel* model_;
};

// Groups with their players; selecting a row makes it the document's selected player.
class PlayerListPane final : public OutlinePane {
public:
    explicit PlayerListPane(QWidget* parent = nullptr);
    void sceneDocumentDidChange() override;
    // The row items, in row order (groups, each followed by its players).
    const std::vector<std::shared_ptr<PlayerItem>>& rowItems() const { return rows_; }

private:
    void reload();
    void selectDocumentSelectedPlayer();
    void selectionChanged();

    std::vector<std::shared_ptr<PlayerItem>> rows_;
    std::vector<QStandardItem*> cells_; // the model's cell of each row item
    ScopedObserver playerListObserver_;
    ScopedObserver selectionObserver_;
    bool applyingSelection_ = false;
};

// The overlay layers of the previewed item's composition.
class LayerListPane final : public OutlinePane {
public:
    explicit LayerListPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
};

// The slides and cue marks of the previewed item's composition, the current slide marked.
class SlideListPane final : public OutlinePane {
public:
    explicit SlideListPane(QWidget* parent = nullptr);
    void compositorDidChange() override;

private:
    void reload();
    ScopedObserver playerDataObserver_;
};

// What the preview plays: the item and its current slide.
class PreviewPane final : public DocumentPane {
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    QString caption() const;

private:
    void refresh();
    QLabel* caption_;
    ScopedObserver playerDataObserver_;
};

// The player, layer and item inspectors, one above the other with a separator between two
// neighbours; at most one shows, none when the pane is collapsed.
class InspectorView final : public DocumentPane {
public:
    explicit InspectorView(QWidget* parent = nullptr);
    QWidget* container(InspectorPane pane) const { return containers_[std::size_t(pane)]; }
    // The separator below `pane` (player or layer).
    QWidget* separator(InspectorPane pane) const { return separators_[std::size_t(pane)]; }
    // A separator shows only while the panes on both sides of it show.
    void updateSeparators();
    bool allPanesHidden() const;

private:
    std::array<QWidget*, 3> containers_{};
    std::array<QWidget*, 2> separators_{};
};

} // namespace tandrel
